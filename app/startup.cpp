/*
 * Prepares the window's start: reads the command line in two stages, sets the scaling, loads Qt's
 * own translation and builds the help text. startupRequest() works on the raw argv and needs no
 * application object, and the scaling has to be set before one is created. installQtTranslation()
 * needs the application to exist, because it asks for its folder and installs the translator into
 * it. Refusals come back as a return value and a line of text, which leaves printing and exiting
 * to the caller.
 */
#include "startup.h"

#include "connectionsettings.h"
#include "phrase.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

void enableHighDpiScaling()
{
    // Qt 5 reads these settings while the application object is being built; set later, they leave
    // the scaling as it was.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Lets icons supply pixmaps at the screen's real resolution; without it they are drawn small
    // and stretched on a scaled screen.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

// The first match from the left decides, so "--version --help" gives Version. Arguments are
// compared whole: "-vv" matches nothing here and goes on as Window.
StartupRequest startupRequest(int argc, const char *const *argv)
{
    // As every program of ours takes them: -v for --version, and --help-all, whose Qt options
    // the window's help lists already.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "--help-all") == 0)
            return StartupRequest::Help;
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0)
            return StartupRequest::Version;
    }
    return StartupRequest::Window;
}

// An empty *connection together with true means that no string was given, and the caller then
// picks the start itself. *error is written on refusal and left alone otherwise.
bool windowConnection(const QStringList &arguments, QString *connection, QString *error)
{
    // Drops the program's name; mid() on an empty list gives an empty list, so that case counts as
    // no argument too.
    const QStringList given = arguments.mid(1);
    connection->clear();
    if (given.isEmpty())
        return true;
    const QString &first = given.first();
    // Tested before the number of arguments, so "--foo bar" is reported as an unknown option and
    // not as two arguments.
    if (first.startsWith(QLatin1Char('-'))) {
        *error =
            Phrase("Window", QT_TRANSLATE_NOOP("Window", "unknown option %1 (see tarn57k --help)"))
                .arg(first)
                .shown();
        return false;
    }
    // Typically a string with spaces left unquoted: "dev=COM3; adr=5" typed without its quotes can
    // arrive in pieces, and the message shows how to quote it.
    if (given.size() > 1) {
        *error = Phrase("Window",
                        QT_TRANSLATE_NOOP(
                            "Window", "one connection string at most, but %1 arguments were "
                                      "given: quote the string, as in tarn57k \"dev=COM3;adr=5\""))
                     .arg(given.size())
                     .shown();
        return false;
    }
    // Strict, unlike the Lenient reading of the window's own line, so a mistake in a shortcut is
    // reported at the start. The parsed settings serve just to judge the text; the caller receives
    // the string as it was typed.
    const ConnectionSettings settings =
        ConnectionSettings::parse(first, ConnectionSettings::Reading::Strict);
    if (!settings.isValid()) {
        *error = Phrase("Window", QT_TRANSLATE_NOOP("Window", "%1 is not a connection string: %2"))
                     .arg(first)
                     .arg(settings.errorPhrase())
                     .shown();
        return false;
    }
    *connection = first;
    return true;
}

// True means that a catalogue was loaded and installed. False covers both English, where nothing
// is needed, and a catalogue found in neither folder; Qt's words then stay in their source
// language.
bool installQtTranslation(QTranslator &translator)
{
    const Language &language = Language::user();
    // Qt's source texts are English already, so no file is searched for.
    if (language.name() == Language::english().name())
        return false;
    const QString name = QStringLiteral("qtbase_") + language.name();
    // The order matters: the first folder that has the file wins, so a catalogue shipped beside
    // the program goes before the one of the Qt installation.
    for (const QString &folder :
         {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
          QLibraryInfo::location(QLibraryInfo::TranslationsPath)}) {
        // load() adds ".qm" itself: a language name of "de" makes it look for qtbase_de.qm in the
        // folder.
        if (translator.load(name, folder)) {
            // The application keeps a pointer and does not take ownership, so the caller's
            // translator must live as long as its words are needed.
            QCoreApplication::installTranslator(&translator);
            return true;
        }
    }
    return false;
}

// Joins three parts: the opening paragraphs, the key table from ConnectionSettings, and the
// paragraphs on options and exit codes. The split into two arrays exists because the table has to
// follow directly on the line "The keys:".
QString windowHelp()
{
    // Whole paragraphs, each translated as one, so that a language wraps its own lines within 79
    // columns. The keys come from the link's one table of them, as the tools' -c help does.
    static const char *const before[] = {
        QT_TRANSLATE_NOOP("Window",
                          "Usage: tarn57k [Qt options] [connection string]\n"
                          "The remote front panel of a device with a text screen and three keys: "
                          "the\n"
                          "device's screen in the window, its keys as the buttons \"<\", \">\" "
                          "and \"<>\"\n"
                          "(Left, Right and Return). The line at the top holds the connection "
                          "string,\n"
                          "read at each press; the status bar says what became of each press.\n"),
        QT_TRANSLATE_NOOP("Window",
                          "The window starts on the connection string given, such as\n"
                          "  tarn57k \"dev=COM3;adr=5\"\n"
                          "which leaves the remembered one alone, so that a shortcut can open "
                          "one\n"
                          "device; without one, on the last connection string that got a screen, "
                          "and\n"
                          "the first time on dev=127.0.0.1:10001;adr=127, where tarn57k-sim "
                          "listens by\n"
                          "default. The last ten that got a screen are kept (in the registry on\n"
                          "Windows, in ~/.config/Tarn57K/tarn57k.conf elsewhere) and offered, "
                          "with the\n"
                          "serial ports, as the line is typed.\n"),
        QT_TRANSLATE_NOOP("Window",
                          "The connection string: items key=value separated by ';'. The line at "
                          "the top\n"
                          "skips what it cannot use; the argument is refused (exit code 2) when "
                          "it holds\n"
                          "an item that cannot be right. The keys:\n"),
    };
    // QT_TRANSLATE_NOOP marks a text for extraction and leaves it unchanged, so both arrays hold
    // English and the loops below pass it through Phrase at each call. Figures written out in the
    // paragraphs do not follow the code: exit code 2 repeats WindowUsageExit, and "the last ten"
    // above repeats RememberedConnections::Kept.
    static const char *const after[] = {
        QT_TRANSLATE_NOOP("Window",
                          "Options:\n"
                          "  -h, --help     Displays this help, without a display.\n"
                          "  --help-all     The same, as the other programs take it.\n"
                          "  -v, --version  Displays version information, without a display.\n"),
        QT_TRANSLATE_NOOP("Window",
                          "Qt options, passed to Qt unchanged, among them:\n"
                          "  -platform <name>      the Qt platform plugin: xcb, wayland or "
                          "offscreen\n"
                          "  -display <display>    the X display to use (with xcb)\n"
                          "  -geometry <geometry>  the window's size and position (with xcb)\n"
                          "  -style <style>        the widget style, such as Fusion\n"
                          "  -stylesheet <file>    a Qt style sheet for the window\n"
                          "  -reverse              the window laid out right to left\n"
                          "The window grows with the screen's scaling (Xft.dpi, each monitor's "
                          "on\n"
                          "Windows, or QT_SCALE_FACTOR, fractions such as 1.25 included).\n"),
        QT_TRANSLATE_NOOP("Window",
                          "Exit codes:\n"
                          "    0  the window was closed; after --help or --version\n"
                          "    2  the command line is not one connection string, said in one "
                          "line\n"
                          "       (on Windows without a console, in a message box too)\n"
                          "  134  Qt could not start its platform, for instance without a\n"
                          "       display: Qt says why on standard error and aborts\n"),
    };
    QStringList paragraphs;
    for (const char *text : before)
        paragraphs << Phrase("Window", text).shown();
    // Each paragraph ends in a line break, so the one join() adds makes an empty line between two
    // of them. None is added after the last, which keeps the table right below its heading. A
    // translation has to keep that final line break.
    QString help = paragraphs.join(QLatin1Char('\n')) + ConnectionSettings::keysHelp(2, 79);
    // Here the line break goes in front, so the text ends with the last paragraph's own and no
    // empty line trails it.
    for (const char *text : after)
        help += QLatin1Char('\n') + Phrase("Window", text).shown();
    return help;
}
