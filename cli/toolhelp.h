#ifndef TARN57K_TOOLHELP_H
#define TARN57K_TOOLHELP_H

#include <QString>

// What tarn57k-cli tells a person beside its exchanges: its --help above the options (the panel's
// keys and the exit codes, as this system has them), and --list-ports.

QString toolHelp();

// One line a serial port on standard output; the tool's exit code.
int listPorts();

#endif
