/*
 * Checks how the window program starts, at two levels: by calling its startup functions and
 * MainWindow inside this process, and by running the built program and reading its exit code,
 * standard output and standard error. Every check but the one of the event loop is table-driven: a
 * slot ending in _data fills rows, and its partner runs once for each row. The in-process checks
 * share one application object, so a translator put in for a row is taken out again before the
 * next. Runs of the real program that need other variables get a changed copy of the environment,
 * which leaves this process as it was.
 */
#include "mainwindow.h"
#include "programrun.h"
#include "startup.h"
#include "testsystem.h"

#include <QApplication>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <algorithm>

namespace {

// The smallest catalogue QTranslator loads: the .qm magic and no messages.
bool writeCatalogue(const QString &path)
{
    // Unsigned, because values above 0x7f do not fit a signed char in a braced initialiser; hence
    // the cast when they are written.
    static const unsigned char magic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                            0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
    QFile file(path);
    // A short write counts as failure: write() gives the number of bytes written, or -1, and only
    // 16 passes. The file is closed as the function returns, so the bytes are on disk before a
    // translator looks for them.
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char *>(magic), sizeof magic) == sizeof magic;
}

// The environment of a program started by a user of lang (and LANGUAGE, when given), without a
// display.
QProcessEnvironment userEnvironment(const QString &lang, const QString &language)
{
    // A copy: the removals and insertions below reach only the program it is handed to.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LC_MESSAGES, which outranks LANG, and LANGUAGE can override them for
    // messages. One left over from the machine running the tests, say LC_ALL=C, would turn a
    // Russian row English.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "LC_ALL",
                             "LC_MESSAGES", "LANGUAGE", "LANG"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), lang);
    // An empty language leaves LANGUAGE unset, rather than set to an empty value.
    if (!language.isEmpty())
        environment.insert(QStringLiteral("LANGUAGE"), language);
    return environment;
}

// One character from U+0400 to U+04FF is enough, so a true result does not mean that the whole
// text is translated; an empty text gives false.
bool hasCyrillic(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x400 && c.unicode() <= 0x4FF; });
}

// A program's view of its argv: the program's name first.
StartupRequest requestFor(const QByteArrayList &args)
{
    // The pointers lead into the byte arrays of args, which outlive the call. No null pointer
    // follows the last one, as it would in main's argv, so the count alone marks the end: {"-h"}
    // gives 2.
    QVector<const char *> argv{"tarn57k"};
    for (const QByteArray &arg : args)
        argv << arg.constData();
    return startupRequest(argv.size(), argv.constData());
}

} // namespace

// Lets a StartupRequest travel in a QVariant, which addColumn and QFETCH need for the request
// column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(StartupRequest)

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds the table of a test by its name plus _data, so the two must be renamed
    // together.
    void lookup_data();
    void lookup();
    void shippedCataloguesAreFoundByTheLookup_data();
    void shippedCataloguesAreFoundByTheLookup();
    void closingTheWindowEndsTheLoop();
    void requestFromTheCommandLine_data();
    void requestFromTheCommandLine();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void connectionFromTheCommandLine_data();
    void connectionFromTheCommandLine();
    void refusedCommandLine_data();
    void refusedCommandLine();
    void wordsInTheUsersLanguage_data();
    void wordsInTheUsersLanguage();
};

void TestStartup::lookup_data()
{
    // The catalogues are base names, to which the test adds .qm; loaded is a full file name, and
    // empty means that nothing may be installed.
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QStringList>("catalogues");
    QTest::addColumn<QString>("loaded");

    QTest::newRow("no languages, nothing installed")
        << QStringList{} << QStringList{"tarn57k_de"} << QString();
    // fr-FR has no file, so the search moves on; de-DE ends at tarn57k_de.qm, and the Russian
    // catalogue stays unused although it is there.
    QTest::newRow("first language that loads wins, later ones not tried")
        << QStringList{"fr-FR", "de-DE", "ru-RU"} << QStringList{"tarn57k_de", "tarn57k_ru"}
        << QStringLiteral("tarn57k_de.qm");
    // Both files would serve de-AT; the one with the territory has to win.
    QTest::newRow("a locale's own catalogue before its language's")
        << QStringList{"de-AT"} << QStringList{"tarn57k_de_AT", "tarn57k_de"}
        << QStringLiteral("tarn57k_de_AT.qm");
    // other_de matches the language but not the program's prefix, so it must not be taken.
    QTest::newRow("no catalogue for any language")
        << QStringList{"en-US", "de-DE"} << QStringList{"other_de"} << QString();
}

void TestStartup::lookup()
{
    QFETCH(QStringList, languages);
    QFETCH(QStringList, catalogues);
    QFETCH(QString, loaded);

    // A new folder for each row, so that a catalogue written for one cannot be found by another.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : catalogues)
        QVERIFY(writeCatalogue(dir.filePath(name + QStringLiteral(".qm"))));

    QTranslator translator;
    // path() ends without a separator, so one is added here.
    const bool installed = installTranslation(translator, languages, dir.path() + QLatin1Char('/'));
    QCOMPARE(installed, !loaded.isEmpty());
    // A translator that loaded nothing has an empty path, which compares equal to the empty name
    // of the rows without a catalogue.
    QCOMPARE(QFileInfo(translator.filePath()).fileName(), loaded);
    // Keeps the words of later tests untranslated. For a translator that was never installed the
    // call merely returns false.
    QCoreApplication::removeTranslator(&translator);
}

void TestStartup::shippedCataloguesAreFoundByTheLookup_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("loaded");

    QTest::newRow("Russian") << QStringList{"ru-RU", "ru"} << "tarn57k_ru.qm";
    QTest::newRow("Russian after a language not shipped")
        << QStringList{"de-DE", "ru-RU"} << "tarn57k_ru.qm";
    QTest::newRow("English: its plural forms") << QStringList{"en-US"} << "tarn57k_en.qm";
    // C is not treated as English here: it gets no catalogue, while en-US gets one.
    QTest::newRow("C: none") << QStringList{"C"} << QString();
    QTest::newRow("not shipped: none") << QStringList{"de-DE", "fr"} << QString();
}

void TestStartup::shippedCataloguesAreFoundByTheLookup()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, loaded);

    // The exact list, in the name order entryList() uses by default. A newly shipped language has
    // to be added here, and a row that counts on its absence, such as de-DE, has to change.
    QCOMPARE(QDir(QStringLiteral(":/i18n/")).entryList(),
             (QStringList{"tarn57k_en.qm", "tarn57k_ru.qm"}));
    QTranslator translator;
    // No folder is passed, unlike in lookup(), so this also covers the default one.
    QCOMPARE(installTranslation(translator, languages), !loaded.isEmpty());
    QCOMPARE(QFileInfo(translator.filePath()).fileName(), loaded);
    // The title is the same in every language.
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Tarn57K"));
    QCoreApplication::removeTranslator(&translator);
}

void TestStartup::closingTheWindowEndsTheLoop()
{
    MainWindow window;
    window.show();
    // The timer cannot fire before exec() below runs the loop, so the close arrives while the loop
    // is running.
    QTimer::singleShot(50, &window, &QWidget::close);
    // A watchdog, so that a loop that does not end fails here rather than hanging the run.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
    // Qt leaves the loop with 0 when the last visible window closes; 99 would mean that the
    // watchdog ended it.
    QCOMPARE(QApplication::exec(), 0);
}

void TestStartup::requestFromTheCommandLine_data()
{
    QTest::addColumn<QByteArrayList>("args");
    QTest::addColumn<StartupRequest>("request");

    QTest::newRow("nothing: the window") << QByteArrayList{} << StartupRequest::Window;
    QTest::newRow("Qt options only: the window")
        << QByteArrayList{"-style", "Fusion", "-reverse"} << StartupRequest::Window;
    QTest::newRow("--help") << QByteArrayList{"--help"} << StartupRequest::Help;
    QTest::newRow("-h") << QByteArrayList{"-h"} << StartupRequest::Help;
    QTest::newRow("--version") << QByteArrayList{"--version"} << StartupRequest::Version;
    // The value of an option, here xcb, must not stop the search for a later --help.
    QTest::newRow("--help after Qt options")
        << QByteArrayList{"-platform", "xcb", "--help"} << StartupRequest::Help;
    QTest::newRow("the first of --version and --help")
        << QByteArrayList{"--version", "--help"} << StartupRequest::Version;
    QTest::newRow("-v, as every tool takes it") << QByteArrayList{"-v"} << StartupRequest::Version;
    QTest::newRow("--help-all, as every tool takes it")
        << QByteArrayList{"--help-all"} << StartupRequest::Help;
    // Three near misses in one row: taking any of them for a real option would give Help or
    // Version instead of Window.
    QTest::newRow("a word that only starts like --help")
        << QByteArrayList{"--helpful", "-hh", "--versions"} << StartupRequest::Window;
}

void TestStartup::requestFromTheCommandLine()
{
    QFETCH(QByteArrayList, args);
    QFETCH(StartupRequest, request);
    QCOMPARE(requestFor(args), request);
}

void TestStartup::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    // A part that the output must contain, not the whole of it.
    QTest::addColumn<QString>("text");

    QTest::newRow("--help") << QStringList{"--help"}
                            << QStringLiteral("Usage: tarn57k [Qt options]");
    QTest::newRow("-h") << QStringList{"-h"} << QStringLiteral("Exit codes:");
    QTest::newRow("--help after a Qt option")
        << QStringList{"-style", "Fusion", "--help"} << QStringLiteral("Usage: tarn57k");
    // The version macro is a string literal that the compiler joins to its neighbours. With the
    // newline included, nothing may follow the version on its line.
    QTest::newRow("--version") << QStringList{"--version"}
                               << QStringLiteral("tarn57k " TARN57K_VERSION "\n");
    QTest::newRow("-v") << QStringList{"-v"} << QStringLiteral("tarn57k " TARN57K_VERSION "\n");
    QTest::newRow("--help-all") << QStringList{"--help-all"} << QStringLiteral("Qt options");
}

// Without a display, Qt's xcb plugin aborts the program (status 134) as QApplication starts; and
// QApplication would take --version for a Qt option and open the window.
void TestStartup::helpAndVersionNeedNoDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(QString, text);

    // QT_QPA_PLATFORM goes as well: a test run that sets it to offscreen would let the program
    // start without a display and hide the failure this looks for.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    const ProgramRun window =
        runProgram(QStringLiteral(TARN57K_WINDOW_PATH), args, 20000, QByteArray(), environment);
    QCOMPARE(window.exitCode, 0);
    const QString out = QString::fromUtf8(window.out);
    QVERIFY2(out.contains(text), qPrintable(out));
    // Even a mere warning on standard error fails the row.
    QCOMPARE(window.err, QString());
}

void TestStartup::connectionFromTheCommandLine_data()
{
    QTest::addColumn<QStringList>("args"); // what Qt leaves, after the program's name
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("error"); // empty: taken

    // No argument is a success with an empty connection, not an error.
    QTest::newRow("none: the remembered or the default") << QStringList() << QString() << QString();
    QTest::newRow("a serial port")
        << QStringList{"dev=COM3;adr=5"} << "dev=COM3;adr=5" << QString();
    QTest::newRow("TCP with every item")
        << QStringList{"dev=192.0.2.50:10001;adr=127;gap=5;timeout=2000;name=Boiler 2"}
        << "dev=192.0.2.50:10001;adr=127;gap=5;timeout=2000;name=Boiler 2" << QString();
    QTest::newRow("a word") << QStringList{"COM3"} << QString()
                            << "COM3 is not a connection string: item \"COM3\" has no \"=\": "
                               "write key=value";
    QTest::newRow("an address out of range")
        << QStringList{"dev=COM3;adr=300"} << QString()
        << "dev=COM3;adr=300 is not a connection string: adr=300 is not a device address: use a "
           "whole number from 0 to 255";
    QTest::newRow("a misspelt key")
        << QStringList{"dev=COM3;adress=5"} << QString()
        << "dev=COM3;adress=5 is not a connection string: unknown item adress=5: did you mean "
           "adr?";
    // There are two arguments here as well, yet the unknown option is what gets reported, not
    // their number.
    QTest::newRow("an option of no one's") << QStringList{"--connection", "dev=COM3"} << QString()
                                           << "unknown option --connection (see tarn57k --help)";
    // The count in the message leaves out the program's name: the list passed has three entries,
    // the message says 2.
    QTest::newRow("two strings, as an unquoted ; makes them")
        << QStringList{"dev=COM3", "adr=5"} << QString()
        << "one connection string at most, but 2 arguments were given: quote the string, as in "
           "tarn57k \"dev=COM3;adr=5\"";
}

void TestStartup::connectionFromTheCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, connection);
    QFETCH(QString, error);

    // Not empty to begin with, so the row without arguments passes only if windowConnection()
    // itself empties it.
    QString taken = QStringLiteral("left over");
    QString why;
    const bool ok = windowConnection(QStringList{"tarn57k"} + args, &taken, &why);
    QCOMPARE(ok, error.isEmpty());
    if (ok)
        QCOMPARE(taken, connection);
    else
        QCOMPARE(why, error);
}

void TestStartup::refusedCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("line");

    QTest::newRow("not a connection string")
        << QStringList{"dev=COM3;baud=fast"}
        << "tarn57k: dev=COM3;baud=fast is not a connection string: baud=fast is not a baud rate: "
           "use a positive whole number\n";
    QTest::newRow("an unknown option") << QStringList{"--list-ports"}
                                       << "tarn57k: unknown option --list-ports (see tarn57k "
                                          "--help)\n";
}

// The real program, on Qt's offscreen platform: one line on standard error, exit code 2, and no
// window left open.
void TestStartup::refusedCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, line);

    // Qt takes -platform and its value for itself, so they do not count as arguments of the
    // window.
    const ProgramRun window = runProgram(QStringLiteral(TARN57K_WINDOW_PATH),
                                         QStringList{"-platform", "offscreen"} + args, 20000);
    // QCOMPARE wants both sides of one type, hence the cast of the enumerator.
    QCOMPARE(window.exitCode, int(WindowUsageExit));
    QCOMPARE(window.out, QByteArray());
    QStringList errors;
    // Qt's own word on a missing run-time folder on Linux is not the window's line.
    for (const QString &error : window.errLines()) {
        if (!error.startsWith(QLatin1String("QStandardPaths:")))
            errors << error;
    }
    // The newline puts back the line end that line has. A second line of error, or none at all,
    // makes the comparison fail.
    QCOMPARE(errors.join(QLatin1Char('\n')) + QLatin1Char('\n'), line);
}

void TestStartup::wordsInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("language"); // LANGUAGE, or empty
    QTest::addColumn<bool>("russian");

    QTest::newRow("ru_RU.UTF-8") << "ru_RU.UTF-8"
                                 << "ru" << true;
    // Without LANGUAGE, the language has to come from LANG by itself.
    QTest::newRow("LANG=ru_RU.UTF-8 alone") << "ru_RU.UTF-8"
                                            << "" << true;
    QTest::newRow("C") << "C"
                       << "" << false;
    QTest::newRow("de_DE.UTF-8, a language not shipped") << "de_DE.UTF-8"
                                                         << "" << false;
}

// --help (answered before there is an application) and a refused command line, in the user's
// language; in English, byte for byte as ever, for C and for any language not shipped.
void TestStartup::wordsInTheUsersLanguage()
{
    // A non-null answer is the reason why the environment cannot choose the language here, and the
    // row is skipped with it.
    if (const char *why = noLanguageFromEnvironment())
        QSKIP(why);
    QFETCH(QString, lang);
    QFETCH(QString, language);
    QFETCH(bool, russian);
    const QProcessEnvironment environment = userEnvironment(lang, language);

    const ProgramRun help = runProgram(QStringLiteral(TARN57K_WINDOW_PATH), {"--help"}, 20000,
                                       QByteArray(), environment);
    QCOMPARE(help.exitCode, 0);
    QCOMPARE(help.err, QString());
    const QString text = QString::fromUtf8(help.out);
    // This run gets as far as QApplication, and userEnvironment() has removed every display, so it
    // names the offscreen platform; the help run above needs none.
    const ProgramRun refused = runProgram(QStringLiteral(TARN57K_WINDOW_PATH),
                                          {"-platform", "offscreen", "dev=COM3", "adr=5"}, 20000,
                                          QByteArray(), environment);
    QCOMPARE(refused.exitCode, int(WindowUsageExit));
    QStringList errors;
    for (const QString &error : refused.errLines()) {
        if (!error.startsWith(QLatin1String("QStandardPaths:")))
            errors << error;
    }
    // Checked before first(), which must not be called on an empty list.
    QCOMPARE(errors.size(), 1);
    const QString &line = errors.first();

    if (!russian) {
        // This process has chosen no language: its help is the English one.
        QCOMPARE(text, windowHelp());
        QCOMPARE(line, QStringLiteral("tarn57k: one connection string at most, but 2 arguments "
                                      "were given: quote the string, as in tarn57k "
                                      "\"dev=COM3;adr=5\""));
        return;
    }
    QVERIFY2(hasCyrillic(text), qPrintable(text));
    // A single Cyrillic letter satisfies the check above; this one makes sure that the usage
    // heading is translated too.
    QVERIFY2(!text.contains(QLatin1String("Usage:")), qPrintable(text));
    // Split after decoding, because the limit of 79 is in characters: a Cyrillic letter is one
    // here but two bytes in UTF-8.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &helpLine : lines)
        QVERIFY2(helpLine.size() <= 79, qPrintable(helpLine));
    // What is typed stays as it is typed: the options, the Qt options, the example, the exit codes.
    for (const char *typed :
         {"tarn57k \"dev=COM3;adr=5\"", "  -h, --help", "  --help-all", "  -v, --version",
          "  -platform <name>", "  -reverse", "QT_SCALE_FACTOR", "dev=127.0.0.1:10001;adr=127",
          "    0  ", "    2  ", "  134  "})
        QVERIFY2(text.contains(QLatin1String(typed)), typed);
    // The program's name stays in front in every language, with the translated words after it.
    QVERIFY2(line.startsWith(QLatin1String("tarn57k: ")) && hasCyrillic(line), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("\"dev=COM3;adr=5\"")), qPrintable(line));
}

// Supplies main() with the application object that MainWindow needs. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
