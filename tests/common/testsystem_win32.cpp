// The tests' system on Windows (the build chooses this file), where they run under Wine.

#include "testsystem.h"

// Windows asks a console program to stop only through the console it shares with the asker
// (GenerateConsoleCtrlEvent); the tests' programs run without one, so they are ended outright, as
// a test's end or a time-out ends them.
void TiedProcess::askToStop()
{
    kill();
}

// Never called on Windows: a program that outlives a test killed from outside is ended when the
// Wine server of the test's prefix is.
void TiedProcess::setupChildProcess() {}

const char *noStopRequest()
{
    return "Windows cannot ask a console program without a console to stop (SIGTERM is Linux's); "
           "Ctrl-C under Wine is tried by scripts/windows-wine-check";
}

const char *noFileModes()
{
    return "Windows files have no owner-only mode bits: a new record takes its folder's access "
           "rights, as any file the user makes";
}

const char *noTerminalPanel()
{
    return "the front panel in the terminal is Linux's: tarn57k-cli.exe refuses -i with exit 2, "
           "as scripts/windows-wine-check tries";
}

const char *noPseudoTerminals()
{
    return "Windows has no pseudo-terminals: the serial line is tried through a COM port mapped to "
           "the simulator's pseudo-terminal by scripts/windows-wine-check";
}
