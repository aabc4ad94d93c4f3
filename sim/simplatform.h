#ifndef TARN57K_SIMPLATFORM_H
#define TARN57K_SIMPLATFORM_H

#include <QString>

class Phrase;
class QObject;
class SimConnection;
class SimDevice;

// What the simulator does with the system that differs between systems; each has its file, chosen
// by the build: simplatform_posix.cpp and simplatform_win32.cpp.

// What --help says that differs between systems, in English, each marked for translation in the
// context "SimOptions", where the help puts it into the user's language.
struct SimPlatformHelp
{
    // How the simulator is stopped, for the exit codes: "SIGINT or SIGTERM".
    const char *stoppedBy;
    // What --pty does here.
    const char *pty;
    // What the simulator serves over here: "TCP or a pseudo-terminal".
    const char *servedOver;
    // What exit code 1 says it could not do here.
    const char *cannotServe;
    // What --cut does here, on TCP and on a serial device if there is one.
    const char *cut;
};
SimPlatformHelp simPlatformHelp();

// From now on the event loop quits when the simulator is asked to stop: SIGINT or SIGTERM, or
// Ctrl-C, Ctrl-Break or closing the console. False, with the reason in error, when it cannot.
bool quitWhenAskedToStop(QObject *parent, QString *error);

// Whether a serial device can be made here for --pty; false with the reason in why.
bool pseudoTerminals(Phrase *why);

// The device on a new serial device (a pseudo-terminal pair), whose name for the tool goes to
// name; null with the reason in error.
SimConnection *openSerialDevice(SimDevice *device, QString *name, QString *error, QObject *parent);

#endif
