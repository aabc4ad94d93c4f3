#ifndef TARN57K_LINKBENCHSYSTEM_H
#define TARN57K_LINKBENCHSYSTEM_H

// What bench_link does differently from one system to the next: starting simulators of its own,
// which only Linux builds (one on a loopback port, one on a pseudo-terminal), and the floor of an
// exchange over a serial line, a plain port of the system's own. Each system has its file, chosen
// by the build: linkbenchsystem_posix.cpp and linkbenchsystem_win32.cpp.

#include "keyframe.h"

#include <QString>

namespace LinkBenchSystem {

// Starts the simulator on a free loopback port for the run: its connection string, e.g.
// "dev=127.0.0.1:40123;adr=127", or an empty string and why in error.
QString startSimulator(QString &error);
// Starts a second simulator on a pseudo-terminal: its connection string, e.g.
// "dev=/dev/pts/7;adr=127", or an empty string and why in error (always on Windows).
QString startPtySimulator(QString &error);
// Drops what the simulators have printed, so that its pipe never fills; nothing for one running
// outside.
void drainSimulator();
void stopSimulator();

// When the last byte of a whole reply to the key request of command for address 127 came on a
// plain serial port, read as soon as it came: in milliseconds from opening the port and from
// writing the request. -1 in both when no whole reply came.
struct SerialArrival
{
    double fromOpenMs = -1;
    double fromRequestMs = -1;
};
SerialArrival serialReplyArrival(const QString &port, KeyCommand command);

} // namespace LinkBenchSystem

#endif
