// tarn57k-cli's console on POSIX systems (the build chooses this file).

#include "commandline.h"
#include "console.h"
#include "signalpipe.h"
#include "terminalsession.h"

#include <QCoreApplication>

#include <clocale>
#include <csignal>
#include <cstring>
#include <langinfo.h>
#include <unistd.h>

namespace {

// ncursesw writes the screen in the locale's encoding; the screen's Cyrillic goes out as UTF-8
// as in the tool's text, whatever the locale says.
void useUtf8()
{
    if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace

ConsoleHelp consoleHelp()
{
    return {true, QT_TRANSLATE_NOOP("Cli", "Qt finds"),
            QT_TRANSLATE_NOOP("Cli",
                              "  129  ended by SIGHUP (the terminal went away); an exchange under\n"
                              "       way is recorded as interrupted\n"
                              "  130  ended by SIGINT or Ctrl-C, as with SIGHUP\n"
                              "  143  ended by SIGTERM, as with SIGHUP\n")};
}

bool isTerminal(Stream stream)
{
    switch (stream) {
    case Stream::Input:
        return ::isatty(STDIN_FILENO);
    case Stream::Output:
        return ::isatty(STDOUT_FILENO);
    case Stream::Error:
        return ::isatty(STDERR_FILENO);
    }
    return false;
}

// The exit codes are those that shells report for the signals' own actions, 128 + the signal. A
// signal ignored when the tool started stays ignored: a shell ignores SIGINT for a job in the
// background, nohup SIGHUP.
bool onStopRequest(QObject *parent, const std::function<void(int exitCode)> &stop, QString *error)
{
    QVector<int> numbers;
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action = {};
        if (::sigaction(number, nullptr, &action) != 0 || action.sa_handler != SIG_IGN)
            numbers << number;
    }
    auto *stopSignals = new SignalPipe(parent);
    QObject::connect(stopSignals, &SignalPipe::caught, parent, [stop](int number) {
        stop(number == SIGINT ? Interrupted : number == SIGHUP ? HungUp : Terminated);
    });
    return stopSignals->watch(numbers, error);
}

int runPanel(const PanelRequest &request)
{
    useUtf8();
    TerminalSession::Options options;
    options.connection = request.connection;
    options.settings = request.settings;
    options.defaultConnection = request.defaultConnection;
    options.record = request.record;
    options.screen.term = qgetenv("TERM");
    options.screen.colours = request.colours;
    options.screen.trueColour = colourTermTakesDirect(qgetenv("COLORTERM"));

    TerminalSession panel(options);
    QString error;
    if (!panel.start(&error))
        return fail(TerminalUnusable,
                    QCoreApplication::translate("Cli", "cannot use the terminal: %1").arg(error));
    QObject::connect(&panel, &TerminalSession::finished, &QCoreApplication::exit);
    return QCoreApplication::exec();
}
