/*
 * Runs the command-line program named by TARN57K_CLI_PATH as a process of its own and checks what
 * its user gets: standard output, error lines, exit code and, in some tests, the requests that
 * reached the device or the record file left behind. Many tests first start a simulated device,
 * hand its address to the program and compare the results once the program has ended. The shared
 * helpers give the program a fixed environment, so the machine's language and terminal colours
 * stay out of the results. Look-up failures come from a small name server inside the test process,
 * whose event loop must run while the program waits. Tests that need something the machine cannot
 * offer are skipped with a reason.
 */
#include "frames.h"
#include "loopback.h"
#include "programrun.h"
#include "recordreader.h"
#include "screenrenderer.h"
#include "simprocess.h"
#include "testsystem.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>

#ifndef TARN57K_CLI_PATH
#error "TARN57K_CLI_PATH must name tarn57k-cli"
#endif

namespace {

// The colour settings of the test's own terminal are left out; env adds VAR=value pairs.
QProcessEnvironment toolEnvironment(const QStringList &env = {})
{
    // Starts from the machine's environment and ends with the caller's pairs, an order that
    // matters: a pair such as LANG=ru_RU.UTF-8 has to replace the LANG=C set here. Set the other
    // way round, the Russian tests would read English.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("COLORTERM"));
    environment.remove(QStringLiteral("NO_COLOR"));
    // The tool speaks its user's language; the tests that read its English say so, whatever
    // language the machine running them has.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QLatin1String(name));
    // LANGUAGE, LC_ALL and LC_MESSAGES can each outrank LANG in choosing the language of messages,
    // so this value counts only because those three are gone by now.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    // Splits at the first "=" only, so a value may hold more of them. "LANG=" gives the name LANG
    // with an empty value: the variable is then set but empty, which is not the same as removed.
    for (const QString &pair : env)
        environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return environment;
}

// The common way to run the tool: args go to it as they stand, and env is laid over the fixed
// environment. Callers that need a longer or shorter limit, or a language, have to pass msecs
// before env.
ProgramRun runCli(const QStringList &args, int msecs = 20000, const QStringList &env = {})
{
    return runProgram(QStringLiteral(TARN57K_CLI_PATH), args, msecs, QByteArray(),
                      toolEnvironment(env));
}

// A name server on a loopback address of its own, for a tarn57k-cli run in a private mount
// namespace whose /etc/resolv.conf names only this server: no look-up leaves the machine. It
// answers every query "no such name", or never answers at all.
class NameServer
{
public:
    // NoSuchName gives the resolver a quick, definite refusal; Silent leaves it waiting, so that a
    // time-out has to end the look-up. Both count the queries they receive.
    enum Mode { NoSuchName, Silent };
    // 127.0.0.0/8 is all loopback, so an address of its own keeps port 53 clear of any local
    // resolver.
    static constexpr const char *Address = "127.53.57.1";

    // The lambda holds this, so the object must stay where it was built. The connection ends with
    // mSocket, a member, and so cannot outlive the server it calls.
    explicit NameServer(Mode mode) : mMode(mode)
    {
        QObject::connect(&mSocket, &QUdpSocket::readyRead, [this] { answer(); });
    }
    // Must succeed before runCli(), which mounts the two files written here. On failure it returns
    // false; why is filled in when the bind fails, but left as it was when a file cannot be
    // written.
    bool start(QString &why)
    {
        // The port has to be 53, since a nameserver line in resolv.conf holds an address and no
        // port. Binding a port this low normally takes extra rights on Linux, one reason the
        // caller asks noPrivateNameServer() first.
        if (!mSocket.bind(QHostAddress(QLatin1String(Address)), 53)) {
            why = QStringLiteral("cannot bind %1:53: %2").arg(Address, mSocket.errorString());
            return false;
        }
        const QString conf = mDir.filePath(QStringLiteral("resolv.conf"));
        // With "files dns" the look-up tries /etc/hosts and then goes straight to the name server,
        // whatever other sources the machine's own nsswitch.conf lists. Otherwise one of those
        // could answer before this server is asked.
        const QString nss = mDir.filePath(QStringLiteral("nsswitch.conf"));
        // Long resolver time-outs, so that only the tool's own time-out can end the look-up.
        return write(conf,
                     QByteArray("nameserver ") + Address + "\noptions timeout:30 attempts:1\n") &&
               write(nss, "hosts: files dns\n");
    }
    // Lets a test tell a look-up that failed here from one that failed before reaching this
    // server: both can end in an error, but only the first leaves the count above zero.
    int queries() const { return mQueries; }

    // Runs tarn57k-cli with args where this server is the only name server; waits up to msecs.
    ProgramRun runCli(const QStringList &args, int msecs)
    {
        // Both mounts must succeed before the tool starts, because each && stops the script at a
        // failure. $1 and $2 are the two files; after "shift 2" what remains in "$@" is the tool's
        // path and its arguments. exec puts the tool in the shell's place, so the exit code that
        // comes back is the tool's own.
        const QString script = QStringLiteral(
            "mount --bind \"$1\" /etc/resolv.conf && mount --bind \"$2\" /etc/nsswitch.conf && "
            "shift 2 && exec \"$@\"");
        // The event loop runs meanwhile, so that the server answers.
        return runProgram(QStringLiteral("unshare"),
                          QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                      QStringLiteral("private"), QStringLiteral("sh"),
                                      QStringLiteral("-c"), script, QStringLiteral("sh"),
                                      mDir.filePath(QStringLiteral("resolv.conf")),
                                      mDir.filePath(QStringLiteral("nsswitch.conf")),
                                      QStringLiteral(TARN57K_CLI_PATH)} +
                              args,
                          msecs, QByteArray(), toolEnvironment());
    }

private:
    static bool write(const QString &path, const QByteArray &text)
    {
        // Opening for writing empties an existing file. The byte count is compared as well, so a
        // write that takes only part of the text counts as a failure.
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }
    void answer()
    {
        // One readyRead can stand for several datagrams, for instance an A and an AAAA query sent
        // together, so the queue is emptied here. A datagram left unread could also hold back
        // later signals.
        while (mSocket.hasPendingDatagrams()) {
            QHostAddress sender;
            quint16 port = 0;
            // The buffer gets the exact size of the waiting datagram, because readDatagram() drops
            // whatever does not fit. The sender's address and port are kept, as the reply has to
            // go back there.
            QByteArray query(int(mSocket.pendingDatagramSize()), '\0');
            mSocket.readDatagram(query.data(), query.size(), &sender, &port);
            // Counted before the mode is looked at, so that a silent server still shows that the
            // query arrived. The size check after it keeps out anything shorter than the 12-byte
            // DNS header, whose bytes are indexed below.
            ++mQueries;
            if (mMode == Silent || query.size() < 12)
                continue;
            // The query back as a response: QR set, recursion available, RCODE 3 (no such name),
            // the question kept and no records.
            QByteArray reply = query;
            // Of the query's third byte only the lowest bit, recursion desired, is kept, and the
            // top bit marks a response: 0x01 becomes 0x81, 0x00 becomes 0x80. The ID in bytes 0
            // and 1 stays as it came, as the resolver uses it to match a reply to its query.
            reply[2] = char(0x80 | (query.at(2) & 0x01));
            // 0x83 is 0x80, recursion available, plus 3, the code for a name that does not exist.
            reply[3] = char(0x83);
            // Bytes 6 to 11 are the three 16-bit counts of answer, authority and additional
            // records. The question count in bytes 4 and 5 is left alone, since the question is
            // still in the reply.
            for (int i = 6; i < 12; ++i)
                reply[i] = 0;
            mSocket.writeDatagram(reply, sender, port);
        }
    }

    Mode mMode;
    QUdpSocket mSocket;
    QTemporaryDir mDir;
    int mQueries = 0;
};

// A Russian user: LANG as a terminal sets it (the locale need not be installed), LANGUAGE as a
// desktop does.
const QStringList Russian{QStringLiteral("LANG=ru_RU.UTF-8"), QStringLiteral("LANGUAGE=ru")};

// A reply of length bytes, a screen of Latin letters whose CRC fails: the count in the verdict is
// the only word that changes with it.
QString damagedReplyHex(int length)
{
    // A screen reply is five bytes longer than its text, so 21 bytes take 16 letters. length has
    // to be at least 5, or the size given to QByteArray turns negative.
    QByteArray reply = screenReply(QByteArray(length - 5, 'A'));
    // The last byte belongs to the CRC. An exclusive or with a value that is not zero changes it
    // whatever it was, so the check fails at each length, while the length itself stays as asked.
    reply[length - 1] = char(reply.at(length - 1) ^ 0x5a);
    return QString::fromLatin1(reply.toHex());
}

// The exit codes --help lists, in its order.
QList<int> exitCodesIn(const QString &help)
{
    // Takes a line of two to four spaces, a number and two more spaces before the text: "  3  no
    // reply" gives 3, and "  130  text" gives 130. A wrapped line of prose that begins with a
    // number and a single space is passed over.
    static const QRegularExpression code(QStringLiteral("^ {2,4}(\\d+)  \\S"),
                                         QRegularExpression::MultilineOption);
    QList<int> codes;
    for (auto match = code.globalMatch(help); match.hasNext();)
        codes << match.next().captured(1).toInt();
    return codes;
}

} // namespace

// QtTest runs the private slots in the order they are declared and calls each one once for every
// row of the slot of the same name ending in _data. The class has no fields: each test builds its
// own simulator, server or temporary directory as a local object, so nothing is handed from one
// test to the next. A failed QCOMPARE or QVERIFY returns from the slot at once, and those locals
// are then cleaned up by their destructors.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void outputForms_data();
    void outputForms();
    void coloursFollowColorterm_data();
    void coloursFollowColorterm();
    void walksIntoSubMenuAndBack();
    void failures_data();
    void failures();
    void silenceWithoutAddress_data();
    void silenceWithoutAddress();
    void unreachable_data();
    void unreachable();
    void hostLookups_data();
    void hostLookups();
    void traceOnStandardError_data();
    void traceOnStandardError();
    void traceKeepsEveryCharacter();
    void recordFailureKeepsTheVerdict_data();
    void recordFailureKeepsTheVerdict();
    void recordFailureShowsEveryScreen();
    void stopRequestIsRecordedAsInterrupted_data();
    void stopRequestIsRecordedAsInterrupted();
    void refusedDefaultSaysWhereTheSimulatorIs();
    void usageErrors_data();
    void usageErrors();
    void nonAsciiConnectionString();
    void versionAndPorts();
    void verdictsInRussian_data();
    void verdictsInRussian();
    void refusedDefaultInRussian();
    void recordFailureInRussian();
    void usageErrorsInRussian_data();
    void usageErrorsInRussian();
    void helpInRussian();
    void englishWithoutACatalogue_data();
    void englishWithoutACatalogue();
};

void TestCli::outputForms_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("expected");

    // The text mixes what could go wrong in printing: colour codes, characters that HTML must
    // escape, "Меню" in Windows-1251 bytes, a terminal's clear-screen sequence and text behind
    // code 7 that must not show. outputForms() builds the same reply again, so the two literals
    // have to be changed together.
    const QByteArray reply = screenReply("\x01Menu\n\x05<A> & \xCC\xE5\xED\xFE\x1b[2J\n\x07hidden");
    const char *bytes = reply.constData();
    // The expected bytes come from the renderer itself, called in the test process. The rows thus
    // check that the program prints what the renderer gives, not that the renderer is right.
    QTest::newRow("plain when piped")
        << QString() << screenToText(bytes, reply.size(), false).toUtf8();
    QTest::newRow("--plain") << QStringLiteral("--plain")
                             << screenToText(bytes, reply.size(), false).toUtf8();
    // The palette is expected because toolEnvironment() has removed COLORTERM. The 24-bit form has
    // a test of its own, coloursFollowColorterm().
    QTest::newRow("--colour")
        << QStringLiteral("--colour")
        << screenToText(bytes, reply.size(), TerminalColours::Palette).toUtf8();
    QTest::newRow("--html is the window's page")
        << QStringLiteral("--html") << (screenToHtml(bytes, reply.size()) + "\n").toUtf8();
    QTest::newRow("--hex is the raw reply")
        << QStringLiteral("--hex") << reply.toHex(' ').toUpper() + "\n";
}

void TestCli::outputForms()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, expected);

    // Has to hold the same bytes as in outputForms_data(), where the expected outputs were worked
    // out from them.
    const QByteArray reply = screenReply("\x01Menu\n\x05<A> & \xCC\xE5\xED\xFE\x1b[2J\n\x07hidden");
    SimProcess sim({QStringLiteral("--reply-hex"), QString::fromLatin1(reply.toHex())});
    QVERIFY(sim.start());
    QStringList args{QStringLiteral("-c"), sim.connectionString()};
    if (!option.isEmpty())
        args << option;
    // The key goes last, after the output option if there is one. An empty option means that none
    // is passed at all, which tests the form chosen for a pipe.
    const ProgramRun run = runCli(args << QStringLiteral("ud"));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, expected);
    // For the text and HTML rows this catches the hidden word even if the renderer itself began to
    // show it, in which case the comparison above would still hold.
    QVERIFY(!run.out.contains("hidden"));
}

void TestCli::coloursFollowColorterm_data()
{
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QByteArray>("expected");

    // Codes 1 (blue on white) and 5 (dark olive on light grey), as the panel draws them: 24-bit,
    // or the 256-colour palette's nearest entries.
    const QByteArray direct("N\x1b[38;2;0;0;255;48;2;255;255;255mA"
                            "\x1b[38;2;79;79;0;48;2;239;239;239mE\x1b[0m\n"
                            "\x1b[38;2;79;79;0;48;2;239;239;239mF\x1b[0m\n");
    // In the palette's colour cube an entry is 16 + 36r + 6g + b, each from 0 to 5. Blue is 16 + 5
    // = 21 and white 16 + 215 = 231. Dark olive, 79/79/0, is nearest to level 1 (95) in red and
    // green, so 16 + 36 + 6 = 58. The light grey 239 is nearest to the last entry of the grey
    // ramp, 255, whose value is 238.
    const QByteArray palette("N\x1b[38;5;21;48;5;231mA\x1b[38;5;58;48;5;255mE\x1b[0m\n"
                             "\x1b[38;5;58;48;5;255mF\x1b[0m\n");
    QTest::newRow("COLORTERM=truecolor: 24-bit") << QStringList{"COLORTERM=truecolor"} << direct;
    QTest::newRow("COLORTERM=24bit: 24-bit") << QStringList{"COLORTERM=24bit"} << direct;
    QTest::newRow("COLORTERM=TrueColor: 24-bit, as the panel reads it")
        << QStringList{"COLORTERM=TrueColor"} << direct;
    QTest::newRow("no COLORTERM: the palette") << QStringList() << palette;
    QTest::newRow("COLORTERM=yes: the palette") << QStringList{"COLORTERM=yes"} << palette;
}

void TestCli::coloursFollowColorterm()
{
    QFETCH(QStringList, env);
    QFETCH(QByteArray, expected);

    // The literal is split because A and E are hexadecimal digits: "\x01A" would be read as one
    // longer escape and not as code 1 followed by a letter. N comes before any code and stays
    // uncoloured. F, on the second line, has no code of its own and shows that code 5 carries over
    // the line break.
    const QByteArray reply = screenReply("N\x01"
                                         "A\x05"
                                         "E\nF");
    SimProcess sim({QStringLiteral("--reply-hex"), QString::fromLatin1(reply.toHex())});
    QVERIFY(sim.start());
    const ProgramRun run = runCli({QStringLiteral("-c"), sim.connectionString(),
                                   QStringLiteral("--colour"), QStringLiteral("ud")},
                                  20000, env);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, expected);
}

void TestCli::walksIntoSubMenuAndBack()
{
    // Started without arguments, the simulator brings its own menu and keeps its place in it, so
    // each screen depends on the keys pressed before it.
    SimProcess sim;
    QVERIFY(sim.start());
    const ProgramRun run =
        runCli({QStringLiteral("--connection"), sim.connectionString(), QStringLiteral("--all"),
                QStringLiteral(">"), QStringLiteral("ud"), QStringLiteral("<>")});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);

    // With --all the screens are set apart by a blank line, so splitting at two line feeds gives
    // one entry a screen. The count is checked first, because the lines below index the list up to
    // 2.
    const QStringList screens = QString::fromUtf8(run.out).split(QStringLiteral("\n\n"));
    QCOMPARE(screens.size(), 3);
    // ">" moves the cursor in the main menu, "<>" opens the item, "<>" again goes back.
    QVERIFY2(screens[0].startsWith(QString::fromUtf8("Меню")), qPrintable(screens[0]));
    QVERIFY2(screens[1].startsWith(QString::fromUtf8("Температура")), qPrintable(screens[1]));
    QVERIFY2(screens[2].startsWith(QString::fromUtf8("Меню")), qPrintable(screens[2]));

    // The requests are read from the simulator's output, which may lag behind the tool, hence the
    // wait for three lines. In 7F 42 01 B1 78, 7F is address 127, 01 the key and the last two
    // bytes the CRC. "ud" and "<>" both send key 00, so they are two names for the same press.
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 3));
    QCOMPARE(sim.takeLines(), QStringList({QStringLiteral("request 7F 42 01 B1 78"),
                                           QStringLiteral("request 7F 42 00 70 B8"),
                                           QStringLiteral("request 7F 42 00 70 B8")}));
}

void TestCli::failures_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("exitCode");
    // %1 stands for the simulator's device, which is known only once the simulator runs;
    // failures() fills it in. Rows whose message names no device leave it out.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("items"); // after the simulator's connection string

    QTest::newRow("silent device") << QStringList{QStringLiteral("--silent")} << 3
                                   << QStringLiteral("no reply from %1 within 6.1 s") << QString();
    // The time in the message is a little longer than the time-out set: timeout=500 is reported as
    // 0.6 s. A change to either figure has to be made in the Russian rows and in
    // silenceWithoutAddress() too.
    QTest::newRow("silent device, a shorter time-out")
        << QStringList{QStringLiteral("--silent")} << 3
        << QStringLiteral("no reply from %1 within 0.6 s") << QStringLiteral(";timeout=500");
    QTest::newRow("corrupted CRC")
        << QStringList{QStringLiteral("--reply-hex"), QStringLiteral("616263574930")} << 4
        << QStringLiteral("reply of 6 bytes failed its CRC check") << QString();
    // Whether a byte arrived decides the exit code. Closed after 0 bytes it is no reply, code 3;
    // closed after 20 bytes, in the last row, it is a damaged reply, code 4.
    QTest::newRow("device closes before replying")
        << QStringList{QStringLiteral("--cut"), QStringLiteral("0")} << 3
        << QStringLiteral("%1 closed the connection before replying") << QString();
    // 20000 bytes are more than the 16383 the tool keeps. What is left has lost its end and with
    // it the CRC, so the message gives the cut as the cause and not just a failed check.
    QTest::newRow("reply longer than the buffer")
        << QStringList{QStringLiteral("--oversize"), QStringLiteral("20000")} << 4
        << QStringLiteral("reply longer than 16383 bytes: cut at the end of the buffer, so its "
                          "CRC check fails")
        << QString();
    QTest::newRow("device closes in the middle of its reply")
        << QStringList{QStringLiteral("--cut"), QStringLiteral("20"), QStringLiteral("--chunk"),
                       QStringLiteral("7")}
        << 4 << QStringLiteral("reply cut off after 20 bytes: %1 closed the connection")
        << QString();
}

void TestCli::failures()
{
    QFETCH(QStringList, simArgs);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, items);

    SimProcess sim(simArgs);
    QVERIFY(sim.start());
    const ProgramRun run =
        runCli({QStringLiteral("-c"), sim.connectionString() + items, QStringLiteral("--all"),
                QStringLiteral("ud"), QStringLiteral("ud")});
    QCOMPARE(run.exitCode, exitCode);
    // arg() on a string without a place marker prints a warning and changes nothing, so it is
    // called only where %1 is present.
    const QString expected =
        message.contains(QLatin1String("%1")) ? message.arg(sim.device()) : message;
    QCOMPARE(run.err, QStringLiteral("tarn57k-cli: ") + expected + "\n");
    QCOMPARE(run.out, QByteArray());
    // The first failure ends the sequence: the second key is never sent.
    QTest::qWait(200);
    // Read after a short wait, since a second request could still be on its way when the tool has
    // ended; counted at once, it could be missed and the test would pass wrongly.
    QCOMPARE(sim.takeLines().filter(QStringLiteral("request ")).size(), 1);
}

// A device that stays silent to address 0 may only have another address: said when the
// connection string named none, and only then.
void TestCli::silenceWithoutAddress_data()
{
    QTest::addColumn<QString>("items"); // after dev=
    QTest::addColumn<QString>("after"); // what follows the link's words

    QTest::newRow("no adr= given") << QStringLiteral(";timeout=500")
                                   << QStringLiteral(" (the connection string names no adr=, so "
                                                     "the request was for address 0)");
    QTest::newRow("adr=0 given") << QStringLiteral(";adr=0;timeout=500") << QString();
}

void TestCli::silenceWithoutAddress()
{
    QFETCH(QString, items);
    QFETCH(QString, after);

    // The connection string is put together from device() here, because connectionString() already
    // names the address 127 and so would get an answer.
    SimProcess sim; // address 127: a request for 0 is not for it
    QVERIFY(sim.start());
    const ProgramRun run =
        runCli({QStringLiteral("-c"), QStringLiteral("dev=") + sim.device() + items,
                QStringLiteral("ud")});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(
        run.err,
        QStringLiteral("tarn57k-cli: no reply from %1 within 0.6 s%2\n").arg(sim.device(), after));
    // Shows that the request did arrive and was dropped for its address. Without this the same
    // error line could come from a request that was never sent.
    QVERIFY(sim.waitForLines(QStringLiteral("ignored "), 1));
}

void TestCli::unreachable_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("message");

    // Nothing listens on the port closedPort() gives, so the connection is refused at once. The
    // rows after it come from a list made for the system the test runs on, as the ports that
    // cannot be opened and the reasons given differ between systems.
    const QString refused = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    QTest::newRow("connection refused") << QStringLiteral("dev=%1").arg(refused)
                                        << QStringLiteral("connection to %1 refused").arg(refused);
    for (const UnopenablePort &port : unopenablePorts())
        QTest::newRow(port.row)
            << QStringLiteral("dev=%1").arg(port.device)
            << QStringLiteral("cannot open %1: %2").arg(port.device, port.reason);
}

void TestCli::unreachable()
{
    QFETCH(QString, connection);
    QFETCH(QString, message);

    // Two keys are passed below but exactly one error line is expected, so the second key must not
    // be tried. The timer then tells an error reported at once from one that sat through the
    // minute: 30 s is half of it, which leaves a slow machine plenty of room.
    QElapsedTimer timer;
    timer.start();
    // A minute's time-out: what is known at once must not wait for it.
    const ProgramRun run =
        runCli({QStringLiteral("-c"), connection + QStringLiteral(";timeout=60000"),
                QStringLiteral("ud"), QStringLiteral("ud")});
    QCOMPARE(run.err, QStringLiteral("tarn57k-cli: %1\n").arg(message));
    QCOMPARE(run.exitCode, 5);
    QCOMPARE(run.out, QByteArray());
    // Reported when it is known, not after the time-out.
    QVERIFY2(timer.elapsed() < 30000,
             qPrintable(QStringLiteral("took %1 ms").arg(timer.elapsed())));
}

void TestCli::hostLookups_data()
{
    // The mode travels as an int, since a test column needs a type known to Qt's meta-type system
    // and the enum is not declared to it.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    // The name ends in .example, a domain reserved for such uses, so it belongs to no real host. A
    // definite answer must end the look-up well before the time-out, hence the limit of 3 s.
    QTest::newRow("name that does not exist")
        << int(NameServer::NoSuchName) << 5 << QStringLiteral("host panel.example not found") << 0
        << 3000;
    // The resolver would wait 30 s; the exchange's time-out ends it as it ends a silent device.
    QTest::newRow("name server that never answers")
        << int(NameServer::Silent) << 5
        << QStringLiteral("no answer looking up host panel.example within 6.1 s") << 5500 << 9000;
}

void TestCli::hostLookups()
{
    QFETCH(int, mode);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    // Checked before the server is built, as binding port 53 and mounting files would otherwise
    // fail on a machine that does not allow them and look like a fault in the tool.
    if (const char *why = noPrivateNameServer())
        QSKIP(why);
    // The server lives in this process and answers only while its event loop turns, which happens
    // inside runCli() as it waits for the tool.
    NameServer server(static_cast<NameServer::Mode>(mode));
    QString why;
    QVERIFY2(server.start(why), qPrintable(why));
    QElapsedTimer timer;
    timer.start();
    const ProgramRun run =
        server.runCli({QStringLiteral("-c"), QStringLiteral("dev=panel.example:10001;adr=127"),
                       QStringLiteral("ud")},
                      20000);
    const qint64 ms = timer.elapsed();
    QCOMPARE(run.err, QStringLiteral("tarn57k-cli: %1\n").arg(message));
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(server.queries() > 0, "the look-up never reached the test's name server");
    // For the silent server the window runs from 5.5 s to 9 s, around the 6.1 s in the message. An
    // end before it would mean that something else failed; an end near 30 s would mean that the
    // resolver's own time-out had decided.
    QVERIFY2(ms >= minMs && ms < maxMs, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
}

void TestCli::traceOnStandardError_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict");

    // "\x01Menu" is five bytes and the reply adds five more, so the verdict expected here speaks
    // of 10 bytes.
    const QByteArray good = screenReply("\x01Menu");
    QTest::newRow("accepted") << good << 0
                              << QStringLiteral("reply of %1 bytes accepted").arg(good.size());
    // 61 62 63 57 with 49 30 for a CRC: 0x3049 came, 0x08D7 belongs to the four bytes.
    QTest::newRow("CRC that does not hold")
        << QByteArray::fromHex("616263574930") << 4
        << QStringLiteral("reply of 6 bytes rejected: CRC 0x3049 received, 0x08D7 computed");
}

void TestCli::traceOnStandardError()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);

    SimProcess sim({QStringLiteral("--reply-hex"), QString::fromLatin1(reply.toHex())});
    QVERIFY(sim.start());
    const ProgramRun run =
        runCli({QStringLiteral("-c"), sim.connectionString(), QStringLiteral("--trace"),
                QStringLiteral("--hex"), QStringLiteral("ud")});
    QCOMPARE(run.exitCode, exitCode);
    // One line an event, each with its time: the request, the reply, the verdict.
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each event names its source, link or panel, and its time in milliseconds. A run that fails
    // also ends with the usual "tarn57k-cli: " line, which carries no time, so the loop leaves out
    // the last line when the exit code is not 0.
    const QRegularExpression event(QStringLiteral("^tarn57k\\.(link|panel): +\\d+ ms "));
    for (const QString &line : lines.mid(0, lines.size() - (exitCode ? 1 : 0)))
        QVERIFY2(event.match(line).hasMatch(), qPrintable(line));
    QVERIFY2(lines.filter(QStringLiteral("request 5 bytes: 7F 42 00 70 B8")).size() == 1,
             qPrintable(run.err));
    // Expects the whole reply in a single chunk line, its size and bytes together. The search
    // finds one such line only if the link took the reply in one piece.
    QVERIFY2(lines.filter(QStringLiteral("chunk %1 bytes: %2")
                              .arg(reply.size())
                              .arg(QString::fromLatin1(reply.toHex(' ').toUpper())))
                     .size() == 1,
             qPrintable(run.err));
    // The verdict is escaped so that its characters are matched as they stand, and the pattern is
    // anchored at both ends, so nothing may follow the verdict on its line.
    QVERIFY2(
        lines.filter(QRegularExpression(QStringLiteral("^tarn57k\\.panel: +\\d+ ms ") +
                                        QRegularExpression::escape(verdict) + QLatin1Char('$')))
                .size() == 1,
        qPrintable(run.err));
}

// The trace's lines are the tool's text as its other lines are: a port's name in Cyrillic comes
// out as UTF-8 into a pipe, in lines that end in "\n" alone.
void TestCli::traceKeepsEveryCharacter()
{
    // The port does not exist, so opening it fails with code 5 and its name appears twice: in the
    // trace and in the final error line. No simulator is needed.
    const QString port = absentSerialPortEndingIn(QString::fromUtf8("порт-Ё"));
    const ProgramRun run = runCli({QStringLiteral("-c"), QStringLiteral("dev=%1;adr=127").arg(port),
                                   QStringLiteral("--trace"), QStringLiteral("ud")});
    QCOMPARE(run.exitCode, 5);
    // [^\r]+$ lets no carriage return into the line, so a trace that ended its lines in "\r\n"
    // would not match. The reason after "failed: " is the system's own and is left open.
    const QRegularExpression opened(QStringLiteral("^tarn57k\\.link: +\\d+ ms open serial port ") +
                                    QRegularExpression::escape(port) +
                                    QStringLiteral(" failed: [^\r]+$"));
    QVERIFY2(run.errLines().filter(opened).size() == 1, qPrintable(run.err));
    QVERIFY2(
        run.errLines().constLast().startsWith(QStringLiteral("tarn57k-cli: cannot open ") + port),
        qPrintable(run.err));
}

void TestCli::usageErrors_data()
{
    // Each message is a fragment that usageErrors() looks for anywhere in the error text. Rows
    // that begin with "tarn57k-cli: " also pin the fragment to the start of the line.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    // Where the system has no panel, that is the reason given for whatever asks for it.
    const auto panel = [](const char *message) {
        return noTerminalPanel()
                   ? QStringLiteral("the front panel in the terminal is not available on ")
                   : QLatin1String(message);
    };

    QTest::newRow("unknown key") << QStringList{QStringLiteral("left")}
                                 << QStringLiteral("unknown key \"left\"");
    QTest::newRow("no key") << QStringList{} << QStringLiteral("no key given");
    QTest::newRow("two output forms")
        << QStringList{QStringLiteral("--html"), QStringLiteral("--hex"), QStringLiteral("ud")}
        << QStringLiteral("choose one of");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--bogus"), QStringLiteral("ud")}
        << QStringLiteral("tarn57k-cli: unknown option --bogus (see --help)");
    QTest::newRow("unknown short option")
        << QStringList{QStringLiteral("-x"), QStringLiteral("ud")}
        << QStringLiteral("tarn57k-cli: unknown option -x (see --help)");
    // --record is the last argument, so there is no value to take. The later row with an empty
    // file name is another case: there a value is given, but it holds nothing.
    QTest::newRow("option without its value")
        << QStringList{QStringLiteral("ud"), QStringLiteral("--record")}
        << QStringLiteral("tarn57k-cli: --record needs a value (see --help)");
    QTest::newRow("value for an option that takes none")
        << QStringList{QStringLiteral("--plain=yes"), QStringLiteral("ud")}
        << QStringLiteral("tarn57k-cli: --plain takes no value (see --help)");
    QTest::newRow("-i without a terminal")
        << QStringList{QStringLiteral("-i")}
        << panel("--interactive needs a terminal, but standard input is not one");
    QTest::newRow("-i with keys") << QStringList{QStringLiteral("-i"), QStringLiteral("ud")}
                                  << panel("--interactive takes no keys");
    QTest::newRow("baud that is not a number")
        << QStringList{QStringLiteral("-c"), QStringLiteral("dev=/dev/ttyUSB0;baud=abc;adr=1"),
                       QStringLiteral("ud")}
        << QStringLiteral("baud=abc is not a baud rate: use a positive whole number");
    QTest::newRow("baud of 0, which hangs a serial line up")
        << QStringList{QStringLiteral("-c"), QStringLiteral("baud=0"), QStringLiteral("ud")}
        << QStringLiteral("baud=0 is not a baud rate");
    QTest::newRow("adr with a letter l for a 1")
        << QStringList{QStringLiteral("-c"), QStringLiteral("dev=127.0.0.1:1;adr=l27"),
                       QStringLiteral("ud")}
        << QStringLiteral("adr=l27 is not a device address: use a whole number from 0 to 255");
    // 256 is the first number past the range, as an address is one byte. Neither this row nor the
    // one with baud=0 names a device, so a bad value has to be refused even when dev= is left out.
    QTest::newRow("adr beyond a byte")
        << QStringList{QStringLiteral("-c"), QStringLiteral("adr=256"), QStringLiteral("ud")}
        << QStringLiteral("adr=256 is not a device address");
    // Also fixes the order of the checks: with -i and no terminal two complaints are possible, and
    // the one about the connection string has to come first. The row with gap=0.005 does the same
    // for the gap.
    QTest::newRow("negative adr, even in the panel")
        << QStringList{QStringLiteral("-i"), QStringLiteral("-c"), QStringLiteral("adr=-1")}
        << QStringLiteral("adr=-1 is not a device address");
    QTest::newRow("gap of 0")
        << QStringList{QStringLiteral("-c"), QStringLiteral("dev=127.0.0.1:1;gap=0"),
                       QStringLiteral("ud")}
        << QStringLiteral("gap=0 is not a silence the link can wait for: use auto or a whole "
                          "number of milliseconds from 1 to 10000");
    QTest::newRow("gap in seconds, even in the panel")
        << QStringList{QStringLiteral("-i"), QStringLiteral("-c"), QStringLiteral("gap=0.005")}
        << QStringLiteral("gap=0.005 is not a silence the link can wait for");
    QTest::newRow("timeout with a unit")
        << QStringList{QStringLiteral("-c"), QStringLiteral("dev=127.0.0.1:1;timeout=2s"),
                       QStringLiteral("ud")}
        << QStringLiteral("timeout=2s is not a time-out the link can wait out: use a whole "
                          "number of milliseconds from 1 to 600000");
    // The limit itself, 600000 ms, is allowed; this is the first value above it.
    QTest::newRow("timeout above ten minutes")
        << QStringList{QStringLiteral("-c"), QStringLiteral("timeout=600001"), QStringLiteral("ud")}
        << QStringLiteral("timeout=600001 is not a time-out the link can wait out");
    // For the rows where only the connection string matters. The text is taken as Latin-1, so keep
    // it to ASCII.
    const auto connection = [](const char *text) {
        return QStringList{QStringLiteral("-c"), QLatin1String(text), QStringLiteral("ud")};
    };
    // Item names are matched with their case. A near miss gets a suggestion, while the next row,
    // with nothing close, gets the full list of items.
    QTest::newRow("key in capitals")
        << connection("Dev=x") << QStringLiteral("unknown item Dev=x: did you mean dev?");
    QTest::newRow("unknown key, nothing close")
        << connection("dev=x;colour=1")
        << QStringLiteral("unknown item colour=1: the items are dev, baud, adr, gap, timeout and "
                          "name");
    QTest::newRow("empty string") << connection("")
                                  << QStringLiteral("the connection string is empty");
    QTest::newRow("empty dev") << connection("dev=;adr=1")
                               << QStringLiteral("dev= names no device");
    QTest::newRow("item without =")
        << connection("dev=x;adr") << QStringLiteral("item \"adr\" has no \"=\"");
    QTest::newRow("port beyond 65535")
        << connection("dev=127.0.0.1:99999")
        << QStringLiteral("dev=127.0.0.1:99999: port 99999 is not a whole number from 1 to 65535");
    QTest::newRow("port 0") << connection("dev=127.0.0.1:0")
                            << QStringLiteral("port 0 is not a whole number from 1 to 65535");
    // Both halves are wrong here, an empty host and a port that is not a number, and the message
    // names the host, which comes first.
    QTest::newRow("port that is no number")
        << connection("dev=:abc") << QStringLiteral("dev=:abc: no host name");
    QTest::newRow("empty port") << connection("dev=127.0.0.1:")
                                << QStringLiteral("no port after the host");
    // A comma does not separate items, so the whole text is one dev= item. Its second "=" gives
    // the slip away, and the message points to that and not to a bad port.
    QTest::newRow("comma for a semicolon")
        << connection("dev=127.0.0.1:31001,adr=127")
        << QStringLiteral("dev=127.0.0.1:31001,adr=127 holds a second \"=\"");
    // A colon also divides host from port, so without brackets it is unclear where the address
    // ends. The message shows the same address written the way the tool accepts it.
    QTest::newRow("IPv6 address without brackets")
        << connection("dev=::1:10001")
        << QStringLiteral("an IPv6 address goes in brackets: [::1]:10001");
    QTest::newRow("two connection strings")
        << QStringList{QStringLiteral("-c"), QStringLiteral("dev=COM3"), QStringLiteral("-c"),
                       QStringLiteral("dev=COM4"), QStringLiteral("ud")}
        << QStringLiteral("--connection given 2 times: give it once");
    // The option is spelt once with a space and once with "=". Both spellings count towards the
    // same total of 2.
    QTest::newRow("two records") << QStringList{QStringLiteral("--record"),
                                                QStringLiteral("a.jsonl"),
                                                QStringLiteral("--record=b.jsonl"),
                                                QStringLiteral("ud")}
                                 << QStringLiteral("--record given 2 times: give it once");
    QTest::newRow("--list-ports with keys")
        << QStringList{QStringLiteral("--list-ports"), QStringLiteral("ud")}
        << QStringLiteral("--list-ports lists ports and presses nothing");
    QTest::newRow("--list-ports with -i")
        << QStringList{QStringLiteral("--list-ports"), QStringLiteral("-i")}
        << QStringLiteral("--list-ports lists ports and presses nothing");
    QTest::newRow("record file without a name")
        << QStringList{QStringLiteral("--record"), QString(), QStringLiteral("ud")}
        << QStringLiteral("--record needs a file name");
    QTest::newRow("-i with printed output")
        << QStringList{QStringLiteral("--interactive"), QStringLiteral("--html")}
        << panel("do not combine with --interactive");
}

void TestCli::recordFailureKeepsTheVerdict_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict"); // the exchange's own line, or nothing after a screen

    // Two things fail in this run, the device and the record. Code 3 belongs to the exchange and
    // wins; code 7 appears only where the exchange itself went well, as in the next row.
    QTest::newRow("silent device: its own verdict and code")
        << QStringList{QStringLiteral("--silent")} << 3
        << QStringLiteral("no reply from %1 within 0.6 s");
    QTest::newRow("a screen: the record's failure decides") << QStringList{} << 7 << QString();
}

// /dev/full takes the record open and refuses every line written to it.
void TestCli::recordFailureKeepsTheVerdict()
{
    QFETCH(QStringList, simArgs);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);

    if (const char *why = noFullDevice())
        QSKIP(why);
    SimProcess sim(simArgs);
    QVERIFY(sim.start());
    const ProgramRun run =
        runCli({QStringLiteral("-c"), sim.connectionString() + ";timeout=500",
                QStringLiteral("--record"), QStringLiteral("/dev/full"), QStringLiteral("ud")});
    QCOMPARE(run.exitCode, exitCode);
    // When the exchange failed too, its verdict has to come first and is taken off the list, so
    // that in both rows exactly one line remains: the one about the record.
    QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!verdict.isEmpty())
        QCOMPARE(lines.takeFirst(), QStringLiteral("tarn57k-cli: ") + verdict.arg(sim.device()));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("tarn57k-cli: cannot write")) &&
                 lines.first().contains(QStringLiteral("/dev/full")),
             qPrintable(run.err));
}

// A record that takes no line costs the record, not the screens: every key is pressed, every
// screen shown, and the failure said once.
void TestCli::recordFailureShowsEveryScreen()
{
    if (const char *why = noFullDevice())
        QSKIP(why);
    SimProcess sim;
    QVERIFY(sim.start());
    const ProgramRun run = runCli(
        {"-c", sim.connectionString(), "--record", "/dev/full", "--all", "--hex", "ud", ">", ">"});
    QCOMPARE(run.exitCode, 7);
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("tarn57k-cli: cannot write")) &&
                 run.err.contains(QStringLiteral("/dev/full")),
             qPrintable(run.err));
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 3));
    const QStringList requests = sim.takeLines().filter(QStringLiteral("request "));
    // The expected lines are built with keyRequest(), so their CRCs are worked out and not written
    // by hand. All three keys have to be there in order, which shows that the failing record did
    // not cut the sequence short.
    QCOMPARE(requests,
             (QStringList{QStringLiteral("request ") + keyRequest(127, UD).toHex(' ').toUpper(),
                          QStringLiteral("request ") + keyRequest(127, Up).toHex(' ').toUpper(),
                          QStringLiteral("request ") + keyRequest(127, Up).toHex(' ').toUpper()}));
    // One hex line a screen, each a reply of the device, with blank lines between them.
    const QList<QByteArray> screens = run.out.split('\n');
    QCOMPARE(screens.size(), 6);
    for (int i : {0, 2, 4})
        QVERIFY2(QByteArray::fromHex(screens.at(i)).startsWith("\x7f\x42"), run.out.constData());
}

void TestCli::stopRequestIsRecordedAsInterrupted_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    // The codes follow the shell's custom of 128 plus the signal's number: SIGINT is 2, which
    // gives 130, and SIGTERM is 15, which gives 143.
    QTest::newRow("SIGINT, as Ctrl-C sends") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

// A stop request while the device is awaited: the request did reach the device, so the exchange
// goes into the record, as interrupted, before the tool ends with the signal's code.
void TestCli::stopRequestIsRecordedAsInterrupted()
{
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    if (const char *why = noStopRequest())
        QSKIP(why);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.jsonl"));
    // The delay leaves time for the signal to arrive while the tool is still waiting for its
    // reply.
    SimProcess sim({QStringLiteral("--delay"), QStringLiteral("3000")});
    QVERIFY(sim.start());
    // Started directly and not through runCli(), because the test has to act while the tool runs
    // and needs its process ID. This run therefore does not get the fixed environment of the
    // others.
    TiedProcess cli;
    cli.start(QStringLiteral(TARN57K_CLI_PATH),
              {"-c", sim.connectionString() + ";name=bench", "--record", path, "up"});
    QVERIFY(cli.waitForStarted());
    // The signal must wait until the simulator has seen the request. Sent sooner, it could stop
    // the tool before there was any exchange to record.
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 1));
    QVERIFY(sendSignal(cli.processId(), signal));
    QVERIFY(cli.waitForFinished(20000));
    // NormalExit means that the tool ended by itself with a code of its choosing. Killed by the
    // signal, it would report a crash and have had no chance to write its record.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), exitCode);
    QCOMPARE(cli.readAllStandardError(), QByteArray());

    RecordReader reader;
    QString error;
    QVERIFY2(reader.readFile(path, &error), qPrintable(error));
    QVERIFY(reader.warnings().isEmpty());
    // One key, one line. The record still holds the request in full, with its CRC, and the name
    // from the connection string; the list of chunks is empty because no byte of a reply had come.
    QCOMPARE(reader.lines().size(), 1);
    const ExchangeRecord &record = reader.lines().first().record;
    QCOMPARE(record.name, QStringLiteral("bench"));
    QCOMPARE(record.command, int(Up));
    QCOMPARE(record.request.toHex(), keyRequest(127, Up).toHex());
    QCOMPARE(record.verdict, Verdict::Interrupted);
    QCOMPARE(record.outcome, LinkOutcome::Interrupted);
    QVERIFY(record.chunks.isEmpty());
}

// The default connection is the simulator's port on this machine, where nothing listens while the
// tool runs, whatever else runs on the test's machine.
void TestCli::refusedDefaultSaysWhereTheSimulatorIs()
{
    // The port is fixed at 10001, since the tool's default names it. The object has to live until
    // both runs below are done, because the commands it gives rely on it.
    const ClosedLoopbackPort closed(10001);
    if (const char *why = closed.unavailable())
        QSKIP(why);
    // command() returns a whole command line: the first entry is the program to start and the rest
    // are its arguments, which is why the list is taken apart below.
    const QStringList byDefault = closed.command(QStringLiteral(TARN57K_CLI_PATH), {"ud"});
    const ProgramRun run = runProgram(byDefault.constFirst(), byDefault.mid(1), 20000, QByteArray(),
                                      toolEnvironment());
    QCOMPARE(run.err, QStringLiteral("tarn57k-cli: connection to 127.0.0.1:10001 refused (is the "
                                     "simulator running? `scripts/run` starts it)\n"));
    QCOMPARE(run.exitCode, 5);

    // Named by hand, the same port gets no hint: the user chose it.
    const QStringList named = closed.command(QStringLiteral(TARN57K_CLI_PATH),
                                             {"-c", "dev=127.0.0.1:10001;adr=127", "ud"});
    const ProgramRun namedRun =
        runProgram(named.constFirst(), named.mid(1), 20000, QByteArray(), toolEnvironment());
    QCOMPARE(namedRun.err, QStringLiteral("tarn57k-cli: connection to 127.0.0.1:10001 refused\n"));
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    const ProgramRun run = runCli(args);
    // Code 2 is kept for wrong usage, and nothing may appear on standard output, so a script that
    // reads the output does not take a complaint for a screen.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(QStringLiteral("tarn57k-cli: ")) && run.err.contains(message),
             qPrintable(run.err));
    QCOMPARE(run.out, QByteArray());

    // Ties the help to the codes the other tests expect: 3 in failures() and 5 in unreachable().
    // If a code changes, its line in the help has to change with it.
    const ProgramRun help = runCli({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // The program as a user types it, not the path it was started by (on Windows C:\...\.exe).
    QVERIFY2(help.out.startsWith("Usage: tarn57k-cli [options] [key...]\n"),
             help.out.left(120).constData());
    QVERIFY(help.out.contains("3  no reply: nothing within the time-out"));
    QVERIFY(help.out.contains("5  the device could not be reached"));
}

void TestCli::nonAsciiConnectionString()
{
    // A serial device whose name is not ASCII: a link to the simulator's pseudo-terminal.
    SKIP_WITHOUT_PSEUDO_TERMINALS();
    // The simulator offers a pseudo-terminal here in place of a network port, so device() is a
    // path that a symbolic link can point to. The link supplies the Cyrillic, "ü" and "€" that the
    // tool has to carry through from its argument to the opened file.
    SimProcess sim({QStringLiteral("--pty")});
    QVERIFY(sim.start());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QString::fromUtf8("порт-ü€"));
    QVERIFY(QFile::link(sim.device(), name));

    const ProgramRun run = runCli({QStringLiteral("-c"), QStringLiteral("dev=%1;adr=127").arg(name),
                                   QStringLiteral("--plain"), QStringLiteral("<>")});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    // The first key opens the menu's first item, "Давление", so the Cyrillic of the reply is
    // checked together with that of the device name.
    QVERIFY(run.out.startsWith(QString::fromUtf8("Давление").toUtf8()));
}

void TestCli::versionAndPorts()
{
    const ProgramRun version = runCli({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The three parts are joined by the compiler, so TARN57K_VERSION has to be defined as a quoted
    // string.
    QCOMPARE(version.out, QByteArray("tarn57k-cli " TARN57K_VERSION "\n"));

    // Whatever ports this machine has: one line each with six fields, or a note that there are
    // none.
    const ProgramRun ports = runCli({QStringLiteral("--list-ports")});
    QCOMPARE(ports.exitCode, 0);
    // A machine without serial ports is no error: the exit code stays 0, standard output is empty
    // and the note goes to standard error.
    if (ports.out.isEmpty()) {
        QCOMPARE(ports.err, QStringLiteral("tarn57k-cli: no serial ports found\n"));
        return;
    }
    QCOMPARE(ports.err, QString());
    QVERIFY(ports.out.endsWith('\n'));
    // The closing line feed is trimmed first, or the split would add an empty last entry that
    // fails the count of six fields.
    const QList<QByteArray> lines = ports.out.trimmed().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        QCOMPARE(fields.size(), 6);
        // The last two fields are either exactly four hexadecimal digits in lower case or a "-"
        // for a port without them. Only the first field may be neither empty nor "-", as a port
        // has to have a name to be of use.
        QVERIFY2(QRegularExpression(QStringLiteral("^([0-9a-f]{4}|-)$"))
                         .match(QString::fromLatin1(fields.at(4)))
                         .hasMatch() &&
                     QRegularExpression(QStringLiteral("^([0-9a-f]{4}|-)$"))
                         .match(QString::fromLatin1(fields.at(5)))
                         .hasMatch(),
                 line.constData());
        QVERIFY(!fields.at(0).isEmpty() && fields.at(0) != "-");
    }
}

// Each verdict in the user's language, with the counts in their Russian forms and the decimal
// comma; the exit codes are the same in every language.
void TestCli::verdictsInRussian_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("items"); // after the simulator's connection string
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("silent device, a decimal comma")
        << QStringList{QStringLiteral("--silent")} << QStringLiteral(";timeout=500") << 3
        << QStringLiteral("нет ответа от %1 в течение 0,6 с");
    // The three lengths stand for the three Russian plural forms: 21 goes with the singular
    // "байт", 22 with "байта", and 25 with the form used from 5 on, again "байт". The row with 22
    // is the one that shows whether the forms are told apart at all.
    QTest::newRow("damaged reply of 21 bytes")
        << QStringList{QStringLiteral("--reply-hex"), damagedReplyHex(21)} << QString() << 4
        << QStringLiteral("ответ длиной 21 байт не прошёл проверку CRC");
    QTest::newRow("damaged reply of 22 bytes")
        << QStringList{QStringLiteral("--reply-hex"), damagedReplyHex(22)} << QString() << 4
        << QStringLiteral("ответ длиной 22 байта не прошёл проверку CRC");
    QTest::newRow("damaged reply of 25 bytes")
        << QStringList{QStringLiteral("--reply-hex"), damagedReplyHex(25)} << QString() << 4
        << QStringLiteral("ответ длиной 25 байт не прошёл проверку CRC");
    QTest::newRow("device closes before replying")
        << QStringList{QStringLiteral("--cut"), QStringLiteral("0")} << QString() << 3
        << QStringLiteral("%1 закрыл соединение, не ответив");
    QTest::newRow("device closes in the middle of its reply")
        << QStringList{QStringLiteral("--cut"), QStringLiteral("20"), QStringLiteral("--chunk"),
                       QStringLiteral("7")}
        << QString() << 4 << QStringLiteral("ответ длиной 20 байт оборван: %1 закрыл соединение");
}

void TestCli::verdictsInRussian()
{
    if (const char *why = noLanguageFromEnvironment())
        QSKIP(why);
    QFETCH(QStringList, simArgs);
    QFETCH(QString, items);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    SimProcess sim(simArgs);
    QVERIFY(sim.start());
    // The pairs in Russian are laid over the LANG=C of toolEnvironment(), and the limit is written
    // out only because env comes after it.
    const ProgramRun run =
        runCli({QStringLiteral("-c"), sim.connectionString() + items, QStringLiteral("ud")}, 20000,
               Russian);
    const QString expected =
        message.contains(QLatin1String("%1")) ? message.arg(sim.device()) : message;
    QCOMPARE(run.err, QStringLiteral("tarn57k-cli: %1\n").arg(expected));
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, QByteArray());
}

// The hint on where the simulator comes from is part of the sentence in Russian too.
void TestCli::refusedDefaultInRussian()
{
    if (const char *why = noLanguageFromEnvironment())
        QSKIP(why);
    const ClosedLoopbackPort closed(10001);
    if (const char *why = closed.unavailable())
        QSKIP(why);
    // Here env sets the language within the command and then starts the tool, so runProgram() can
    // be given the plain environment, in which LANG is still C.
    const QStringList byDefault =
        closed.command(QStringLiteral("env"), Russian + QStringList{TARN57K_CLI_PATH, "ud"});
    const ProgramRun run = runProgram(byDefault.constFirst(), byDefault.mid(1), 20000, QByteArray(),
                                      toolEnvironment());
    QCOMPARE(run.err, QStringLiteral("tarn57k-cli: в соединении с 127.0.0.1:10001 отказано "
                                     "(запущен ли имитатор? Его запускает `scripts/run`)\n"));
    QCOMPARE(run.exitCode, 5);
}

// A record that cannot take its line is said in Russian, after the screen it came with; the
// system's own reason is left as the system gave it.
void TestCli::recordFailureInRussian()
{
    if (const char *why = noLanguageFromEnvironment())
        QSKIP(why);
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QFAIL("/dev/full is missing: the test needs a file that takes no line");
    // The text holds no colour code and only Latin letters, so the expected output is the word
    // itself and a line feed.
    SimProcess sim(
        {QStringLiteral("--reply-hex"), QString::fromLatin1(screenReply("Pressure").toHex())});
    QVERIFY(sim.start());
    const ProgramRun run =
        runCli({QStringLiteral("-c"), sim.connectionString(), QStringLiteral("--record"),
                QStringLiteral("/dev/full"), QStringLiteral("ud")},
               20000, Russian);
    // The system's reason follows the colon and may be in another language, so only the start is
    // compared. Exactly one line feed means that the failure is reported in a single line.
    QVERIFY2(run.err.startsWith(
                 QStringLiteral("tarn57k-cli: не удаётся записать журнал обмена /dev/full: ")) &&
                 run.err.count(QLatin1Char('\n')) == 1,
             qPrintable(run.err));
    QCOMPARE(run.exitCode, 7);
    QCOMPARE(run.out, QByteArray("Pressure\n"));
}

void TestCli::usageErrorsInRussian_data()
{
    // The message is compared with the start of the line, right after the program's name, so
    // unlike in usageErrors_data() a row cannot give a fragment from the middle.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown key") << QStringList{QStringLiteral("left")}
                                 << QStringLiteral("неизвестная клавиша «left»: используйте dw");
    QTest::newRow("no key") << QStringList{}
                            << QStringLiteral("не задано ни одной клавиши (см. --help)");
    QTest::newRow("two output forms")
        << QStringList{QStringLiteral("--html"), QStringLiteral("--hex"), QStringLiteral("ud")}
        << QStringLiteral("выберите что-то одно: --plain, --colour, --html или --hex");
    QTest::newRow("-c twice: 2 раза")
        << QStringList{QStringLiteral("-c"), QStringLiteral("adr=1"), QStringLiteral("-c"),
                       QStringLiteral("adr=2"), QStringLiteral("ud")}
        << QStringLiteral("--connection указан 2 раза: укажите его один раз");
    // The brackets matter: inside them << adds to the list of arguments. Without them each
    // --record would go to the test row as a column of its own. Five uses take the plural "раз",
    // where two take "раза".
    QTest::newRow("--record five times: 5 раз")
        << (QStringList{QStringLiteral("ud")}
            << QStringLiteral("--record=a") << QStringLiteral("--record=b")
            << QStringLiteral("--record=c") << QStringLiteral("--record=d")
            << QStringLiteral("--record=e"))
        << QStringLiteral("--record указан 5 раз: укажите его один раз");
    QTest::newRow("--list-ports with a key")
        << QStringList{QStringLiteral("--list-ports"), QStringLiteral("ud")}
        << QStringLiteral("--list-ports только перечисляет порты и ничего не нажимает: укажите "
                          "его без клавиш и без -i");
    // These rows are left out where there is no panel, while usageErrors_data() keeps its rows
    // there and expects another message.
    if (!noTerminalPanel()) {
        QTest::newRow("-i without a terminal")
            << QStringList{QStringLiteral("-i")}
            << QStringLiteral("для --interactive нужен терминал, а стандартный ввод не является "
                              "терминалом");
        QTest::newRow("-i with keys")
            << QStringList{QStringLiteral("-i"), QStringLiteral("ud")}
            << QStringLiteral("--interactive не принимает клавиш: нажимайте их в панели");
    }
    QTest::newRow("adr beyond a byte")
        << QStringList{QStringLiteral("-c"), QStringLiteral("adr=256"), QStringLiteral("ud")}
        << QStringLiteral("adr=256 — не адрес устройства: укажите целое число от 0 до 255");
}

// Refused in Russian, each as one line after the program's name, with the exit code of every
// language.
void TestCli::usageErrorsInRussian()
{
    if (const char *why = noLanguageFromEnvironment())
        QSKIP(why);
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    const ProgramRun run = runCli(args, 20000, Russian);
    // One line feed in all, and that at the very end, means exactly one complete line.
    QVERIFY2(run.err.startsWith(QStringLiteral("tarn57k-cli: ") + message) &&
                 run.err.count(QLatin1Char('\n')) == 1 && run.err.endsWith(QLatin1Char('\n')),
             qPrintable(run.err));
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
}

// --help in Russian: the same exit codes as in English, the panel's keys by their own names, and
// no line wider than a terminal's 80 columns (the Cyrillic counted as one column each).
void TestCli::helpInRussian()
{
    if (const char *why = noLanguageFromEnvironment())
        QSKIP(why);
    const ProgramRun russian = runCli({QStringLiteral("--help")}, 20000, Russian);
    const ProgramRun english = runCli({QStringLiteral("--help")}, 20000, {"LANG=C"});
    QCOMPARE(russian.exitCode, 0);
    QCOMPARE(russian.err, QString());
    // Decoded before anything is measured: a Cyrillic letter is two bytes in UTF-8 but one QChar,
    // so counting bytes would make the lines below look up to twice as long as they are.
    const QString help = QString::fromUtf8(russian.out);
    QVERIFY2(help.contains(QStringLiteral("Нажимает клавиши устройства по порядку")),
             russian.out.constData());
    QVERIFY(help.contains(QStringLiteral("Коды завершения:\n")));
    QVERIFY(help.contains(QStringLiteral("  dw, up, ud, <, > или <>\n")));
    // Compares the codes in their order, not just as a set.
    QCOMPARE(exitCodesIn(help), exitCodesIn(QString::fromUtf8(english.out)));
    // Guards the comparison above: if the layout of the help changed and the pattern matched
    // nothing, two empty lists would still be equal.
    QVERIFY(exitCodesIn(help).size() >= 6);
    if (!noTerminalPanel()) {
        QVERIFY(help.contains(QStringLiteral("  Left, < или h    нажать «<»\n")));
        QVERIFY(help.contains(QStringLiteral("  q или Esc        выход\n")));
    }
    for (const QString &line : help.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(line));
}

// Where no catalogue of ours matches, the tool speaks English without a word about it, byte for
// byte as under C: its verdicts, its refusals and its help.
void TestCli::englishWithoutACatalogue_data()
{
    QTest::addColumn<QStringList>("env");

    QTest::newRow("LANG=C") << QStringList{"LANG=C"};
    // The variable is present but empty, which is not the same case as a name that has no
    // catalogue.
    QTest::newRow("no language at all") << QStringList{"LANG="};
    QTest::newRow("German, not shipped") << QStringList{"LANG=de_DE.UTF-8"};
    // LANGUAGE lists languages in order of preference, split by colons. German is asked for first,
    // and the tool has to end up with English.
    QTest::newRow("German first, then English")
        << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=de:en"};
}

void TestCli::englishWithoutACatalogue()
{
    QFETCH(QStringList, env);

    // The reply of 22 bytes is the one that takes a special plural form in Russian, so the same
    // input is seen here with its English wording.
    SimProcess sim({QStringLiteral("--reply-hex"), damagedReplyHex(22)});
    QVERIFY(sim.start());
    const ProgramRun damaged =
        runCli({QStringLiteral("-c"), sim.connectionString(), QStringLiteral("ud")}, 20000, env);
    QCOMPARE(damaged.err, QStringLiteral("tarn57k-cli: reply of 22 bytes failed its CRC check\n"));
    QCOMPARE(damaged.exitCode, 4);

    const ProgramRun twice =
        runCli({QStringLiteral("-c"), QStringLiteral("adr=1"), QStringLiteral("-c"),
                QStringLiteral("adr=2"), QStringLiteral("ud")},
               20000, env);
    QCOMPARE(twice.err, QStringLiteral("tarn57k-cli: --connection given 2 times: give it once\n"));
    QCOMPARE(twice.exitCode, 2);

    const ProgramRun help = runCli({QStringLiteral("--help")}, 20000, env);
    // The reference is made by the same program under LANG=C, so the help can be reworded without
    // touching this test. In the first row both runs have the same environment and simply have to
    // agree.
    const ProgramRun helpInC = runCli({QStringLiteral("--help")}, 20000, {"LANG=C"});
    QCOMPARE(help.err, QString());
    QCOMPARE(help.exitCode, 0);
    QCOMPARE(help.out, helpInC.out);
}

int main(int argc, char *argv[])
{
    // The test hands non-ASCII arguments to the program as UTF-8, whatever the locale.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // No windows are needed, but the simulator, the sockets and the processes rely on an event
    // loop, so the application object has to exist before any test runs.
    QCoreApplication app(argc, argv);
    TestCli test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cli.moc"
