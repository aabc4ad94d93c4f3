// tarn57k-sim as the tool meets it: a separate process, reached over TCP on the loopback, answering
// key requests built by the tool's own frame code. Its pseudo-terminal is tried by tst_simpty,
// where the system has them.

#include "frames.h"
#include "programrun.h"
#include "simprocess.h"
#include "testsystem.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <algorithm>
#include <csignal>

namespace {

// A request for the device's address and key with its own CRC, whatever the other bytes say.
QByteArray frame(unsigned char address, unsigned char function, unsigned char key)
{
    // keyRequest takes a KeyCommand, so it cannot make function code 0x43 or key code 0x03. These
    // bytes are put together by hand for that, with a CRC that holds, so that a refusal can only
    // come from the function or the key and not from a damaged frame.
    QByteArray bytes;
    bytes += char(address);
    bytes += char(function);
    bytes += char(key);
    quint16 crc;
    crc16(crc, bytes.constData(), 3);
    // The low byte of the CRC goes first: 0x78B1 is sent as B1 78, the order seen at the end of
    // the request 7F 42 01 B1 78.
    bytes += char(crc & 0xFF);
    bytes += char(crc >> 8);
    return bytes;
}

// Serves as a check and as the end of the reading loops: while a reply is still partial, or
// nothing has come yet, it does not hold and the loop reads on. The CRC that checkReply hands back
// is not looked at.
bool crcHolds(const QByteArray &reply)
{
    quint16 crc;
    return checkReply(crc, reply.constData(), reply.size());
}

// Drops three bytes in front of the screen and the two CRC bytes behind it, five in all, which is
// why --codes 16378 makes a reply of 16383 bytes. It needs a whole reply of at least five bytes; a
// cut one has lost its CRC, and the last two bytes of its screen would go instead.
QByteArray body(const QByteArray &reply)
{
    return reply.mid(3, reply.size() - 5);
}

// Replies are compared as raw bytes, so the expected text, typed here in UTF-8, has to be turned
// into the device's code page first. There each Cyrillic letter is one byte: "Дав" is 3 bytes, not
// the 6 it takes in UTF-8.
QByteArray cp1251(const char *utf8)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(QString::fromUtf8(utf8));
}

// The menu line of the selected item: the device marks it with ">" in green on grey.
QByteArray selected(const char *utf8)
{
    return QByteArray("\x04>") + cp1251(utf8);
}

// What exchange() learns from one request. The initial values are also the result when no
// connection was made.
struct Reply
{
    QByteArray bytes;
    // It stays at -1 while no byte has come, so a missing reply cannot be taken for one that came
    // at once, at 0 ms.
    qint64 firstByteMs = -1; // after the request was written
    qint64 spreadMs = 0;     // from the first byte to the last
    bool closedByDevice = false;
};

// One exchange on a fresh connection, as the tool makes it; the reply ends after quietMs of
// silence, far longer than the tool waits, so that a slow machine does not cut it short.
Reply exchange(const QString &device, const QByteArray &request, int quietMs = 400,
               bool untilValid = false)
{
    // With untilValid the reading stops as soon as the CRC holds, which keeps ordinary presses
    // quick. Without it the reading goes on after a valid reply, so bytes too many, late pieces
    // and a close by the device are seen as well.
    Reply reply;
    const int colon = device.lastIndexOf(QLatin1Char(':'));
    QTcpSocket socket;
    socket.connectToHost(device.left(colon), quint16(device.mid(colon + 1).toUInt()));
    // A failed connection gives an empty reply, the same as silence. The tests that expect silence
    // therefore also wait for the simulator's log line about the request, which cannot come if it
    // was never reached.
    if (!socket.waitForConnected(5000)) {
        qWarning("cannot connect to %s", qPrintable(device));
        return reply;
    }
    // The write only queues the request; the first waitForReadyRead sends it. The clock is started
    // in between, so a --delay of the device is measured in full.
    socket.write(request);
    QElapsedTimer clock;
    clock.start();
    qint64 lastByteMs = 0;
    // The first byte may take 5 seconds, and after that each gap may last quietMs. quietMs must be
    // longer than the longest pause between pieces a test asks for, or the reply is taken as
    // finished halfway. The wait also ends early when the device closes the connection.
    while (!(untilValid && crcHolds(reply.bytes)) &&
           socket.waitForReadyRead(reply.bytes.isEmpty() ? 5000 : quietMs)) {
        const QByteArray piece = socket.readAll();
        // A wake-up without data must not set a time, or the first byte would be dated too early.
        if (piece.isEmpty())
            continue;
        // Each piece moves the time of the last byte on. Pieces read at 3, 153 and 303 ms give a
        // first byte at 3 and a spread of 300.
        lastByteMs = clock.elapsed();
        if (reply.firstByteMs < 0)
            reply.firstByteMs = lastByteMs;
        reply.bytes += piece;
    }
    // Bytes still buffered when the loop ends, for instance those that came along with the close,
    // belong to the reply too. They no longer change the times.
    reply.bytes += socket.readAll();
    reply.spreadMs = reply.firstByteMs < 0 ? 0 : lastByteMs - reply.firstByteMs;
    // Nothing on this side has closed the socket by now, so an unconnected state means that the
    // other end hung up. It has to be read before the socket is destroyed on return.
    reply.closedByDevice = socket.state() == QAbstractSocket::UnconnectedState;
    return reply;
}

// One key press on a connection of its own. The address must be the one the simulator was started
// with: a request for another is ignored, and the press then comes back empty after the 5 seconds
// exchange() allows for a first byte.
QByteArray press(SimProcess &sim, KeyCommand command, int address = 127)
{
    return exchange(sim.device(), keyRequest(address, command), 400, true).bytes;
}

// For command lines that should end by themselves, such as --help and those that are refused. The
// 10 seconds bound the run in case the simulator starts serving instead.
ProgramRun runToEnd(const QStringList &args)
{
    return runProgram(QStringLiteral(TARN57K_SIM_PATH), args, 10000);
}

// One line of a record as tarn57k-cli --record writes it: key ">" of device "d" and how it ended.
// A file of the test's own with the contents given: a record to replay.
bool writeFile(const QString &path, const QByteArray &contents)
{
    // Leaving the function destroys the QFile, which flushes and closes it, so the simulator can
    // read the whole record afterwards. Empty contents pass as well: 0 bytes written equal a size
    // of 0, and the file exists and is empty.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The record is always that of ">" at address 127, as its request 7f4201b178 says; only the ending
// and the reply vary. outcome and verdict go into the JSON without escaping, so they must be plain
// words. The line brings its own newline, so several can be joined with +.
QByteArray recordLine(const char *outcome, const char *verdict, const QByteArray &reply = {})
{
    // Without a reply the list of chunks is empty, the record of an exchange in which the device
    // sent nothing. With one, the whole reply is a single chunk that came after 5 ms.
    const QByteArray chunks = reply.isEmpty()
                                  ? QByteArray("[]")
                                  : QByteArray("[{\"hex\":\"") + reply.toHex() + "\",\"ms\":5}]";
    return QByteArray("{\"adr\":127,\"chunks\":") + chunks +
           ",\"dev\":\"127.0.0.1:10001\",\"key\":\"up\",\"label\":\">\",\"ms\":9,"
           "\"name\":\"d\",\"outcome\":\"" +
           outcome +
           "\",\"req\":\"7f4201b178\",\"t\":\"2026-12-16T08:10:57.147Z\",\"text\":\"x\","
           "\"v\":1,\"verdict\":\"" +
           verdict + "\"}\n";
}

// The environment of a user who chose lang (LANG) and, if given, language (LANGUAGE), with no other
// locale variable of the machine the tests run on to choose for them.
QProcessEnvironment languageEnvironment(const QString &lang, const QString &language = QString())
{
    // The rest of the machine's environment is kept, since the program may need it to start at
    // all, for example to find its libraries.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LC_MESSAGES outrank LANG, and LANGUAGE can outrank them for messages. One left
    // over from the machine would decide the language in place of the value under test.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), lang);
    // Without a language given the variable stays unset, so that LANG alone has to be enough.
    if (!language.isEmpty())
        environment.insert(QStringLiteral("LANGUAGE"), language);
    return environment;
}

// Built once, before main() runs, from the environment the test program itself was started with,
// and only read after that.
const QProcessEnvironment russian =
    languageEnvironment(QStringLiteral("ru_RU.UTF-8"), QStringLiteral("ru"));

// runToEnd() for the tests that choose the user's language.
ProgramRun runIn(const QProcessEnvironment &environment, const QStringList &args)
{
    return runProgram(QStringLiteral(TARN57K_SIM_PATH), args, 10000, QByteArray(), environment);
}

// One Cyrillic letter is enough. Digits, quotes and punctuation are common to many scripts and do
// not count, and an empty text has none.
bool hasCyrillic(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

// The options --help lists, as typed: each at the start of its line, indented by two spaces (the
// exit codes go on at seven).
QStringList optionNames(const QString &help)
{
    QStringList names;
    // The line must go from its two spaces straight to a dash, so deeper indented text and options
    // named in the middle of a sentence are passed over. A line that starts "  -x, --name" gives
    // "--name": the short form is skipped and only the long one is captured. MultilineOption lets
    // ^ match at each line, not just at the start of the text.
    static const QRegularExpression option(QStringLiteral("^  (?:-\\w, )?(--[a-z][a-z0-9-]*)"),
                                           QRegularExpression::MultilineOption);
    auto it = option.globalMatch(help);
    while (it.hasNext())
        names << it.next().captured(1);
    // The names keep the order of the help, so comparing two of these lists compares the order
    // too.
    return names;
}
} // namespace

// QTest::addColumn and QFETCH store values by their Qt meta type, which these two types do not
// have of themselves. The macro must stand outside any namespace, hence its place after the
// anonymous one and ahead of the first use.
Q_DECLARE_METATYPE(QList<KeyCommand>)
Q_DECLARE_METATYPE(QProcessEnvironment)

class tst_Simulator : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared, and a test with a slot of the
    // same name ending in _data once for each row of it. Every test starts a simulator of its own,
    // so none depends on where another left the menu.
    void keysMoveThroughTheMenu_data();
    void keysMoveThroughTheMenu();
    void liveValueChangesWithEveryPress();
    void concurrentConnectionsShareTheMenu();
    void requestLogAndAddress_data();
    void requestLogAndAddress();
    void ignoredRequests_data();
    void ignoredRequests();
    void requestSplitOverTwoWrites();
    void faults_data();
    void faults();
    void replyHexIsSentAsItIs_data();
    void replyHexIsSentAsItIs();
    void silentLogsButNeverAnswers();
    void traceShowsWhatCrossedTheLine();
    void ptyIsRefusedWithoutPseudoTerminals_data();
    void ptyIsRefusedWithoutPseudoTerminals();
    void listensOnIPv6();
    void helpExitsZero();
    void badCommandLines_data();
    void badCommandLines();
    void listenRefusalSaysWhy_data();
    void listenRefusalSaysWhy();
    void contradictoryFaultsAreRefused_data();
    void contradictoryFaultsAreRefused();
    void replayOfNothingIsRefused_data();
    void replayOfNothingIsRefused();
    void replayOfNoFileIsRefusedInOneLine_data();
    void replayOfNoFileIsRefusedInOneLine();
    void replayCountsInTheSingular();
    void portInUse();
    void stopsCleanlyOnSignals_data();
    void stopsCleanlyOnSignals();
    void helpInTheUsersLanguage_data();
    void helpInTheUsersLanguage();
    void refusalsInTheUsersLanguage_data();
    void refusalsInTheUsersLanguage();
    void skippedLinesCountedInRussian_data();
    void skippedLinesCountedInRussian();
    void linesForScriptsStayEnglishInRussian();
};

// The rows rely on the order of the menu: Давление comes first and is selected at the start,
// Температура second, Часы third, Настройки last. Up is the key labelled ">" and goes on to the
// next item; Dw is "<" and goes back. The absent bytes show that the former selection or screen
// has really gone, not just that the new one is there.
void tst_Simulator::keysMoveThroughTheMenu_data()
{
    QTest::addColumn<QList<KeyCommand>>("keys");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("absent");

    QTest::newRow("> selects the next item")
        << QList<KeyCommand>{Up} << selected("Температура") << selected("Давление");
    QTest::newRow("> then < comes back")
        << QList<KeyCommand>{Up, Dw} << selected("Давление") << selected("Температура");
    QTest::newRow("< on the first item wraps to the last")
        << QList<KeyCommand>{Dw} << selected("Настройки") << selected("Давление");
    // An opened item shows its name as the first line of the screen, right after the code 1. The
    // menu's own heading must no longer be there.
    QTest::newRow("<> opens the selected item")
        << QList<KeyCommand>{UD} << QByteArray("\x01") + cp1251("Давление\n") << cp1251("Меню");
    QTest::newRow("> then <> opens the second item")
        << QList<KeyCommand>{Up, UD} << QByteArray("\x01") + cp1251("Температура\n")
        << cp1251("Меню");
    QTest::newRow("<> twice returns to the menu, same item")
        << QList<KeyCommand>{UD, UD} << selected("Давление") << cp1251("кПа");
}

// The tool opens a fresh connection for every press, so this also shows that the menu's place
// belongs to the device and not to a connection.
void tst_Simulator::keysMoveThroughTheMenu()
{
    QFETCH(QList<KeyCommand>, keys);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, absent);

    // One process serves all the keys of a row, while each row gets a new process and so starts on
    // the first item.
    SimProcess sim;
    QVERIFY(sim.start());
    QByteArray reply;
    // Every reply on the way must be valid, but only the last one is compared: the keys before it
    // just lead there.
    for (const KeyCommand key : keys) {
        reply = press(sim, key);
        QVERIFY2(crcHolds(reply), reply.toHex(' ').constData());
    }
    QVERIFY2(body(reply).contains(expected), body(reply).toHex(' ').constData());
    QVERIFY(!body(reply).contains(absent));
}

// Opens the pressure screen and presses a key that does nothing there. The title has to stay while
// the rest differs from one press to the next.
void tst_Simulator::liveValueChangesWithEveryPress()
{
    SimProcess sim;
    QVERIFY(sim.start());
    QByteArray previous = press(sim, UD);
    // The title is all that stands before the first line feed, with its leading colour code: the
    // part that must not change.
    const QByteArray title = body(previous).left(body(previous).indexOf('\n'));
    QVERIFY(title.contains(cp1251("Давление")));
    for (int i = 0; i < 3; ++i) {
        // On the pressure screen ">" changes nothing but the time goes on.
        const QByteArray reply = press(sim, Up);
        QVERIFY(crcHolds(reply));
        QVERIFY(body(reply).startsWith(title));
        // The comparison is with the reply just before, not with the first one, so a value may
        // come back later but may not stand still between two presses.
        QVERIFY2(body(reply) != body(previous), body(reply).constData());
        previous = reply;
    }
}

// Both connections are open before either sends, so the simulator has to serve them side by side
// and cannot simply take one after the other.
void tst_Simulator::concurrentConnectionsShareTheMenu()
{
    SimProcess sim;
    QVERIFY(sim.start());
    const int colon = sim.device().lastIndexOf(QLatin1Char(':'));
    QTcpSocket first;
    QTcpSocket second;
    for (QTcpSocket *socket : {&first, &second}) {
        socket->connectToHost(sim.device().left(colon),
                              quint16(sim.device().mid(colon + 1).toUInt()));
        QVERIFY(socket->waitForConnected(5000));
    }
    // The second connection moves the menu; the first, still open, sees where it moved to.
    second.write(keyRequest(127, Up));
    // No event loop runs here, so the queued request has to be pushed out by hand before waiting
    // for the simulator's log.
    QVERIFY(second.flush());
    // The log line proves that the first press has been handled before the other connection sends
    // its own. Without this wait the two could be served in either order, and the first connection
    // might get the reply to the first step.
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 1));
    QVERIFY(second.waitForReadyRead(5000));
    first.write(keyRequest(127, Up));
    QVERIFY(first.flush());
    // Two lines now: the one waited for above counts as well.
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 2));
    QByteArray reply;
    while (!crcHolds(reply) && first.waitForReadyRead(5000))
        reply += first.readAll();
    QVERIFY(crcHolds(reply));
    // Two steps from Давление lead over Температура to Часы. A menu kept for each connection would
    // have answered with Температура.
    QVERIFY(body(reply).contains(selected("Часы")));
}

// The lines stand in the order the test presses the keys: "<", ">", "<>", with the key codes 02,
// 01, 00 after the function code 42. The CRC covers the address, so its two bytes differ from row
// to row. Address 0 shows that zero is an address like the others and does not fall back to 127.
void tst_Simulator::requestLogAndAddress_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("address");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("default address 127")
        << QStringList{} << 127
        << QStringList{"request 7F 42 02 F1 79", "request 7F 42 01 B1 78",
                       "request 7F 42 00 70 B8"};
    QTest::newRow("--address 1") << QStringList{"--address", "1"} << 1
                                 << QStringList{"request 01 42 02 91 61", "request 01 42 01 D1 60",
                                                "request 01 42 00 10 A0"};
    QTest::newRow("--address 0") << QStringList{"--address", "0"} << 0
                                 << QStringList{"request 00 42 02 C0 A1", "request 00 42 01 80 A0",
                                                "request 00 42 00 41 60"};
}

void tst_Simulator::requestLogAndAddress()
{
    QFETCH(QStringList, args);
    QFETCH(int, address);
    QFETCH(QStringList, lines);

    SimProcess sim(args);
    QVERIFY(sim.start());
    // The simulator's connection string must name the same address as its option, or a tool that
    // was given the string would ask for another device.
    QVERIFY(sim.connectionString().endsWith(QStringLiteral(";adr=%1").arg(address)));
    for (const KeyCommand key : {Dw, Up, UD}) {
        const QByteArray reply = press(sim, key, address);
        QVERIFY(crcHolds(reply));
        // The reply carries the device's address in its first byte. The cast to quint8 keeps an
        // address above 127 from turning negative where char is signed.
        QCOMPARE(int(quint8(reply[0])), address);
    }
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 3));
    // The whole list is compared, so an extra line, a missing one or a different order fails too.
    QCOMPARE(sim.takeLines(), lines);
}

void tst_Simulator::ignoredRequests_data()
{
    QTest::addColumn<QByteArray>("request");

    QByteArray badCrc = keyRequest(127, Up);
    // Turns the lowest bit of the first CRC byte over: 7F 42 01 B1 78 becomes 7F 42 01 B0 78, one
    // bit away from a valid request.
    badCrc[3] = char(badCrc[3] ^ 0x01);
    QTest::newRow("another address") << keyRequest(126, Up);
    QTest::newRow("bad CRC") << badCrc;
    // This and the next row have a valid CRC, so the function code and the key code are the only
    // grounds for ignoring them.
    QTest::newRow("function code 0x43") << frame(127, 0x43, 0x01);
    QTest::newRow("unknown key code 0x03") << frame(127, 0x42, 0x03);
    // Four bytes of five: the second CRC byte is missing.
    QTest::newRow("incomplete request") << keyRequest(127, Up).left(4);
}

// A device on a shared bus answers only its own requests; the ignored one must not move the
// menu either.
void tst_Simulator::ignoredRequests()
{
    QFETCH(QByteArray, request);

    SimProcess sim;
    QVERIFY(sim.start());
    // While nothing comes, exchange() waits up to its 5 seconds for a first byte; the 500 ms would
    // count only after one.
    const Reply ignored = exchange(sim.device(), request, 500);
    QVERIFY2(ignored.bytes.isEmpty(), ignored.bytes.toHex(' ').constData());
    QVERIFY(sim.waitForLines(QStringLiteral("ignored"), 1));
    const QStringList lines = sim.takeLines();
    QCOMPARE(lines.size(), 1);
    // The log names the bytes as they came, in upper case: the incomplete request is logged as
    // "ignored 7F 42 01 B1".
    QVERIFY2(lines[0].startsWith(QStringLiteral("ignored ") + request.toHex(' ').toUpper()),
             qPrintable(lines[0]));

    // A single ">" from the start must select the second item. Had the ignored request, itself a
    // ">" in several rows, moved the menu, the third would be selected here.
    const QByteArray reply = press(sim, Up);
    QVERIFY(crcHolds(reply));
    QVERIFY(body(reply).contains(selected("Температура")));
}

// TCP carries a stream and not messages, so a request may come in parts and the next may hang on
// to its end. The simulator has to find the borders by itself.
void tst_Simulator::requestSplitOverTwoWrites()
{
    SimProcess sim;
    QVERIFY(sim.start());
    const int colon = sim.device().lastIndexOf(QLatin1Char(':'));
    QTcpSocket socket;
    socket.connectToHost(sim.device().left(colon), quint16(sim.device().mid(colon + 1).toUInt()));
    QVERIFY(socket.waitForConnected(5000));
    const QByteArray request = keyRequest(127, Dw);
    socket.write(request.left(2));
    // The first two bytes must leave, and the pause give them time to be read on their own;
    // otherwise the system could join both writes into one.
    QVERIFY(socket.waitForBytesWritten(5000));
    QTest::qWait(50);
    // Eight bytes in one write: the last three of the first request and all five of the second.
    // The log must show two whole requests and nothing ignored.
    socket.write(request.mid(2) + keyRequest(127, Dw));
    QVERIFY(socket.flush());
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 2));
    QCOMPARE(sim.takeLines(), QStringList({"request 7F 42 02 F1 79", "request 7F 42 02 F1 79"}));
}

// Each row gives the options and what the reply to "<>" must then look like: size, CRC, hang-up,
// lowest times and body. The times have no upper bounds, so a slow machine does not fail the test.
void tst_Simulator::faults_data()
{
    QTest::addColumn<QStringList>("args");
    // The size is that of the whole reply with its five bytes of framing, so ten spaces make 15.
    QTest::addColumn<int>("size"); // -1: the screen, whatever its size
    QTest::addColumn<bool>("crcValid");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("minFirstByteMs");
    // The number of pauses times a little less than each. The screen has more than 40 bytes, so
    // pieces of 20 make at least three, with two pauses of 150 ms between them: 2 * 120 = 240 is
    // asked of a nominal 300.
    QTest::addColumn<int>("minSpreadMs");
    QTest::addColumn<QByteArray>("expectedBody"); // null: the pressure screen

    const QByteArray screen;
    QByteArray codes;
    // The bytes run 1, 2, 3, 4, 5, 1, 2 and so on, the pattern --codes must send: i = 4 gives 5
    // and i = 5 gives 1 again. The last, i = 16377, gives 3. With the five bytes of framing this
    // makes 16383.
    for (int i = 0; i < 16378; ++i)
        codes += char(1 + i % 5);

    QTest::newRow("no fault: one piece, valid")
        << QStringList{} << -1 << true << false << 0 << 0 << screen;
    QTest::newRow("--bad-crc") << QStringList{"--bad-crc"} << -1 << false << false << 0 << 0
                               << screen;
    QTest::newRow("--oversize 20000, more than the tool takes")
        << QStringList{"--oversize", "20000"} << 20000 << true << false << 0 << 0 << screen;
    QTest::newRow("--oversize 16383, the most the tool takes")
        << QStringList{"--oversize", "16383"} << 16383 << true << false << 0 << 0 << screen;
    QTest::newRow("--codes 16378 fill 16383 bytes")
        << QStringList{"--codes", "16378"} << 16383 << true << false << 0 << 0 << codes;
    QTest::newRow("--spaces 10") << QStringList{"--spaces", "10"} << 15 << true << false << 0 << 0
                                 << QByteArray(10, ' ');
    // What is left after a cut has lost its CRC, so it cannot be valid, and the connection must be
    // closed by the device.
    QTest::newRow("--cut 10 closes in the middle of a reply")
        << QStringList{"--cut", "10"} << 10 << false << true << 0 << 0 << screen;
    QTest::newRow("--delay 800") << QStringList{"--delay", "800"} << -1 << true << false << 700 << 0
                                 << screen;
    // Timers may fire a little early, hence lower bounds below the nominal pauses.
    QTest::newRow("--chunk 20 --chunk-pause 150: pieces 150 ms apart")
        << QStringList{"--chunk", "20", "--chunk-pause", "150"} << -1 << true << false << 0
        << 2 * 120 << screen;
    // More than 40 bytes sent one by one have at least 40 pauses between them. At 8 ms for each
    // nominal 10 that is a spread of at least 320 ms.
    QTest::newRow("--trickle 10: byte by byte")
        << QStringList{"--trickle", "10"} << -1 << true << false << 0 << 40 * 8 << screen;
    // A cut spread over pieces closes after the last piece it keeps, not after the first.
    QTest::newRow("--cut 25 --chunk 10 --chunk-pause 100: three pieces, then the close")
        << QStringList{"--cut", "25", "--chunk", "10", "--chunk-pause", "100"} << 25 << false
        << true << 0 << 2 * 80 << screen;
    // Eight bytes have seven pauses between them, 210 ms in all; 7 * 20 = 140 is asked for.
    QTest::newRow("--cut 8 --trickle 30: eight bytes, then the close")
        << QStringList{"--cut", "8", "--trickle", "30"} << 8 << false << true << 0 << 7 * 20
        << screen;
}

void tst_Simulator::faults()
{
    QFETCH(QStringList, args);
    QFETCH(int, size);
    QFETCH(bool, crcValid);
    QFETCH(bool, closed);
    QFETCH(int, minFirstByteMs);
    QFETCH(int, minSpreadMs);
    QFETCH(QByteArray, expectedBody);

    SimProcess sim(args);
    QVERIFY(sim.start());
    // One second of silence is far more than the longest pause in the rows, 150 ms, so no piece is
    // missed and a close after the last one is still seen.
    const Reply reply = exchange(sim.device(), keyRequest(127, UD), 1000);
    // The lower bounds of the spread count on this minimum: with 40 bytes or fewer, pieces of 20
    // would have a single pause.
    if (size >= 0)
        QCOMPARE(reply.bytes.size(), size);
    else
        QVERIFY(reply.bytes.size() > 40);
    QCOMPARE(crcHolds(reply.bytes), crcValid);
    QCOMPARE(reply.closedByDevice, closed);
    // With no reply at all the time is -1, which fails even against a minimum of 0.
    QVERIFY2(reply.firstByteMs >= minFirstByteMs, qPrintable(QString::number(reply.firstByteMs)));
    QVERIFY2(reply.spreadMs >= minSpreadMs, qPrintable(QString::number(reply.spreadMs)));
    // The raw bytes are searched because body() needs a whole reply and some rows cut it. Three
    // letters of the title are enough, and all that is sure to be there: --cut 8 leaves 3 bytes of
    // header and 5 of the screen, of which the colour code and "Дав" take 4.
    if (expectedBody.isNull())
        QVERIFY(reply.bytes.contains(QByteArray("\x01") + cp1251("Дав")));
    else
        QCOMPARE(body(reply.bytes), expectedBody);
}

void tst_Simulator::replyHexIsSentAsItIs_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // 61 62 63 is "abc" and 49 57 its CRC, low byte first. The first byte is not the simulator's
    // address, which does not matter here: the bytes are sent as they were given.
    QTest::newRow("a reply that the tool accepts") << QByteArray::fromHex("6162634957");
    QTest::newRow("its CRC bytes swapped: no CRC is added") << QByteArray::fromHex("6162635749");
    QTest::newRow("a single byte") << QByteArray::fromHex("07");
}

void tst_Simulator::replyHexIsSentAsItIs()
{
    QFETCH(QByteArray, bytes);
    SimProcess sim({QStringLiteral("--reply-hex"), QString::fromLatin1(bytes.toHex())});
    QVERIFY(sim.start());
    // The exchange does not stop at a valid CRC but waits for silence, so a CRC or anything else
    // added behind the given bytes would show.
    QCOMPARE(exchange(sim.device(), keyRequest(127, Dw)).bytes, bytes);
}

// The log line tells silence from a simulator that was never reached: the request must have
// arrived and been understood, and still no byte may come back.
void tst_Simulator::silentLogsButNeverAnswers()
{
    SimProcess sim({QStringLiteral("--silent")});
    QVERIFY(sim.start());
    const Reply reply = exchange(sim.device(), keyRequest(127, UD), 500);
    QVERIFY(reply.bytes.isEmpty());
    QVERIFY(sim.waitForLines(QStringLiteral("request 7F 42 00 70 B8"), 1));
}

// --trace: on standard error, the connection, the request's bytes, each piece of the reply
// with its time and the hang-up of --cut; the pieces together are what the tool received.
void tst_Simulator::traceShowsWhatCrossedTheLine()
{
    // 40 bytes in pieces of 16 make three: 16, 16 and 8.
    SimProcess sim({QStringLiteral("--trace"), QStringLiteral("--chunk"), QStringLiteral("16"),
                    QStringLiteral("--cut"), QStringLiteral("40")});
    // Kept apart from the test's own standard error, which the simulator's normally goes to.
    sim.process().setProcessChannelMode(QProcess::SeparateChannels);
    // QProcess takes the channel mode when it starts the program, so it has to be set before this.
    QVERIFY(sim.start());
    const QByteArray request = keyRequest(127, UD);
    const Reply reply = exchange(sim.device(), request, 1000);
    QCOMPARE(reply.bytes.size(), 40);
    // The trace is read while the simulator runs, up to the hang-up; the stop is checked last,
    // where the system can ask for one.
    QByteArray traced;
    // The loop ends with the hang-up line, after 10 seconds, or when the simulator has died; in
    // the last two cases the checks below fail and show what was traced.
    const QDeadlineTimer deadline(10000);
    while (!traced.contains("closed the connection") && !deadline.hasExpired() &&
           sim.process().state() == QProcess::Running) {
        // The result of the wait is not needed: whether or not it saw anything, what has come on
        // standard error is collected and the conditions are looked at again.
        sim.process().waitForReadyRead(50);
        traced += sim.process().readAllStandardError();
    }

    const QStringList trace = QString::fromUtf8(traced).split(QLatin1Char('\n'));
    const QString prefix = QStringLiteral("tarn57k.sim: ");
    // value() gives an empty string for a line that is not there, so a short trace fails the
    // comparison instead of running past the end of the list.
    QVERIFY2(trace.value(0).startsWith(prefix + QStringLiteral("connection from 127.0.0.1:")),
             qPrintable(trace.join(QLatin1Char('\n'))));
    QCOMPARE(trace.value(1), prefix + QStringLiteral("received 5 bytes: ") +
                                 QString::fromLatin1(request.toHex(' ').toUpper()));
    // Captures the number of bytes a line announces and the bytes themselves in hex. The time is
    // required but not compared.
    const QRegularExpression piece(
        QStringLiteral("^tarn57k.sim: \\d+ ms sent (\\d+) bytes: (.*)$"));
    QByteArray sent;
    int pieces = 0;
    for (const QString &line : trace) {
        const auto match = piece.match(line);
        if (!match.hasMatch())
            continue;
        // fromHex skips the blanks between the bytes, so the length is that of the data and can be
        // held against the announced number.
        const QByteArray bytes = QByteArray::fromHex(match.captured(2).toLatin1());
        QCOMPARE(bytes.size(), match.captured(1).toInt());
        sent += bytes;
        ++pieces;
    }
    QCOMPARE(pieces, 3);
    // Joined in the order of the trace, the pieces must be exactly what came over the socket: none
    // left out, none logged twice.
    QCOMPARE(sent, reply.bytes);
    QVERIFY2(trace.filter(QRegularExpression(QStringLiteral("^tarn57k.sim: \\d+ ms closed the "
                                                            "connection$")))
                     .size() == 1,
             qPrintable(trace.join(QLatin1Char('\n'))));

    // noStopRequest() gives the reason why this system cannot ask a program to stop, or null where
    // it can. All that concerns the trace has been checked by now.
    if (const char *why = noStopRequest())
        QSKIP(why);
    QCOMPARE(sim.terminate(), 0);
}

// The second row adds options that are valid in themselves, to show that they do not change the
// refusal.
void tst_Simulator::ptyIsRefusedWithoutPseudoTerminals_data()
{
    QTest::addColumn<QStringList>("args");

    QTest::newRow("--pty") << QStringList{"--pty"};
    QTest::newRow("--pty with a device's faults")
        << QStringList{"--pty", "--address", "1", "--delay", "10"};
}

// Where the system has none, --pty is refused at once with why, before the simulator listens.
void tst_Simulator::ptyIsRefusedWithoutPseudoTerminals()
{
    QFETCH(QStringList, args);
    if (!noPseudoTerminals())
        QSKIP("this system has pseudo-terminals: tst_simpty tries the simulator on one");
    const ProgramRun run = runToEnd(args);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("tarn57k-sim: --pty is not available on ")),
             qPrintable(run.err));
    QVERIFY2(run.err.endsWith(QStringLiteral(": serve over TCP with --listen\n")),
             qPrintable(run.err));
    // Nothing on standard output means that no connection string was offered to a script waiting
    // for one.
    QCOMPARE(run.out, QByteArray());
}

void tst_Simulator::listensOnIPv6()
{
    // Only finds out whether ::1 can be listened on; port 0 lets the system pick a free one. The
    // simulator asks for port 0 as well, so it does not depend on the probe's port.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("this machine has no IPv6 loopback");
    probe.close();

    SimProcess sim({QStringLiteral("--listen"), QStringLiteral("[::1]:0")});
    QVERIFY(sim.start());
    // The tool takes an IPv6 address in brackets.
    QVERIFY2(sim.device().startsWith(QStringLiteral("[::1]:")), qPrintable(sim.device()));
    const QString port = sim.device().mid(sim.device().lastIndexOf(QLatin1Char(':')) + 1);
    // The brackets belong to the written form alone. QTcpSocket wants the bare address, so the
    // target is put together again as "::1:" and the port, which exchange() splits at the last
    // colon.
    QVERIFY(crcHolds(exchange(QStringLiteral("::1:") + port, keyRequest(127, Up)).bytes));
}

// Help that was asked for is no error: it goes to standard output, with exit code 0.
void tst_Simulator::helpExitsZero()
{
    const ProgramRun run = runToEnd({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    for (const char *option : {"--listen", "--pty", "--address", "--silent", "--bad-crc", "--delay",
                               "--chunk", "--chunk-pause", "--trickle", "--cut", "--oversize",
                               "--codes", "--spaces", "--reply-hex"})
        QVERIFY2(run.out.contains(option), option);
}

// Each row is one mistake. Numbers with a blank or in hex are here because common parsing
// functions let them through, and 0x7f.1 because some address parsers read it as 127.0.0.1. 256
// and 65536 lie one above the largest value allowed, and --oversize 4 one below the five bytes of
// an empty frame. "616" is a byte and a half.
void tst_Simulator::badCommandLines_data()
{
    QTest::addColumn<QStringList>("args");

    QTest::newRow("unknown option") << QStringList{"--bogus"};
    QTest::newRow("stray argument") << QStringList{"bogus"};
    QTest::newRow("address above 255") << QStringList{"--address", "256"};
    QTest::newRow("address not a number") << QStringList{"--address", "x"};
    QTest::newRow("address with a blank") << QStringList{"--address", " 5"};
    QTest::newRow("address in hex") << QStringList{"--address", "0x7f"};
    QTest::newRow("listen on loopback in hex") << QStringList{"--listen", "0x7f.1:0"};
    QTest::newRow("empty hex reply") << QStringList{"--reply-hex", ""};
    QTest::newRow("negative delay") << QStringList{"--delay", "-1"};
    QTest::newRow("oversize too small for a frame") << QStringList{"--oversize", "4"};
    QTest::newRow("listen without a port") << QStringList{"--listen", "127.0.0.1"};
    QTest::newRow("listen port above 65535") << QStringList{"--listen", "127.0.0.1:65536"};
    QTest::newRow("listen IPv6 without brackets") << QStringList{"--listen", "::1:10001"};
    QTest::newRow("listen on no address") << QStringList{"--listen", "nohost:10001"};
    QTest::newRow("odd hex") << QStringList{"--reply-hex", "616"};
    QTest::newRow("hex with a non-hex digit") << QStringList{"--reply-hex", "6g"};
    QTest::newRow("pty and listen") << QStringList{"--pty", "--listen", "127.0.0.1:0"};
    QTest::newRow("two bodies") << QStringList{"--codes", "3", "--spaces", "3"};
}

void tst_Simulator::badCommandLines()
{
    QFETCH(QStringList, args);
    const ProgramRun run = runToEnd(args);
    // Any positive exit code will do here. The exact code and wording are checked by the tests of
    // the single refusals.
    QVERIFY2(run.exitCode > 0, qPrintable(QString::number(run.exitCode)));
    QVERIFY(!run.err.trimmed().isEmpty());
    // "connect with" begins the line the simulator prints for whoever wants to connect. Without
    // it, it has not offered its service.
    QVERIFY(!run.out.contains("connect with"));
}

void tst_Simulator::listenRefusalSaysWhy_data()
{
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("why"); // the reason in brackets, as far as it is ours

    const QString notAnAddress =
        QStringLiteral("a name other than localhost, or an address not written out");
    QTest::newRow("a name") << "nohost:10001" << notAnAddress;
    QTest::newRow("loopback in hex") << "0x7f.1:0" << notAnAddress;
    QTest::newRow("loopback cut short") << "127.1:0" << notAnAddress;
    QTest::newRow("no port") << "127.0.0.1" << QString();
}

// The servers' one wording for --listen: what it wants, what it got, and why that is not it.
void tst_Simulator::listenRefusalSaysWhy()
{
    QFETCH(QString, listen);
    QFETCH(QString, why);
    const ProgramRun run = runToEnd({QStringLiteral("--listen"), listen});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errLines().size(), 1);
    // Ends with the opening bracket, so that what follows it in the message is the reason alone.
    const QString start = QStringLiteral("tarn57k-sim: --listen wants an address:port, [ipv6]:port "
                                         "or localhost:port, not \"%1\" (")
                              .arg(listen);
    QVERIFY2(run.err.startsWith(start) && run.err.endsWith(QStringLiteral(")\n")),
             qPrintable(run.err));
    if (!why.isEmpty())
        QCOMPARE(run.err.mid(start.size()).chopped(2), why);
}

// "one" and "other" stand in the order the message names them, which need not be the order they
// were typed in: --bad-crc --silent is still refused as "--silent and --bad-crc".
void tst_Simulator::contradictoryFaultsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");

    // A silent device sends nothing, so nothing can shape what it sends.
    const QList<QStringList> shaping = {
        {"--bad-crc"},           {"--delay", "10"},        {"--chunk", "4"}, {"--trickle", "5"},
        {"--cut", "3"},          {"--oversize", "50"},     {"--codes", "3"}, {"--spaces", "3"},
        {"--reply-hex", "6162"}, {"--valid-prefix", "50"},
    };
    // The message names options without their values, so only the first word of each entry is
    // expected: {"--delay", "10"} gives "--delay".
    for (const QStringList &fault : shaping)
        QTest::addRow("--silent %s", qPrintable(fault.join(' ')))
            << QStringList{"--silent"} + fault << "--silent" << fault.constFirst();
    QTest::newRow("--bad-crc given before --silent")
        << QStringList{"--bad-crc", "--silent"} << "--silent"
        << "--bad-crc";
    // Both --chunk and --chunk-pause go against --silent; the message is to name --chunk.
    QTest::newRow("--silent --chunk --chunk-pause")
        << QStringList{"--silent", "--chunk", "4", "--chunk-pause", "5"} << "--silent"
        << "--chunk";
    QTest::newRow("--trickle --chunk")
        << QStringList{"--trickle", "5", "--chunk", "4"} << "--trickle"
        << "--chunk";
    // --chunk-pause without --chunk is a mistake of its own, but next to --trickle the
    // contradiction is what has to be reported.
    QTest::newRow("--trickle --chunk-pause")
        << QStringList{"--trickle", "5", "--chunk-pause", "9"} << "--trickle"
        << "--chunk-pause";
    QTest::newRow("--reply-hex --bad-crc")
        << QStringList{"--reply-hex", "61", "--bad-crc"} << "--reply-hex"
        << "--bad-crc";
    QTest::newRow("--reply-hex --oversize")
        << QStringList{"--reply-hex", "61", "--oversize", "9"} << "--reply-hex"
        << "--oversize";
    QTest::newRow("--reply-hex --codes")
        << QStringList{"--reply-hex", "61", "--codes", "3"} << "--reply-hex"
        << "--codes";
    QTest::newRow("--reply-hex --spaces")
        << QStringList{"--reply-hex", "61", "--spaces", "3"} << "--reply-hex"
        << "--spaces";
    QTest::newRow("--oversize --codes")
        << QStringList{"--oversize", "9", "--codes", "3"} << "--oversize"
        << "--codes";
    QTest::newRow("--oversize --spaces")
        << QStringList{"--oversize", "9", "--spaces", "3"} << "--oversize"
        << "--spaces";
    QTest::newRow("--codes --spaces") << QStringList{"--codes", "3", "--spaces", "3"} << "--codes"
                                      << "--spaces";
    QTest::newRow("--valid-prefix --chunk")
        << QStringList{"--valid-prefix", "50", "--chunk", "4"} << "--valid-prefix"
        << "--chunk";
    QTest::newRow("--valid-prefix --oversize")
        << QStringList{"--valid-prefix", "50", "--oversize", "90"} << "--valid-prefix"
        << "--oversize";
    // Brings its own --listen, so the test adds none; here too the port is 0.
    QTest::newRow("--pty --listen") << QStringList{"--pty", "--listen", "127.0.0.1:0"} << "--pty"
                                    << "--listen";
}

void tst_Simulator::contradictoryFaultsAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, one);
    QFETCH(QString, other);

    // A simulator that took the options would listen: never on a fixed port.
    if (!args.contains(QStringLiteral("--listen")))
        args << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
    const ProgramRun run = runToEnd(args);
    QCOMPARE(run.exitCode, 2);
    const QString err = run.err;
    // One newline in all: the first contradiction found is reported in one line, with no usage
    // text after it.
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY2(
        err.contains(one + QStringLiteral(" and ") + other + QStringLiteral(" cannot be combined")),
        qPrintable(err));
    QVERIFY(!run.out.contains("connect with"));
}

void tst_Simulator::replayOfNothingIsRefused_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("skipped");

    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("blank lines") << QByteArray("\n\n") << QString();
    // Two lines that are not JSON, one of them control characters. The message counts both but
    // gives the reason for the first only.
    QTest::newRow("garbage") << QByteArray("request 7F 42 02 F1 79\n\x01\x02\n")
                             << QStringLiteral("(2 lines skipped; line 1: not JSON");
    // Both lines are well-formed records, so it is their outcome and not their form that leaves
    // nothing to replay.
    QTest::newRow("only exchanges that never reached the device")
        << recordLine("refused", "unreachable") + recordLine("host-not-found", "unreachable")
        << QStringLiteral("(2 lines skipped; line 1: the device was not reached");
    QTest::newRow("one exchange, interrupted before the device answered")
        << recordLine("interrupted", "interrupted")
        << QStringLiteral("(1 line skipped; line 1: the device was interrupted");
}

void tst_Simulator::replayOfNothingIsRefused()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, skipped);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("record.jsonl"));
    QVERIFY(writeFile(path, contents));

    // Port 0 again: a simulator that took the record by mistake would listen, and must not do so
    // on a port someone else may use.
    const ProgramRun run = runToEnd({"--listen", "127.0.0.1:0", "--replay", path});
    QCOMPARE(run.exitCode, 2);
    const QString err = run.err;
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY2(err.startsWith(QStringLiteral("tarn57k-sim: ") + path +
                            QStringLiteral(" holds no exchange that can be replayed")),
             qPrintable(err));
    QVERIFY2(err.contains(skipped), qPrintable(err));
    QVERIFY(!run.out.contains("connect with"));
}

void tst_Simulator::replayOfNoFileIsRefusedInOneLine_data()
{
    QTest::addColumn<QString>("path"); // "DIR" stands for a directory of the test's
    QTest::addColumn<QString>("line");

    // Qt's own warning of an empty file name came first.
    QTest::newRow("no file name") << QString() << QStringLiteral("--replay needs a file name");
    QTest::newRow("a directory") << QStringLiteral("DIR")
                                 << QStringLiteral("DIR is a directory, not a file");
}

void tst_Simulator::replayOfNoFileIsRefusedInOneLine()
{
    QFETCH(QString, path);
    QFETCH(QString, line);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The directory's path is known only while the test runs, so it is put into the argument and
    // the expected message alike.
    path.replace(QStringLiteral("DIR"), dir.path());
    line.replace(QStringLiteral("DIR"), dir.path());
    const ProgramRun run = runToEnd({"--listen", "127.0.0.1:0", "--replay", path});
    QCOMPARE(run.exitCode, 2);
    // The whole of standard error is compared, so a warning from a library before or after the
    // line would fail the test.
    QCOMPARE(run.err, QStringLiteral("tarn57k-sim: ") + line + QLatin1Char('\n'));
    QCOMPARE(run.out, QByteArray());
}

void tst_Simulator::replayCountsInTheSingular()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("one.jsonl"));
    // The record holds one exchange with a complete reply, CRC included, whose screen is the code
    // 1 and "ok".
    QVERIFY(writeFile(path, recordLine("reply", "screen", screenReply("\x01ok"))));

    SimProcess sim({"--replay", path});
    QVERIFY(sim.start());
    QVERIFY(sim.waitForLines(QStringLiteral("replay: "), 1));
    const QStringList lines = sim.takeLines();
    // contains() on a string list compares whole lines, so "1 recorded exchanges" would not pass.
    QVERIFY2(lines.contains(QStringLiteral("replay: 1 recorded exchange from ") + path),
             qPrintable(lines.join('\n')));
}

void tst_Simulator::portInUse()
{
    // The server keeps the port until the end of the test, so the simulator is sure to find it
    // taken. The system picked it, so the test itself cannot collide with another program.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(taken.serverPort());
    const ProgramRun run =
        runToEnd({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:") + port});
    QVERIFY2(run.exitCode > 0, qPrintable(QString::number(run.exitCode)));
    QVERIFY2(run.err.contains(port), qPrintable(run.err));
    QVERIFY(!run.out.contains("connect with"));
}

// The same clean end is asked for over TCP and on a pseudo-terminal, each with its own descriptor
// to wait on.
void tst_Simulator::stopsCleanlyOnSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QStringList>("args");

    QTest::newRow("SIGTERM, TCP") << int(SIGTERM) << QStringList{};
    QTest::newRow("SIGINT, TCP") << int(SIGINT) << QStringList{};
    QTest::newRow("SIGTERM, pty") << int(SIGTERM) << QStringList{"--pty"};
}

void tst_Simulator::stopsCleanlyOnSignals()
{
    QFETCH(int, signal);
    QFETCH(QStringList, args);

    if (const char *why = noStopRequest())
        QSKIP(why);
    SimProcess sim(args);
    QVERIFY(sim.start());
    QVERIFY(sendSignal(sim.process().processId(), signal));
    QVERIFY(sim.process().waitForFinished(5000));
    // A process that a signal kills is reported as CrashExit. NormalExit with code 0 shows that
    // the simulator caught the signal and ended by itself.
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
}

void tst_Simulator::helpInTheUsersLanguage_data()
{
    QTest::addColumn<QProcessEnvironment>("environment");
    QTest::addColumn<bool>("inRussian");

    QTest::newRow("LANGUAGE=ru, LANG=ru_RU.UTF-8") << russian << true;
    QTest::newRow("LANG=ru_RU.UTF-8 alone")
        << languageEnvironment(QStringLiteral("ru_RU.UTF-8")) << true;
    QTest::newRow("LANG=C") << languageEnvironment(QStringLiteral("C")) << false;
    // For a language without a translation the help must be the English one, byte for byte, and
    // not a mixture.
    QTest::newRow("LANG=de_DE.UTF-8, a language not shipped")
        << languageEnvironment(QStringLiteral("de_DE.UTF-8")) << false;
}

void tst_Simulator::helpInTheUsersLanguage()
{
    if (const char *why = noLanguageFromEnvironment())
        QSKIP(why);
    QFETCH(QProcessEnvironment, environment);
    QFETCH(bool, inRussian);

    // The English help is fetched in each row as the measure for the other: equal to it outside
    // Russian, and with the same options in Russian.
    const ProgramRun english = runIn(languageEnvironment(QStringLiteral("C")), {"--help"});
    QCOMPARE(english.exitCode, 0);
    QVERIFY2(english.out.startsWith("Usage: tarn57k-sim [options]\nSimulates the device"),
             english.out.constData());
    const ProgramRun run = runIn(environment, {"--help"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    const QString help = QString::fromUtf8(run.out);
    if (!inRussian) {
        QCOMPARE(run.out, english.out);
        QVERIFY(!hasCyrillic(help));
        return;
    }
    QVERIFY2(help.contains(QStringLiteral("Имитирует устройство")), qPrintable(help));
    // Two wordings pass, as the help names either the signals or Ctrl-C as the way to stop the
    // simulator.
    QVERIFY2(
        help.contains(QStringLiteral("\nКоды завершения:\n    0  остановлен: сигнал SIGINT")) ||
            help.contains(QStringLiteral("\nКоды завершения:\n    0  остановлен: Ctrl-C")),
        qPrintable(help));
    // The lines it prints for scripts are named as they are printed.
    for (const char *line : {"«connect with \"<строка подключения>\"»", "«request <байты в hex>»",
                             "«replay: no recorded reply left ...»"})
        QVERIFY2(help.contains(QString::fromUtf8(line)), line);
    // Every option, and none lost on the way.
    const QStringList options = optionNames(help);
    // Makes sure that the pattern finds options in the Russian help at all: two empty lists would
    // be equal too.
    QVERIFY(options.contains(QStringLiteral("--valid-prefix")));
    QCOMPARE(options, optionNames(QString::fromUtf8(english.out)));
}

// The Russian lines are not word-for-word copies: the rejected value stands in « » there and in
// plain quotes in English, so the quotes belong to the translated text.
void tst_Simulator::refusalsInTheUsersLanguage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("russianLine");
    QTest::addColumn<QString>("englishLine");

    QTest::newRow("a pause without pieces")
        << QStringList{"--chunk-pause", "5"}
        << QStringLiteral("--chunk-pause указывается только вместе с --chunk")
        << QStringLiteral("--chunk-pause needs --chunk");
    QTest::newRow("options that contradict each other")
        << QStringList{"--silent", "--bad-crc"}
        << QStringLiteral("--silent и --bad-crc нельзя указать вместе: молчащее устройство не "
                          "отправляет ответов, которые они могли бы изменить")
        << QStringLiteral("--silent and --bad-crc cannot be combined: a silent device sends no "
                          "reply for them to shape");
    QTest::newRow("an address out of range")
        << QStringList{"--address", "256"}
        << QStringLiteral("--address ожидает число от 0 до 255, а не «256»")
        << QStringLiteral("--address wants a number from 0 to 255, not \"256\"");
    QTest::newRow("a device without a replay")
        << QStringList{"--device", "d"}
        << QStringLiteral("--device указывается только вместе с --replay")
        << QStringLiteral("--device needs --replay");
}

void tst_Simulator::refusalsInTheUsersLanguage()
{
    if (const char *why = noLanguageFromEnvironment())
        QSKIP(why);
    QFETCH(QStringList, args);
    QFETCH(QString, russianLine);
    QFETCH(QString, englishLine);

    const ProgramRun inRussian = runIn(russian, args);
    QCOMPARE(inRussian.exitCode, 2);
    // Only the program's name in front is the same in both languages. The exit code does not
    // depend on the language either, so scripts can rely on it.
    QCOMPARE(inRussian.err, QStringLiteral("tarn57k-sim: ") + russianLine + QLatin1Char('\n'));
    // C and a language that is not shipped must both lead to the English wording.
    for (const char *lang : {"C", "de_DE.UTF-8"}) {
        const ProgramRun inEnglish = runIn(languageEnvironment(QLatin1String(lang)), args);
        QCOMPARE(inEnglish.exitCode, 2);
        QCOMPARE(inEnglish.err, QStringLiteral("tarn57k-sim: ") + englishLine + QLatin1Char('\n'));
    }
}

// Russian has three forms, and the verb changes with the noun: 1 строка, 3 строки, 5 строк. 21
// takes the form of 1 again because it ends in 1 and is not 11, while English already has its
// plural there. A rule of "one or more" would pass for English and fail here.
void tst_Simulator::skippedLinesCountedInRussian_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("russianCount");
    QTest::addColumn<QString>("englishCount");

    QTest::newRow("1") << 1 << QStringLiteral("(пропущена 1 строка; ")
                       << QStringLiteral("(1 line skipped; ");
    QTest::newRow("3") << 3 << QStringLiteral("(пропущены 3 строки; ")
                       << QStringLiteral("(3 lines skipped; ");
    QTest::newRow("5") << 5 << QStringLiteral("(пропущено 5 строк; ")
                       << QStringLiteral("(5 lines skipped; ");
    QTest::newRow("21") << 21 << QStringLiteral("(пропущена 21 строка; ")
                        << QStringLiteral("(21 lines skipped; ");
}

void tst_Simulator::skippedLinesCountedInRussian()
{
    if (const char *why = noLanguageFromEnvironment())
        QSKIP(why);
    QFETCH(int, lines);
    QFETCH(QString, russianCount);
    QFETCH(QString, englishCount);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("record.jsonl"));
    // Each repetition is a line of its own that is not JSON, so the number of skipped lines is the
    // number of the row.
    QVERIFY(writeFile(path, QByteArray("not a record\n").repeated(lines)));

    const QStringList args{"--listen", "127.0.0.1:0", "--replay", path};
    const ProgramRun inRussian = runIn(russian, args);
    QCOMPARE(inRussian.exitCode, 2);
    // The path stands inside the Russian sentence and at the head of the English one, so each
    // translation has to place it by itself.
    QVERIFY2(inRussian.err.startsWith(QStringLiteral("tarn57k-sim: в ") + path +
                                      QStringLiteral(" нет ни одного обмена, который можно "
                                                     "воспроизвести ") +
                                      russianCount),
             qPrintable(inRussian.err));
    const ProgramRun inEnglish = runIn(languageEnvironment(QStringLiteral("C")), args);
    QCOMPARE(inEnglish.exitCode, 2);
    QVERIFY2(inEnglish.err.startsWith(QStringLiteral("tarn57k-sim: ") + path +
                                      QStringLiteral(" holds no exchange that can be replayed ") +
                                      englishCount),
             qPrintable(inEnglish.err));
}

// Programs read these lines, so they must not change with the language of the user, unlike the
// help and the refusals.
void tst_Simulator::linesForScriptsStayEnglishInRussian()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("one.jsonl"));
    QVERIFY(writeFile(path, recordLine("reply", "screen", screenReply("\x01ok"))));

    SimProcess sim({"--replay", path});
    // Has to be set before start(): a process gets its environment when it is started.
    sim.process().setProcessEnvironment(russian);
    QVERIFY(sim.start());
    QVERIFY2(sim.connectionString().startsWith(QStringLiteral("dev=127.0.0.1:")),
             qPrintable(sim.connectionString()));
    QVERIFY(sim.waitForLines(QStringLiteral("replay: "), 1));
    // The record was made for ">", and the same key gets the recorded screen back, which ends in
    // "ok".
    QVERIFY(body(press(sim, Up)).endsWith("ok"));
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 1));
    // A second press finds the record used up.
    exchange(sim.device(), keyRequest(127, Up), 400);
    QVERIFY(sim.waitForLines(QStringLiteral("replay: no recorded reply left"), 1));
    // Taken only after the last wait, so the list holds the lines about the replay, both requests
    // and the used-up record together.
    const QStringList lines = sim.takeLines();
    QVERIFY2(lines.contains(QStringLiteral("replay: 1 recorded exchange from ") + path),
             qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains(QStringLiteral("request 7F 42 01 B1 78")),
             qPrintable(lines.join('\n')));
    // Looks through everything printed in between, not only the lines named above.
    QVERIFY2(!hasCyrillic(lines.join('\n')), qPrintable(lines.join('\n')));
}

// A test without windows: it gets the application object that sockets and processes need, but no
// display has to be there.
QTEST_GUILESS_MAIN(tst_Simulator)
#include "tst_simulator.moc"
