/*
 * Runs the real command-line program as a separate process against a simulator process and judges
 * it from outside, by its exit code, standard output and standard error. Most tests start a
 * SimProcess, pass its connection string to runCli() and compare the Run that comes back; the
 * usage and version tests need no device. Expected pages come from the same renderer functions
 * called in the test, so these tests check which form the program prints and how, not the
 * rendering itself.
 */
#include "frames.h"
#include "screenrenderer.h"
#include "simprocess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#ifndef TARN57K_CLI_PATH
#error "TARN57K_CLI_PATH must name tarn57k-cli"
#endif

namespace {

struct Run
{
    // Stays -1 when the program did not start or finish in time, and is -2 when it crashed;
    // neither equals a code the tests expect.
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Blocks until the program ends or msecs have passed. Its standard streams are pipes here, never a
// terminal, and several tests depend on that.
Run runCli(const QStringList &args, int msecs = 20000)
{
    QProcess cli;
    cli.start(QStringLiteral(TARN57K_CLI_PATH), args);
    Run run;
    if (!cli.waitForFinished(msecs)) {
        cli.kill();
        // Waits for the killed process to be gone before QProcess is destroyed. The output is
        // dropped, so a time-out shows up as exit code -1 with empty texts.
        cli.waitForFinished();
        return run;
    }
    // After a crash exitCode() means nothing, so it is not passed on.
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -2;
    run.out = cli.readAllStandardOutput();
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void outputForms_data();
    void outputForms();
    void walksIntoSubMenuAndBack();
    void failures_data();
    void failures();
    void usageErrors_data();
    void usageErrors();
    void nonAsciiConnectionString();
    void htmlOnATerminalShowsControlsAsQuestionMarks();
    void versionAndPorts();
};

void TestCli::outputForms_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray reply = screenReply("\x01Menu\n\x05<A> & \xCC\xE5\xED\xFE\x1b[2J\n\x07hidden");
    const char *bytes = reply.constData();
    // The null option adds no argument in outputForms(). The row expects the same text as --plain,
    // because standard output is a pipe.
    QTest::newRow("plain when piped")
        << QString() << screenToText(bytes, reply.size(), false).toUtf8();
    QTest::newRow("--plain") << QStringLiteral("--plain")
                             << screenToText(bytes, reply.size(), false).toUtf8();
    QTest::newRow("--colour") << QStringLiteral("--colour")
                              << screenToText(bytes, reply.size(), true).toUtf8();
    // The program ends the page with a line feed that screenToHtml() does not supply.
    QTest::newRow("--html is the window's page")
        << QStringLiteral("--html") << (screenToHtml(bytes, reply.size()) + "\n").toUtf8();
    QTest::newRow("--hex is the raw reply")
        << QStringLiteral("--hex") << reply.toHex(' ').toUpper() + "\n";
}

void TestCli::outputForms()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, expected);

    // Must stay the same literal as in outputForms_data(), where the expected output was made from
    // it.
    const QByteArray reply = screenReply("\x01Menu\n\x05<A> & \xCC\xE5\xED\xFE\x1b[2J\n\x07hidden");
    SimProcess sim({QStringLiteral("--reply-hex"), QString::fromLatin1(reply.toHex())});
    QVERIFY(sim.start());
    QStringList args{QStringLiteral("-c"), sim.connectionString()};
    if (!option.isEmpty())
        args << option;
    const Run run = runCli(args << QStringLiteral("ud"));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, expected);
    // Text after the \x07 line must not be readable in any form. With --hex its bytes are printed,
    // but as digits, so the word itself is still absent.
    QVERIFY(!run.out.contains("hidden"));
}

void TestCli::walksIntoSubMenuAndBack()
{
    SimProcess sim;
    QVERIFY(sim.start());
    const Run run =
        runCli({QStringLiteral("--connection"), sim.connectionString(), QStringLiteral("--all"),
                QStringLiteral(">"), QStringLiteral("ud"), QStringLiteral("<>")});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);

    // A blank line separates the screens that --all prints. The count of 3 therefore also relies
    // on no screen holding an empty line of its own.
    const QStringList screens = QString::fromUtf8(run.out).split(QStringLiteral("\n\n"));
    QCOMPARE(screens.size(), 3);
    // ">" moves the cursor in the main menu, "<>" opens the item, "<>" again goes back.
    QVERIFY2(screens[0].startsWith(QString::fromUtf8("Меню")), qPrintable(screens[0]));
    QVERIFY2(screens[1].startsWith(QString::fromUtf8("Температура")), qPrintable(screens[1]));
    QVERIFY2(screens[2].startsWith(QString::fromUtf8("Меню")), qPrintable(screens[2]));

    // The simulator's log comes from another process and can lag behind the program's exit, so all
    // three lines are awaited before they are taken.
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 3));
    // "ud" and "<>" are two names for one key: both send 7F 42 00 70 B8, while ">" sends a
    // different frame.
    QCOMPARE(sim.takeLines(), QStringList({QStringLiteral("request 7F 42 01 B1 78"),
                                           QStringLiteral("request 7F 42 00 70 B8"),
                                           QStringLiteral("request 7F 42 00 70 B8")}));
}

void TestCli::failures_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // The %1 is filled in by failures() with the simulator's device, which is known only once it
    // runs.
    QTest::newRow("silent device") << QStringList{QStringLiteral("--silent")} << 3
                                   << QStringLiteral("no reply from %1 within 6.1 s");
    // Twelve hex digits make the six bytes that the message counts.
    QTest::newRow("corrupted CRC")
        << QStringList{QStringLiteral("--reply-hex"), QStringLiteral("616263574930")} << 4
        << QStringLiteral("reply of 6 bytes failed its CRC check");
}

void TestCli::failures()
{
    QFETCH(QStringList, simArgs);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    SimProcess sim(simArgs);
    QVERIFY(sim.start());
    const Run run = runCli({QStringLiteral("-c"), sim.connectionString(), QStringLiteral("--all"),
                            QStringLiteral("ud"), QStringLiteral("ud")});
    QCOMPARE(run.exitCode, exitCode);
    // A message without %1 passes through arg() unchanged; Qt merely logs a warning. The whole of
    // standard error is compared, so extra output fails too.
    QCOMPARE(run.err, QStringLiteral("tarn57k-cli: ") + message.arg(sim.device()) + "\n");
    QCOMPARE(run.out, QByteArray());
    // The first failure ends the sequence: the second key is never sent.
    QTest::qWait(200);
    // Counted after the pause, so that a wrongly sent second request would have had time to reach
    // the log.
    QCOMPARE(sim.takeLines().filter(QStringLiteral("request ")).size(), 1);
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown key") << QStringList{QStringLiteral("left")}
                                 << QStringLiteral("unknown key \"left\"");
    QTest::newRow("no key") << QStringList{} << QStringLiteral("no key given");
    QTest::newRow("two output forms")
        << QStringList{QStringLiteral("--html"), QStringLiteral("--hex"), QStringLiteral("ud")}
        << QStringLiteral("choose one of");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--bogus"), QStringLiteral("ud")} << QStringLiteral("bogus");
    // Holds because runCli() leaves standard input a pipe.
    QTest::newRow("-i without a terminal")
        << QStringList{QStringLiteral("-i")}
        << QStringLiteral("--interactive needs a terminal, but standard input is not one");
    // Standard input is no terminal in this row and the next either, yet the message about the
    // wrong combination must appear.
    QTest::newRow("-i with keys") << QStringList{QStringLiteral("-i"), QStringLiteral("ud")}
                                  << QStringLiteral("--interactive takes no keys");
    QTest::newRow("-i with printed output")
        << QStringList{QStringLiteral("--interactive"), QStringLiteral("--html")}
        << QStringLiteral("do not combine with --interactive");
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    const Run run = runCli(args);
    QCOMPARE(run.exitCode, 2);
    // The message need only occur somewhere after the program's name, so a row can give just the
    // telling part, such as "bogus".
    QVERIFY2(run.err.startsWith(QStringLiteral("tarn57k-cli: ")) && run.err.contains(message),
             qPrintable(run.err));
    QCOMPARE(run.out, QByteArray());

    const Run help = runCli({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // Ties the help text to exit code 3, which failures() expects from a silent device.
    QVERIFY(help.out.contains("3    no reply from the device"));
}

void TestCli::nonAsciiConnectionString()
{
    // A serial device whose name is not ASCII: a link to the simulator's pseudo-terminal.
    SimProcess sim({QStringLiteral("--pty")});
    QVERIFY(sim.start());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QProcess encodes arguments with the locale's codec, so this name arrives intact only because
    // main() sets that codec to UTF-8.
    const QString name = dir.filePath(QString::fromUtf8("порт-ü€"));
    QVERIFY(QFile::link(sim.device(), name));

    // Built by hand, since the simulator's own connection string would name the pseudo-terminal
    // and not the link.
    const Run run = runCli({QStringLiteral("-c"), QStringLiteral("dev=%1;adr=127").arg(name),
                            QStringLiteral("--plain"), QStringLiteral("<>")});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    // No ">" comes first, so this opens another item than the one walksIntoSubMenuAndBack()
    // reaches.
    QVERIFY(run.out.startsWith(QString::fromUtf8("Давление").toUtf8()));
}

void TestCli::htmlOnATerminalShowsControlsAsQuestionMarks()
{
    // The literal is split before "C" because a hex escape takes every hex digit that follows:
    // "\x01C" would be the single character 0x1C.
    const QByteArray reply = screenReply("A\x1b]0;pwned\x1b\\B\x1b[2J\x7f\x01"
                                         "C");
    SimProcess sim({QStringLiteral("--reply-hex"), QString::fromLatin1(reply.toHex())});
    QVERIFY(sim.start());

    // The program's standard output is the serial side of a pseudo-terminal: a terminal.
    int master = -1;
    // The test keeps its own descriptor of the serial side open while the program runs, so the
    // terminal does not hang up before the output has been collected.
    int slave = -1;
    QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    const QString slaveName = QString::fromLocal8Bit(::ttyname(slave));
    QProcess cli;
    cli.setStandardOutputFile(slaveName);
    cli.start(QStringLiteral(TARN57K_CLI_PATH), {QStringLiteral("-c"), sim.connectionString(),
                                                 QStringLiteral("--html"), QStringLiteral("ud")});
    // Nothing reads the master side until the program has ended, so the page must fit in the
    // terminal's buffer; a longer one would block the program until the time-out.
    QVERIFY(cli.waitForFinished(20000));
    ::close(slave);
    QCOMPARE(cli.exitCode(), 0);
    QByteArray seen;
    char chunk[4096];
    pollfd readable{master, POLLIN, 0};
    while (::poll(&readable, 1, 500) > 0) {
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        // With the serial side closed everywhere, read() first gives what is buffered and then
        // fails, which ends the loop. The 500 ms in poll() bounds the wait otherwise.
        if (n <= 0)
            break;
        seen.append(chunk, int(n));
    }
    ::close(master);

    QString expected = screenToHtml(reply.constData(), reply.size());
    // screenToHtml() leaves ESC and DEL in the page; on a terminal the program must print a
    // question mark for each.
    expected.replace(QChar(0x1b), QLatin1Char('?')).replace(QChar(0x7f), QLatin1Char('?'));
    // The terminal's line discipline turns the line feed into CR LF.
    QCOMPARE(QString::fromUtf8(seen), expected + QStringLiteral("\r\n"));
    QVERIFY(!seen.contains('\x1b'));
}

void TestCli::versionAndPorts()
{
    const Run version = runCli({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QByteArray("tarn57k-cli " TARN57K_VERSION "\n"));

    // Whatever ports this machine has: one line each with six fields, or a note that there are
    // none.
    const Run ports = runCli({QStringLiteral("--list-ports")});
    QCOMPARE(ports.exitCode, 0);
    if (ports.out.isEmpty()) {
        QCOMPARE(ports.err, QStringLiteral("tarn57k-cli: no serial ports found\n"));
        return;
    }
    QCOMPARE(ports.err, QString());
    QVERIFY(ports.out.endsWith('\n'));
    // The final line feed is trimmed first, or split() would add an empty last line with one field
    // instead of six.
    const QList<QByteArray> lines = ports.out.trimmed().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        QCOMPARE(fields.size(), 6);
        // Either four lower-case hex digits or a lone "-": "04ab" passes, "4ab" and "04AB" do not.
        QVERIFY2(QRegularExpression(QStringLiteral("^([0-9a-f]{4}|-)$"))
                         .match(QString::fromLatin1(fields.at(4)))
                         .hasMatch() &&
                     QRegularExpression(QStringLiteral("^([0-9a-f]{4}|-)$"))
                         .match(QString::fromLatin1(fields.at(5)))
                         .hasMatch(),
                 line.constData());
        // Unlike fields 4 and 5, the first may not be the "-" placeholder.
        QVERIFY(!fields.at(0).isEmpty() && fields.at(0) != "-");
    }
}

int main(int argc, char *argv[])
{
    // The test hands non-ASCII arguments to the program as UTF-8, whatever the locale.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication app(argc, argv);
    TestCli test;
    // qExec() returns the number of failed tests, so the process exits with 0 only when none
    // failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cli.moc"
