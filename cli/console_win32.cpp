// tarn57k-cli's console on Windows (the build chooses this file).

#include "console.h"
#include "commandline.h"

#include <windows.h>

#include <io.h>
#include <cstdio>

namespace {

// Runs on a thread of its own that Windows starts for the event; the tool ends there, as SIGINT
// ends it on Linux, with the same code. Ctrl-Break and closing the console end it the same way.
BOOL WINAPI interrupted(DWORD)
{
    std::fflush(stdout);
    ExitProcess(Interrupted);
    return TRUE;
}

} // namespace

ConsoleHelp consoleHelp()
{
    return {false, "Windows names in the registry (SERIALCOMM)",
            "  130  ended by Ctrl-C or Ctrl-Break, or its console window was\n"
            "       closed\n"};
}

bool isTerminal(Stream stream)
{
    switch (stream) {
    case Stream::Input:
        return _isatty(_fileno(stdin));
    case Stream::Output:
        return _isatty(_fileno(stdout));
    case Stream::Error:
        return _isatty(_fileno(stderr));
    }
    return false;
}

void endOnInterrupt()
{
    SetConsoleCtrlHandler(&interrupted, TRUE);
}

int runPanel(const PanelRequest &)
{
    return fail(Usage, QStringLiteral("the front panel in the terminal is not available on "
                                      "Windows yet: give keys to print screens (see --help)"));
}
