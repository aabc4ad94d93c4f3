// tarn57k-cli's console on POSIX systems (the build chooses this file).

#include "console.h"
#include "commandline.h"
#include "terminalsession.h"

#include <QCoreApplication>

#include <clocale>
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
    return {true, "Qt finds",
            "  129  the panel was ended by SIGHUP (the terminal went away)\n"
            "  130  the panel was ended by SIGINT or Ctrl-C\n"
            "  143  the panel was ended by SIGTERM\n"};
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

// SIGINT's own action ends the tool, and shells report 128 + 2 = 130 for it.
void endOnInterrupt() {}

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
        return fail(TerminalUnusable, QStringLiteral("cannot use the terminal: ") + error);
    QObject::connect(&panel, &TerminalSession::finished, &QCoreApplication::exit);
    return QCoreApplication::exec();
}
