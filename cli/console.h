#ifndef TARN57K_CONSOLE_H
#define TARN57K_CONSOLE_H

#include "connectionsettings.h"
#include "serialports.h"

#include <QString>

#include <functional>

class QObject;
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
    HungUp = 128 + 1,
    Interrupted = 128 + 2,
    Terminated = 128 + 15,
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

// From now on a request to stop while keys are pressed (SIGINT or Ctrl-C, SIGTERM, SIGHUP; on
// Windows Ctrl-C, Ctrl-Break or closing the console) calls stop in the event loop, with the exit
// code the tool ends with for it. False, with the reason in error, when they cannot be watched.
bool onStopRequest(QObject *parent, const std::function<void(int exitCode)> &stop, QString *error);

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
