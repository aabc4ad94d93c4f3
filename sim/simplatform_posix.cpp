// The simulator's system on Linux (the build chooses this file): signals and pseudo-terminals.

#include "simplatform.h"

#include "ptyconnection.h"
#include "signalpipe.h"

#include <QCoreApplication>

#include <csignal>

// QT_TRANSLATE_NOOP only marks each text for extraction and yields the English, so a translation
// must be looked up later under the same context, "SimOptions".
SimPlatformHelp simPlatformHelp()
{
    return {QT_TRANSLATE_NOOP("SimOptions", "SIGINT or SIGTERM"),
            QT_TRANSLATE_NOOP("SimOptions", "Be a serial device instead: create a pseudo-terminal "
                                            "and print the name of its serial side."),
            QT_TRANSLATE_NOOP("SimOptions", "TCP or a pseudo-terminal"),
            QT_TRANSLATE_NOOP("SimOptions", "listen on the address, create the pseudo-terminal\n"
                                            "       or catch the signals"),
            QT_TRANSLATE_NOOP("SimOptions",
                              "Send only the first <n> bytes of a reply, then close the "
                              "connection (on a pseudo-terminal: stop sending).")};
}

bool quitWhenAskedToStop(QObject *parent, QString *error)
{
    // Owned by parent, so it outlives this function, and after a failed watch() it also stays
    // until parent goes.
    auto *stopSignals = new SignalPipe(parent);
    if (!stopSignals->watch({SIGINT, SIGTERM}, error))
        return false;
    // quit() is static, so no receiver is named; it makes exec() return 0.
    QObject::connect(stopSignals, &SignalPipe::caught, &QCoreApplication::quit);
    return true;
}

// The Phrase stays untouched, as there is no refusal to explain.
bool pseudoTerminals(Phrase *)
{
    return true;
}

SimConnection *openSerialDevice(SimDevice *device, QString *name, QString *error, QObject *parent)
{
    PtyConnection *pty = PtyConnection::create(device, error, parent);
    // The name is written only on success; on null the caller has just the error to go by.
    if (pty)
        *name = pty->slaveName();
    return pty;
}
