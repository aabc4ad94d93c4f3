// What each program says about itself in --help against what the manual in docs/ and the manual
// pages' sources say: the same options, the same exit codes with the same meaning; the
// connection string's keys, ranges and defaults against the code's one table of them; the web
// panel's start line against a real run; every link of the README and docs/. The pages of
// tarn57k-cli, tarn57k-web and tarn57k-sim are made from --help by help2man, so their sources
// must not hold a second list of exit codes; the window's page is written by hand and compared
// here.

#include "connectionsettings.h"
#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#ifndef TARN57K_SOURCE_DIR
#error "TARN57K_SOURCE_DIR must name the source tree"
#endif

namespace {

struct Help
{
    int exitCode = -1;
    QString text;
    // The names of each option under "Options:", such as {"-c", "--connection"}.
    QVector<QStringList> options;
    // Further options listed under another heading ending in "options ...:" (the window's Qt
    // options).
    QStringList otherOptions;
    QMap<int, QString> exitCodes;
};

QString programPath(const QString &name)
{
    if (name == QLatin1String("tarn57k"))
        return QStringLiteral(TARN57K_WINDOW_PATH);
    if (name == QLatin1String("tarn57k-cli"))
        return QStringLiteral(TARN57K_CLI_PATH);
    if (name == QLatin1String("tarn57k-web"))
        return QStringLiteral(TARN57K_WEB_PATH);
    return QStringLiteral(TARN57K_SIM_PATH);
}

QString run(const QString &program, const QStringList &args, int *exitCode)
{
    const ProgramRun run = runProgram(programPath(program), args);
    *exitCode = run.exitCode;
    return QString::fromUtf8(run.out);
}

// "-c, --connection <string>  Where ..." gives {"-c", "--connection"}.
QStringList optionNames(const QString &line)
{
    static const QRegularExpression names(QStringLiteral("^ {1,4}(-[^\\s,]+(?:, -[^\\s,]+)*)"));
    QStringList result;
    const QString all = names.match(line).captured(1);
    for (const QString &name : all.split(QStringLiteral(", "), Qt::SkipEmptyParts))
        result << name;
    return result;
}

Help help(const QString &program)
{
    Help h;
    h.text = run(program, {QStringLiteral("--help")}, &h.exitCode);
    enum { Other, Options, QtOptions, ExitCodes } section = Other;
    static const QRegularExpression exitLine(QStringLiteral("^ +(\\d+)  (\\S.*)$"));
    static const QRegularExpression continued(QStringLiteral("^ {5,}(\\S.*)$"));
    int lastCode = -1;
    for (const QString &line : h.text.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Options:")) {
            section = Options;
        } else if (line == QLatin1String("Exit codes:")) {
            section = ExitCodes;
        } else if (!line.startsWith(QLatin1Char(' ')) && line.endsWith(QLatin1Char(':')) &&
                   line.contains(QLatin1String("options"))) {
            section = QtOptions;
        } else if (line.isEmpty() || !line.startsWith(QLatin1Char(' '))) {
            section = Other;
        } else if (section == Options && line.startsWith(QLatin1String("  -"))) {
            h.options << optionNames(line);
        } else if (section == QtOptions && line.startsWith(QLatin1String("  -"))) {
            h.otherOptions << optionNames(line);
        } else if (section == ExitCodes) {
            const auto start = exitLine.match(line);
            const auto more = continued.match(line);
            if (start.hasMatch()) {
                lastCode = start.captured(1).toInt();
                h.exitCodes[lastCode] = start.captured(2);
            } else if (more.hasMatch() && lastCode >= 0) {
                h.exitCodes[lastCode] += QLatin1Char(' ') + more.captured(1);
            }
        }
    }
    return h;
}

QString readSource(const QString &path)
{
    QFile file(QStringLiteral(TARN57K_SOURCE_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The lines of a section of a Markdown page, from its heading to the next heading of its level or
// above.
QStringList pageSection(const QString &page, const QString &heading)
{
    const QStringList lines = readSource(page).split(QLatin1Char('\n'));
    const int start = lines.indexOf(heading);
    if (start < 0)
        return {};
    const int level = heading.indexOf(QLatin1Char(' '));
    QStringList section;
    bool inCode = false;
    for (int i = start + 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        inCode = line.startsWith(QLatin1String("```")) ? !inCode : inCode;
        if (!inCode && line.startsWith(QLatin1Char('#')) && line.indexOf(QLatin1Char(' ')) <= level)
            break;
        section << line;
    }
    return section;
}

// The rows of the first table in lines whose header starts with header: each row's cells.
QVector<QStringList> table(const QStringList &lines, const QString &header)
{
    QVector<QStringList> rows;
    int i = 0;
    while (i < lines.size() && !lines.at(i).startsWith(header))
        ++i;
    for (i += 2; i < lines.size() && lines.at(i).startsWith(QLatin1Char('|')); ++i) {
        QStringList cells = lines.at(i).split(QLatin1Char('|'));
        cells = cells.mid(1, cells.size() - 2);
        for (QString &cell : cells)
            cell = cell.trimmed();
        rows << cells;
    }
    return rows;
}

QStringList optionsIn(const QString &text)
{
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-z][a-z0-9-]*)"));
    QStringList found;
    auto it = option.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1);
    found.removeDuplicates();
    return found;
}

// Plain words of roff: macros and font changes gone, "\-" as "-".
QString roffText(const QString &roff)
{
    QStringList words;
    for (QString line : roff.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('.'))) {
            const int space = line.indexOf(QLatin1Char(' '));
            if (space < 0)
                continue;
            line = line.mid(space + 1).remove(QLatin1Char('"'));
        }
        line.replace(QRegularExpression(QStringLiteral("\\\\f[BIRP]")), QString());
        line.replace(QLatin1String("\\-"), QLatin1String("-"));
        line.replace(QLatin1String("\\~"), QLatin1String(" "));
        words << line;
    }
    return words.join(QLatin1Char(' '));
}

QString normalized(QString text)
{
    text.remove(QLatin1Char('`'));
    return text.simplified().toLower();
}

// What a meaning in --help says must be said wherever the code is explained: the head of each
// of its clauses (split at ";", each cut at its first ":", "," or "(").
QStringList phrases(const QString &meaning)
{
    QStringList heads;
    for (const QString &clause : meaning.split(QLatin1Char(';'))) {
        const QString head =
            normalized(clause.section(QRegularExpression(QStringLiteral("[:,(]")), 0, 0));
        if (!head.isEmpty())
            heads << head;
    }
    return heads;
}

// A section of a roff source: from ".SH NAME" or "[NAME]" to the next section.
QString roffSection(const QString &source, const QString &name)
{
    const QStringList lines = source.split(QLatin1Char('\n'));
    QStringList section;
    bool in = false;
    for (const QString &line : lines) {
        const bool heading = line.startsWith(QLatin1String(".SH")) ||
                             (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')));
        if (heading) {
            in = line == QLatin1String(".SH ") + name ||
                 line.contains(QRegularExpression(QStringLiteral("^\\[[<=>]?") + name +
                                                  QStringLiteral("\\]$")));
            continue;
        }
        if (in)
            section << line;
    }
    return section.join(QLatin1Char('\n'));
}

// A heading as GitHub makes its anchor: lower case, without what is not a letter, digit, "_", "-"
// or blank, each blank a "-"; a repeated one gets "-1", "-2" ...
QSet<QString> anchorsOf(const QString &page)
{
    QSet<QString> anchors;
    QMap<QString, int> seen;
    bool inCode = false;
    static const QRegularExpression heading(QStringLiteral("^#{1,6} +(.*?)\\s*$"));
    static const QRegularExpression dropped(QStringLiteral("[^\\w\\- ]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &line : readSource(page).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("```")))
            inCode = !inCode;
        const auto match = heading.match(line);
        if (inCode || !match.hasMatch())
            continue;
        const QString anchor =
            match.captured(1).toLower().remove(dropped).replace(QLatin1Char(' '), QLatin1Char('-'));
        const int count = seen.value(anchor);
        seen[anchor] = count + 1;
        anchors << (count == 0 ? anchor : anchor + QStringLiteral("-%1").arg(count));
    }
    return anchors;
}

// The pages of the manual: the README and every page in docs/, relative to the source tree.
QStringList manualPages()
{
    QStringList pages{QStringLiteral("README.md")};
    const QDir docs(QStringLiteral(TARN57K_SOURCE_DIR "/docs"));
    for (const QString &name : docs.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        pages << QStringLiteral("docs/") + name;
    return pages;
}

const char *const programs[] = {"tarn57k", "tarn57k-cli", "tarn57k-web", "tarn57k-sim"};

} // namespace

class TestDocs : public QObject
{
    Q_OBJECT

private slots:
    void helpListsOptionsAndExitCodes_data();
    void helpListsOptionsAndExitCodes();
    void manualExitCodes_data();
    void manualExitCodes();
    void manualOptions_data();
    void manualOptions();
    void connectionKeys();
    void webStartLine();
    void linksResolve_data();
    void linksResolve();
    void readmeIsTheFrontDoor();
    void generatedPagesHoldNoSecondExitCodeList_data();
    void generatedPagesHoldNoSecondExitCodeList();
    void windowPage();
    void seeAlsoNamesEveryOtherProgram_data();
    void seeAlsoNamesEveryOtherProgram();
    void helpAllIsAnsweredToo_data();
    void helpAllIsAnsweredToo();
};

void TestDocs::helpListsOptionsAndExitCodes_data()
{
    QTest::addColumn<QString>("program");
    for (const char *program : programs)
        QTest::newRow(program) << QString::fromLatin1(program);
}

// Everything below compares with these lists, so they must be there to be read.
void TestDocs::helpListsOptionsAndExitCodes()
{
    QFETCH(QString, program);
    const Help h = help(program);
    QCOMPARE(h.exitCode, 0);
    QVERIFY2(h.options.size() >= 2, qPrintable(h.text));
    QVERIFY2(h.exitCodes.contains(0) && h.exitCodes.size() >= 2, qPrintable(h.text));
}

void TestDocs::manualExitCodes_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("heading");

    QTest::newRow("tarn57k") << "tarn57k"
                             << "docs/window.md"
                             << "## Options and exit codes";
    QTest::newRow("tarn57k-cli") << "tarn57k-cli"
                                 << "docs/cli.md"
                                 << "## Output and exit codes";
    QTest::newRow("tarn57k-web") << "tarn57k-web"
                                 << "docs/web.md"
                                 << "## Options";
    QTest::newRow("tarn57k-sim") << "tarn57k-sim"
                                 << "docs/simulator.md"
                                 << "# The simulator: `tarn57k-sim`";
}

void TestDocs::manualExitCodes()
{
    QFETCH(QString, program);
    QFETCH(QString, page);
    QFETCH(QString, heading);

    const Help h = help(program);
    const QVector<QStringList> rows =
        table(pageSection(page, heading), QStringLiteral("| exit code |"));
    QVERIFY2(!rows.isEmpty(), qPrintable(page + QLatin1Char(' ') + heading));
    QMap<int, QString> manual;
    for (const QStringList &row : rows) {
        bool ok = false;
        const int code = row.value(0).toInt(&ok);
        QVERIFY2(ok, qPrintable(QStringLiteral("not one exit code: ") + row.value(0)));
        manual[code] = normalized(row.value(1));
    }
    QCOMPARE(manual.keys(), h.exitCodes.keys());
    for (auto it = h.exitCodes.cbegin(); it != h.exitCodes.cend(); ++it) {
        for (const QString &phrase : phrases(it.value()))
            QVERIFY2(manual.value(it.key()).contains(phrase),
                     qPrintable(QStringLiteral("exit code %1: %2 lacks \"%3\" of --help's \"%4\"")
                                    .arg(it.key())
                                    .arg(page, phrase, it.value())));
    }
}

void TestDocs::manualOptions_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<bool>("usageBlock"); // else the section's table of options

    QTest::newRow("tarn57k") << "tarn57k"
                             << "docs/window.md"
                             << "## Options and exit codes" << false;
    QTest::newRow("tarn57k-cli") << "tarn57k-cli"
                                 << "docs/cli.md"
                                 << "# From a shell: `tarn57k-cli`" << true;
    QTest::newRow("tarn57k-web") << "tarn57k-web"
                                 << "docs/web.md"
                                 << "## Options" << false;
    QTest::newRow("tarn57k-sim") << "tarn57k-sim"
                                 << "docs/simulator.md"
                                 << "# The simulator: `tarn57k-sim`" << false;
}

// Every option of --help, --help-all too, where the manual lists the options, and none that
// --help lacks.
void TestDocs::manualOptions()
{
    QFETCH(QString, program);
    QFETCH(QString, page);
    QFETCH(QString, heading);
    QFETCH(bool, usageBlock);

    const QStringList section = pageSection(page, heading);
    QStringList listed;
    if (usageBlock) {
        const int start = section.indexOf(QStringLiteral("```text"));
        const int end = section.indexOf(QStringLiteral("```"), start + 1);
        QVERIFY2(start >= 0 && end > start, qPrintable(heading));
        listed = optionsIn(section.mid(start + 1, end - start - 1).join(QLatin1Char('\n')));
    } else {
        for (const QStringList &row : table(section, QStringLiteral("| option |")))
            listed += optionsIn(row.value(0));
    }
    QVERIFY2(!listed.isEmpty(), qPrintable(heading));

    QStringList known;
    for (const QStringList &names : help(program).options) {
        known += names;
        for (const QString &name : names)
            QVERIFY2(
                listed.contains(name),
                qPrintable(QStringLiteral("%1 lacks %2 of %3 --help").arg(page, name, program)));
    }
    QVERIFY2(known.contains(QStringLiteral("--help-all")), qPrintable(program));
    for (const QString &name : qAsConst(listed))
        QVERIFY2(known.contains(name),
                 qPrintable(QStringLiteral("%1 gives %2 an option %3 that its --help lacks")
                                .arg(page, program, name)));
}

// The keys, their ranges and defaults are written once, in ConnectionSettings::keys(); the
// manual's table and the manual pages' section say the same, and -c names every key.
void TestDocs::connectionKeys()
{
    const QVector<ConnectionSettings::Key> &keys = ConnectionSettings::keys();
    QStringList names;
    for (const ConnectionSettings::Key &key : keys)
        names << QLatin1String(key.name);

    const QVector<QStringList> rows = table(
        pageSection(QStringLiteral("docs/connection-string.md"), QStringLiteral("## The keys")),
        QStringLiteral("| key | meaning | range | default |"));
    QStringList manual;
    for (const QStringList &row : rows)
        manual << QString(row.value(0)).remove(QLatin1Char('`'));
    QCOMPARE(manual, names);
    for (int i = 0; i < keys.size(); ++i) {
        const ConnectionSettings::Key &key = keys.at(i);
        const QStringList &row = rows.at(i);
        QCOMPARE(normalized(row.value(2)), normalized(key.rangeText()));
        QVERIFY2(normalized(row.value(3)).contains(normalized(key.defaultText)),
                 qPrintable(QStringLiteral("%1: default \"%2\", the table says \"%3\"")
                                .arg(names.at(i), key.defaultText, row.value(3))));
    }

    // The manual pages share one description of the items: ".BI gap= ms", then its words up to
    // the next paragraph.
    const QString roff = readSource(QStringLiteral("packaging/man/connection.roff"));
    static const QRegularExpression item(
        QStringLiteral("^\\.BI (\\w+)= (\\w+)\\n((?:(?!\\.TP|\\.PP).*\\n)*)"),
        QRegularExpression::MultilineOption);
    QStringList page;
    auto it = item.globalMatch(roff);
    while (it.hasNext()) {
        const auto match = it.next();
        page << match.captured(1);
        const int i = names.indexOf(match.captured(1));
        if (i < 0)
            continue;
        const ConnectionSettings::Key &key = keys.at(i);
        const QString words = normalized(roffText(match.captured(3)));
        QCOMPARE(match.captured(2), QLatin1String(key.value));
        QVERIFY2(words.contains(normalized(key.rangeText())),
                 qPrintable(QStringLiteral("connection.roff: %1 lacks \"%2\": %3")
                                .arg(names.at(i), key.rangeText(), words)));
        QVERIFY2(words.contains(normalized(key.defaultText)),
                 qPrintable(QStringLiteral("connection.roff: %1 lacks \"%2\": %3")
                                .arg(names.at(i), key.defaultText, words)));
    }
    QCOMPARE(page, names);

    // The tools that take a connection string list its keys from the table, and their -c gives
    // the string they use without one.
    for (const char *program : {"tarn57k-cli", "tarn57k-web"}) {
        const QString text = help(QLatin1String(program)).text;
        QVERIFY2(text.contains(ConnectionSettings::keysHelp(2, 79)),
                 qPrintable(QStringLiteral("%1 --help lacks the keys' table").arg(program)));
        const int start = text.indexOf(QLatin1String("--connection"));
        const int end = text.indexOf(QRegularExpression(QStringLiteral("\n  -")), start);
        const QString description = text.mid(start, end - start).simplified();
        QVERIFY2(
            description.contains(
                QStringLiteral("Default: %1.").arg(ConnectionSettings::DefaultConnection)),
            qPrintable(QStringLiteral("%1 -c gives no default: %2").arg(program, description)));
    }
}

// The start of tarn57k-web as its page shows it: the command the page names, run on a free port,
// prints the page's three lines, but for the time, the port and the tokens.
void TestDocs::webStartLine()
{
    const QString page = readSource(QStringLiteral("docs/web.md"));
    const auto command =
        QRegularExpression(QStringLiteral("runs `tarn57k-web -c '([^']+)'`")).match(page);
    QVERIFY2(command.hasMatch(), "docs/web.md names no command for its start lines");
    QStringList example;
    for (const QString &line : page.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String(" start: serving ")) ||
            line.startsWith(QLatin1String("operator: http")) ||
            line.startsWith(QLatin1String("view-only: http")))
            example << line;
    }
    QCOMPARE(example.size(), 3);

    QProcess web;
    web.setProcessChannelMode(QProcess::SeparateChannels);
    web.start(QStringLiteral(TARN57K_WEB_PATH),
              {QStringLiteral("-c"), command.captured(1), QStringLiteral("--listen"),
               QStringLiteral("127.0.0.1:0")});
    QVERIFY2(web.waitForStarted(), qPrintable(web.errorString()));
    QByteArray out;
    QDeadlineTimer deadline(20000);
    while (!out.contains("view-only: ") && !deadline.hasExpired() &&
           web.state() == QProcess::Running) {
        web.waitForReadyRead(100);
        out += web.readAllStandardOutput();
    }
    web.terminate();
    QVERIFY(web.waitForFinished(10000));
    out += web.readAllStandardOutput();
    QCOMPARE(web.exitCode(), 0);
    const QStringList printed = QString::fromUtf8(out).split(QLatin1Char('\n')).mid(0, 3);

    static const QRegularExpression time(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z"));
    static const QRegularExpression token(QStringLiteral("#[A-Za-z0-9_-]{43}$"));
    const auto shape = [](QString line) {
        return line.replace(time, QStringLiteral("TIME"))
            .replace(QRegularExpression(QStringLiteral("//127\\.0\\.0\\.1:\\d+/")),
                     QStringLiteral("//127.0.0.1:PORT/"))
            .replace(token, QStringLiteral("#TOKEN"));
    };
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(time.match(example.at(i)).hasMatch() == (i == 0), qPrintable(example.at(i)));
        QCOMPARE(shape(printed.value(i)), shape(example.at(i)));
    }
}

void TestDocs::linksResolve_data()
{
    QTest::addColumn<QString>("page");
    for (const QString &page : manualPages())
        QTest::newRow(qPrintable(page)) << page;
}

// Every link to a file of the tree, and every #anchor, leads somewhere, as GitHub shows the pages.
void TestDocs::linksResolve()
{
    QFETCH(QString, page);
    static const QRegularExpression link(QStringLiteral("\\]\\(([^)\\s]+)\\)"));
    const QString folder = QFileInfo(page).path();
    int links = 0;
    bool inCode = false;
    for (const QString &line : readSource(page).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("```")))
            inCode = !inCode;
        if (inCode)
            continue;
        auto it = link.globalMatch(line);
        while (it.hasNext()) {
            const QString target = it.next().captured(1);
            if (target.contains(QRegularExpression(QStringLiteral("^[a-z]+:"))))
                continue;
            ++links;
            const QString file = target.section(QLatin1Char('#'), 0, 0);
            const QString anchor = target.section(QLatin1Char('#'), 1);
            const QString linked =
                file.isEmpty() ? page : QDir::cleanPath(folder + QLatin1Char('/') + file);
            QVERIFY2(
                QFileInfo::exists(QStringLiteral(TARN57K_SOURCE_DIR "/") + linked),
                qPrintable(QStringLiteral("%1 links to %2, which is not there").arg(page, target)));
            if (!anchor.isEmpty())
                QVERIFY2(anchorsOf(linked).contains(anchor),
                         qPrintable(QStringLiteral("%1 links to %2: %3 has no heading #%4")
                                        .arg(page, target, linked, anchor)));
        }
    }
    // A page without a link is one nobody checked here; the README and the pages link around.
    QVERIFY2(links > 0 || page == QLatin1String("docs/performance.md") ||
                 page == QLatin1String("docs/reliability.md"),
             qPrintable(page));
}

// Read in two minutes, and the way into every page of the manual. Fenced code blocks do not
// count toward the words: a recipe or a command is copied, not read.
void TestDocs::readmeIsTheFrontDoor()
{
    const QString readme = readSource(QStringLiteral("README.md"));
    QString prose = readme;
    prose.remove(QRegularExpression(QStringLiteral("^```[^\n]*\n.*?^```[^\n]*$"),
                                    QRegularExpression::MultilineOption |
                                        QRegularExpression::DotMatchesEverythingOption));
    const int words =
        prose.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
    QVERIFY2(words <= 2500, qPrintable(QStringLiteral("the README has %1 words").arg(words)));
    for (const QString &page : manualPages()) {
        if (page != QLatin1String("README.md"))
            QVERIFY2(readme.contains(QStringLiteral("](") + page + QLatin1Char(')')),
                     qPrintable(QStringLiteral("the README does not link ") + page));
    }
}

void TestDocs::generatedPagesHoldNoSecondExitCodeList_data()
{
    QTest::addColumn<QString>("program");
    for (const char *program : {"tarn57k-cli", "tarn57k-web", "tarn57k-sim"})
        QTest::newRow(program) << QString::fromLatin1(program);
}

// help2man makes the page's "Exit codes:" from --help; a list in the include file as well would
// be a second one, free to differ.
void TestDocs::generatedPagesHoldNoSecondExitCodeList()
{
    QFETCH(QString, program);
    const QString source = readSource(QStringLiteral("packaging/man/%1.h2m.in").arg(program));
    QVERIFY(!source.isEmpty());
    QVERIFY(!help(program).exitCodes.isEmpty());
    static const QRegularExpression code(QStringLiteral("^\\.(B|TP|IP) *\\d+ *$"),
                                         QRegularExpression::MultilineOption);
    for (const QString &section : {QStringLiteral("EXIT STATUS"), QStringLiteral("DESCRIPTION")})
        QVERIFY2(!code.match(roffSection(source, section)).hasMatch(),
                 qPrintable(section + QStringLiteral(" lists exit codes by hand")));
}

void TestDocs::windowPage()
{
    const QString source = readSource(QStringLiteral("packaging/man/tarn57k.1.in"));
    const Help h = help(QStringLiteral("tarn57k"));

    const QString options = roffText(roffSection(source, QStringLiteral("OPTIONS")));
    QStringList all = h.otherOptions;
    for (const QStringList &names : h.options)
        all += names;
    for (const QString &name : qAsConst(all))
        QVERIFY2(optionsIn(options).contains(name),
                 qPrintable(QStringLiteral("tarn57k.1.in: OPTIONS lacks ") + name));

    const QString exitStatus = roffSection(source, QStringLiteral("EXIT STATUS"));
    QMap<int, QString> page;
    static const QRegularExpression entry(
        QStringLiteral("\\.TP\\n\\.B (\\d+)\\n((?:[^.].*\\n|\\.B.*\\n)*)"));
    auto it = entry.globalMatch(exitStatus + QLatin1Char('\n'));
    while (it.hasNext()) {
        const auto match = it.next();
        page[match.captured(1).toInt()] = normalized(roffText(match.captured(2)));
    }
    QCOMPARE(page.keys(), h.exitCodes.keys());
    for (auto code = h.exitCodes.cbegin(); code != h.exitCodes.cend(); ++code) {
        for (const QString &phrase : phrases(code.value()))
            QVERIFY2(page.value(code.key()).contains(phrase),
                     qPrintable(QStringLiteral("tarn57k.1.in: exit status %1 lacks \"%2\": %3")
                                    .arg(code.key())
                                    .arg(phrase, page.value(code.key()))));
    }
}

void TestDocs::seeAlsoNamesEveryOtherProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("source");
    for (const char *program : programs)
        QTest::newRow(program) << QString::fromLatin1(program)
                               << (QLatin1String(program) == QLatin1String("tarn57k")
                                       ? QStringLiteral("packaging/man/tarn57k.1.in")
                                       : QStringLiteral("packaging/man/%1.h2m.in").arg(program));
}

void TestDocs::seeAlsoNamesEveryOtherProgram()
{
    QFETCH(QString, program);
    QFETCH(QString, source);
    const QString seeAlso = roffText(roffSection(readSource(source), QStringLiteral("SEE ALSO")));
    for (const char *other : programs) {
        if (program != QLatin1String(other))
            QVERIFY2(seeAlso.contains(QLatin1String(other) + QStringLiteral(" (1)")),
                     qPrintable(source + QStringLiteral(": SEE ALSO lacks ") + other));
    }
}

void TestDocs::helpAllIsAnsweredToo_data()
{
    QTest::addColumn<QString>("program");
    for (const char *program : {"tarn57k-cli", "tarn57k-web", "tarn57k-sim"})
        QTest::newRow(program) << QString::fromLatin1(program);
}

// QCommandLineParser lists --help-all beside --help; a program that did not answer it would
// start working instead (the simulator listened, the web panel served).
void TestDocs::helpAllIsAnsweredToo()
{
    QFETCH(QString, program);
    int exitCode = -1;
    const QString text = run(program, {QStringLiteral("--help-all")}, &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY2(text.contains(QLatin1String("Exit codes:")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("--help-all")), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestDocs)
#include "tst_docs.moc"
