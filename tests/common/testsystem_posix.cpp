// The tests' system on Linux (the build chooses this file).

#include "testsystem.h"

#include <QDir>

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

const char *defaultSerialPort()
{
    return "/dev/ttyS0";
}

AbsentSerialPort absentSerialPort()
{
    const QString missing = QStringLiteral("No such file or directory");
    return {QStringLiteral("/dev/tarn57k-absent"), missing, missing};
}

QString refusedWords()
{
    return QStringLiteral("Connection refused");
}

// The kernel refuses a TCP connect to such an address before it sends anything.
const char *noUnreachableWords()
{
    return nullptr;
}
