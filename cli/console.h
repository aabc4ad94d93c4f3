#ifndef TARN57K_CONSOLE_H
#define TARN57K_CONSOLE_H

#include "connectionsettings.h"
#include "serialports.h"

#include <QString>

class RecordWriter;

// What tarn57k-cli does with its console and the system that differs between systems; each has its
// file, chosen by the build: console_posix.cpp (the terminal panel with ncurses, signals) and
// console_win32.cpp.

// The tool's exit codes, listed in --help.
enum ExitCode {
    Ok = 0,
    Usage = 2,
    NoReply = 3,
    BadCrc = 4,
    Unreachable = 5,
    TerminalUnusable = 6,
    RecordFailed = 7,
    Interrupted = 130,
};

// What --help says that differs between systems.
struct ConsoleHelp
{
    // Whether the front panel in the terminal is there (--interactive, exit code 6).
    bool terminalPanel;
    // Where --list-ports finds the ports: "Qt finds".
    const char *portsFrom;
    // The exit codes of the tool ended from outside, lines as the other exit codes' are.
    const char *signalExitCodes;
};
ConsoleHelp consoleHelp();

enum class Stream { Input, Output, Error };
bool isTerminal(Stream stream);

// Ctrl-C while keys are pressed ends the tool with Interrupted, as SIGINT does on Linux.
void endOnInterrupt();

// The front panel in the terminal until it is quit: the tool's exit code.
struct PanelRequest
{
    QString connection;
    ConnectionSettings settings;
    bool defaultConnection = false;
    bool colours = false;
    RecordWriter *record = nullptr;
};
int runPanel(const PanelRequest &request);

#endif
