// The simulator's system on Windows (the build chooses this file): the console's stop events, and
// no pseudo-terminals.

#include "simplatform.h"

#include "phrase.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

namespace {

// Runs on a thread that Windows starts for the event: the event loop is asked to quit, and main
// returns 0 as it does after SIGINT on Linux. For closing the console Windows ends the process
// once the handler returns, so it waits for main to have finished.
BOOL WINAPI askedToStop(DWORD event)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

const char *const noPty = QT_TRANSLATE_NOOP(
    "SimOptions", "--pty is not available on Windows, which has no pseudo-terminals: serve over "
                  "TCP with --listen");

} // namespace

SimPlatformHelp simPlatformHelp()
{
    return {QT_TRANSLATE_NOOP("SimOptions", "Ctrl-C, Ctrl-Break or closing its console"),
            QT_TRANSLATE_NOOP("SimOptions", "Be a serial device instead (not on Windows, which "
                                            "has no pseudo-terminals)."),
            QT_TRANSLATE_NOOP("SimOptions", "TCP"),
            QT_TRANSLATE_NOOP("SimOptions", "listen on the address or watch its console for\n"
                                            "       Ctrl-C"),
            QT_TRANSLATE_NOOP("SimOptions", "Send only the first <n> bytes of a reply, then "
                                            "close the connection.")};
}

bool quitWhenAskedToStop(QObject *, QString *error)
{
    if (SetConsoleCtrlHandler(&askedToStop, TRUE))
        return true;
    *error = QCoreApplication::translate("SimOptions",
                                         "cannot watch the console for Ctrl-C (Windows error %1)")
                 .arg(GetLastError());
    return false;
}

bool pseudoTerminals(Phrase *why)
{
    *why = Phrase("SimOptions", noPty);
    return false;
}

SimConnection *openSerialDevice(SimDevice *, QString *, QString *error, QObject *)
{
    *error = QCoreApplication::translate("SimOptions", noPty);
    return nullptr;
}
