#ifndef TARN57K_LINKBENCHSYSTEM_H
#define TARN57K_LINKBENCHSYSTEM_H

// What bench_link does differently from one system to the next: starting a simulator of its own,
// which only Linux builds, and the floor of an exchange over a serial line, a plain port of the
// system's own. Each system has its file, chosen by the build: linkbenchsystem_posix.cpp and
// linkbenchsystem_win32.cpp.

#include "keyframe.h"

#include <QString>

namespace LinkBenchSystem {

// Starts the simulator on a free loopback port for the run: its connection string, e.g.
// "dev=127.0.0.1:40123;adr=127", or an empty string and why in error.
QString startSimulator(QString &error);
// Drops what the simulator has printed, so that its pipe never fills; nothing for one running
// outside.
void drainSimulator();
void stopSimulator();

// Milliseconds from opening the serial port to the last byte of a whole reply to the key request
// of command for address 127, read as soon as it comes. -1 when no whole reply came.
double serialReplyArrivalMs(const QString &port, KeyCommand command);

} // namespace LinkBenchSystem

#endif
