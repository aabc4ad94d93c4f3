// tarn57k-cli's console on Windows (the build chooses this file).

#include "commandline.h"
#include "console.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <windows.h>

#include <io.h>

namespace {

// What onStopRequest asked for; set before the handler goes in.
std::function<void(int)> stopRequested;

// Runs on a thread that Windows starts for the event: the stop is handed to the event loop, and
// the tool ends with the code SIGINT gives on Linux. Ctrl-Break and closing the console end it
// the same way; for closing the console Windows ends the process once the handler returns, so it
// waits for main to have finished.
BOOL WINAPI askedToStop(DWORD event)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { stopRequested(Interrupted); }, Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

ConsoleHelp consoleHelp()
{
    return {false, QT_TRANSLATE_NOOP("Cli", "Windows names in the registry (SERIALCOMM)"),
            QT_TRANSLATE_NOOP("Cli",
                              "  130  ended by Ctrl-C or Ctrl-Break, or its console window was\n"
                              "       closed\n")};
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

bool onStopRequest(QObject *parent, const std::function<void(int exitCode)> &stop, QString *error)
{
    // The stop runs in the event loop until parent is gone.
    QPointer<QObject> context(parent);
    stopRequested = [context, stop](int exitCode) {
        if (context)
            stop(exitCode);
    };
    if (SetConsoleCtrlHandler(&askedToStop, TRUE))
        return true;
    *error = QCoreApplication::translate("Cli",
                                         "cannot watch the console for Ctrl-C (Windows error %1)")
                 .arg(GetLastError());
    return false;
}

int runPanel(const PanelRequest &)
{
    return fail(Usage,
                QCoreApplication::translate("Cli", "the front panel in the terminal is not available "
                                                   "on Windows yet: give keys to print screens (see "
                                                   "--help)"));
}
