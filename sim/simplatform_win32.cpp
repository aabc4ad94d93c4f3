// The simulator's system on Windows (the build chooses this file): the console's stop events, and
// no pseudo-terminals.

#include "simplatform.h"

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

const char *const noPty =
    "--pty is not available on Windows, which has no pseudo-terminals: serve over TCP with "
    "--listen";

} // namespace

SimPlatformHelp simPlatformHelp()
{
    return {"Ctrl-C, Ctrl-Break or closing its console",
            "Be a serial device instead (not on Windows, which has no pseudo-terminals).", "TCP",
            "listen on the address or watch its console for\n       Ctrl-C", ""};
}

bool quitWhenAskedToStop(QObject *, QString *error)
{
    if (SetConsoleCtrlHandler(&askedToStop, TRUE))
        return true;
    *error = QStringLiteral("cannot watch the console for Ctrl-C (Windows error %1)")
                 .arg(GetLastError());
    return false;
}

bool pseudoTerminals(QString *why)
{
    *why = QLatin1String(noPty);
    return false;
}

SimConnection *openSerialDevice(SimDevice *, QString *, QString *error, QObject *)
{
    *error = QLatin1String(noPty);
    return nullptr;
}
