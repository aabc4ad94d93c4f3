// The tests' system on Linux (the build chooses this file).

#include "testsystem.h"

#include <csignal>
#include <sys/prctl.h>

void TiedProcess::askToStop()
{
    terminate();
}

void TiedProcess::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

const char *noStopRequest()
{
    return nullptr;
}

const char *noFileModes()
{
    return nullptr;
}

const char *noTerminalPanel()
{
    return nullptr;
}

const char *noPseudoTerminals()
{
    return nullptr;
}
