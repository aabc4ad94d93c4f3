#ifndef TARN57K_TOOLHELP_H
#define TARN57K_TOOLHELP_H

#include "commandline.h"

#include <QString>

// What tarn57k-cli tells a person beside its exchanges: its options with their help, its --help
// above the options (the panel's keys and the exit codes, as this system has them), and
// --list-ports.

// The tool's options, in the order --help lists them.
struct ToolOptions
{
    QCommandLineOption connection, interactive, plain, colour, html, hex, all, listPorts, record;
};

// Adds the options to the command line, with the keys as positional arguments.
ToolOptions addToolOptions(CommandLine &commandLine);

QString toolHelp();

// One line a serial port on standard output; the tool's exit code.
int listPorts();

#endif
