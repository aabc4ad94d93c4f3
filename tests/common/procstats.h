#ifndef TARN57K_TESTS_PROCSTATS_H
#define TARN57K_TESTS_PROCSTATS_H

// What a process holds, as the system tells it (Linux's /proc, Windows' process information):
// for soaks and leak checks of ours and of the programs that tests start. procstats_posix.cpp and
// procstats_win32.cpp, chosen by the build.

#include <QtGlobal>

// The resident memory of a process in KiB (Windows: its working set), -1 if it cannot be read.
qint64 residentKiBOf(qint64 pid);

// The descriptors a process holds (Windows: its handles); for this process, with the one that
// reads the list. -1 if they cannot be counted.
int openDescriptorsOf(qint64 pid);

// How far two counts of openDescriptorsOf() of an idle process may differ with nothing leaked:
// 0 on Linux; on Windows, under Wine, the table also holds Wine's own passing handles of the
// process (its threads' and waits'), tens more or fewer from one count to the next. A leak of one
// a press still shows within a soak.
int descriptorNoise();

// The system's device that takes any output and keeps none: "/dev/null".
const char *nullDevice();

#endif
