// What each program says about itself in --help against what the README and the manual pages'
// sources say: the same options, the same exit codes with the same meaning, the same items of a
// connection string. The pages of tarn57k-cli, tarn57k-web and tarn57k-sim are made from --help
// by help2man, so their sources must not hold a second list of exit codes; the window's page is
// written by hand and compared here.

#include "programrun.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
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

// The lines of a README section, from its heading to the next heading of its level or above.
QStringList readmeSection(const QString &heading)
{
    const QStringList lines = readSource(QStringLiteral("README.md")).split(QLatin1Char('\n'));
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

const char *const programs[] = {"tarn57k", "tarn57k-cli", "tarn57k-web", "tarn57k-sim"};

} // namespace

class TestDocs : public QObject
{
    Q_OBJECT

private slots:
    void helpListsOptionsAndExitCodes_data();
    void helpListsOptionsAndExitCodes();
    void readmeExitCodes_data();
    void readmeExitCodes();
    void readmeOptions_data();
    void readmeOptions();
    void connectionItems();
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

void TestDocs::readmeExitCodes_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("heading");

    QTest::newRow("tarn57k") << "tarn57k"
                             << "### Options and exit codes";
    QTest::newRow("tarn57k-cli") << "tarn57k-cli"
                                 << "### Output and exit codes";
    QTest::newRow("tarn57k-web") << "tarn57k-web"
                                 << "### Options";
    QTest::newRow("tarn57k-sim") << "tarn57k-sim"
                                 << "## The simulator: `tarn57k-sim`";
}

void TestDocs::readmeExitCodes()
{
    QFETCH(QString, program);
    QFETCH(QString, heading);

    const Help h = help(program);
    const QVector<QStringList> rows =
        table(readmeSection(heading), QStringLiteral("| exit code |"));
    QVERIFY2(!rows.isEmpty(), qPrintable(heading));
    QMap<int, QString> readme;
    for (const QStringList &row : rows) {
        bool ok = false;
        const int code = row.value(0).toInt(&ok);
        QVERIFY2(ok, qPrintable(QStringLiteral("not one exit code: ") + row.value(0)));
        readme[code] = normalized(row.value(1));
    }
    QCOMPARE(readme.keys(), h.exitCodes.keys());
    for (auto it = h.exitCodes.cbegin(); it != h.exitCodes.cend(); ++it) {
        for (const QString &phrase : phrases(it.value()))
            QVERIFY2(readme.value(it.key()).contains(phrase),
                     qPrintable(QStringLiteral("exit code %1: the README lacks \"%2\" of --help's "
                                               "\"%3\"")
                                    .arg(it.key())
                                    .arg(phrase, it.value())));
    }
}

void TestDocs::readmeOptions_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<bool>("usageBlock"); // else the section's table of options

    QTest::newRow("tarn57k") << "tarn57k"
                             << "### Options and exit codes" << false;
    QTest::newRow("tarn57k-cli") << "tarn57k-cli"
                                 << "## From a shell: `tarn57k-cli`" << true;
    QTest::newRow("tarn57k-web") << "tarn57k-web"
                                 << "### Options" << false;
    QTest::newRow("tarn57k-sim") << "tarn57k-sim"
                                 << "## The simulator: `tarn57k-sim`" << false;
}

void TestDocs::readmeOptions()
{
    QFETCH(QString, program);
    QFETCH(QString, heading);
    QFETCH(bool, usageBlock);

    const QStringList section = readmeSection(heading);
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
        // Qt adds --help-all with --help; the README leaves Qt's extras to --help.
        if (names.contains(QStringLiteral("--help-all")))
            continue;
        known += names;
        for (const QString &name : names)
            QVERIFY2(
                listed.contains(name),
                qPrintable(QStringLiteral("the README lacks %1 of %2 --help").arg(name, program)));
    }
    for (const QString &name : qAsConst(listed))
        QVERIFY2(known.contains(name),
                 qPrintable(QStringLiteral("the README gives %1 an option %2 that its --help lacks")
                                .arg(program, name)));
}

void TestDocs::connectionItems()
{
    QStringList readme;
    for (const QStringList &row : table(readmeSection(QStringLiteral("## The connection string")),
                                        QStringLiteral("| key |")))
        readme << row.value(0).remove(QLatin1Char('`'));
    QCOMPARE(readme, (QStringList{"dev", "baud", "adr", "gap", "timeout", "name"}));

    // The manual pages share one description of the items.
    QStringList page;
    static const QRegularExpression item(QStringLiteral("^\\.BI (\\w+)= "),
                                         QRegularExpression::MultilineOption);
    auto it = item.globalMatch(readSource(QStringLiteral("packaging/man/connection.roff")));
    while (it.hasNext())
        page << it.next().captured(1);
    QCOMPARE(page, readme);

    // The -c of the tools that take a connection string names every item.
    for (const char *program : {"tarn57k-cli", "tarn57k-web"}) {
        const QString text = help(QLatin1String(program)).text;
        const int start = text.indexOf(QLatin1String("--connection"));
        const int end = text.indexOf(QRegularExpression(QStringLiteral("\n  -")), start);
        const QString description = text.mid(start, end - start).simplified();
        for (const QString &key : qAsConst(readme))
            QVERIFY2(description.contains(
                         QRegularExpression(QStringLiteral("\\b") + key + QStringLiteral("\\b"))),
                     qPrintable(QStringLiteral("%1 -c does not name %2: %3")
                                    .arg(QLatin1String(program), key, description)));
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
