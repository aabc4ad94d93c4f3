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

// The ports Windows knows by a COM name; it says nothing more of them here.
QList<PortInfo> serialPorts()
{
    QList<PortInfo> ports;
    wchar_t target[1024];
    for (int number = 1; number <= 256; ++number) {
        const QString name = QStringLiteral("COM%1").arg(number);
        if (QueryDosDeviceW(reinterpret_cast<const wchar_t *>(name.utf16()), target,
                            sizeof target / sizeof *target) == 0)
            continue;
        PortInfo info;
        info.location = name;
        ports << info;
    }
    return ports;
}
