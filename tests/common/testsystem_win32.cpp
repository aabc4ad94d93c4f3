// The tests' system on Windows (the build chooses this file), where they run under Wine.

#include "testsystem.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

// Windows' message for an error code without the full stop at its end, as the link gives it.
QString systemWords(DWORD error)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString words = QString::fromWCharArray(buffer, int(length)).trimmed();
    LocalFree(buffer);
    if (words.endsWith(QLatin1Char('.')))
        words.chop(1);
    return words;
}

} // namespace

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

const char *defaultSerialPort()
{
    return "COM1";
}

AbsentSerialPort absentSerialPort()
{
    return {QStringLiteral("COM200"), systemWords(ERROR_FILE_NOT_FOUND),
            QStringLiteral("no such port")};
}

QString refusedWords()
{
    return systemWords(WSAECONNREFUSED);
}

const char *noUnreachableWords()
{
    return "\"Network is unreachable\" is Linux's kernel refusing a connect to a broadcast or "
           "multicast address, in Linux's words; Windows words a failed connect in its own, and "
           "Wine's message table has none for an unreachable network (the link says \"error "
           "10051\" there)";
}
