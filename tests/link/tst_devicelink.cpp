/*
 * Exercises the device link from connection string to finished exchange, with the far end played
 * by TCP sockets, pseudo-terminals, the simulator process or a listener that is slow to accept.
 * The string tests compare the strict reading of the tools with the lenient one of the window. In
 * the exchange tests the link usually blocks on a thread of its own while the test thread accepts,
 * receives the request, answers and waits; only then may the recorded exchange be read. Why a
 * reply ended is learned from the link's debug trace, which one process-wide message list
 * collects, so the capture and the logging rule must be in place before the link starts.
 */
#include "devicelink.h"
#include "frames.h"
#include "keyexchange.h"
#include "keyframe.h"
#include "language.h"
#include "procstats.h"
#include "ptypair.h"
#include "serialline.h"
#include "simprocess.h"
#include "slowlistener.h"
#include "testsystem.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QOperatingSystemVersion>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

// The first byte is the device address, 0x7F or 127, which checkWhole() and the adr=127 strings
// below rely on. stopWhileTheLineSettles() reads KeyRequestSize bytes and compares them with this
// array, so its length must stay equal to that constant.
const QByteArray Request("\x7F\x42\x02\xF1\x79", 5);
// What the link says of a broadcast or multicast address, which the kernel refuses to connect to.
const QString Unreachable = QStringLiteral("Network is unreachable");

// A strict reading can come back with isValid() false and a reason in errorString(); callers here
// check that before they use the values.
constexpr ConnectionSettings::Reading Strict = ConnectionSettings::Reading::Strict;
// A lenient reading stays valid with an empty errorString() for every row below; a value it cannot
// use becomes 0 or is passed over, depending on the key.
constexpr ConnectionSettings::Reading Lenient = ConnectionSettings::Reading::Lenient;

// The time-out of an exchange as its words give it: "6.1".
QString secondsText(const LinkResult &result)
{
    // One decimal is enough because the link counts its time-out in polls of 100 ms: 61 polls
    // print as "6.1" and 6 polls as "0.6".
    return QString::number(result.timeoutSeconds, 'f', 1);
}

// Empty when the pieces of the reply add up to it, none empty and each arriving no earlier than
// the one before; else what is wrong.
QString chunkFault(const LinkResult &result)
{
    // The sum is compared with the reply's length only after the loop. For "abc" at 0 ms and "de"
    // at 31 ms the total goes 3, then 5, which matches "abcde", and the result is empty.
    int total = 0;
    // Starting from 0 lets a first chunk at 0 ms pass and rejects a negative time. Two chunks in
    // the same millisecond are in order as well, since only a smaller time counts as a fault.
    qint64 last = 0;
    for (const LinkResult::Chunk &chunk : result.chunks) {
        if (chunk.size <= 0 || chunk.ms < last)
            return QStringLiteral("chunk of %1 bytes at %2 ms").arg(chunk.size).arg(chunk.ms);
        total += chunk.size;
        last = chunk.ms;
    }
    // No chunks and no bytes add up too, 0 to 0, so an empty result does not show that a reply
    // came; the callers compare the reply itself as well.
    return total == result.bytes.size() ? QString()
                                        : QStringLiteral("chunks of %1 bytes for a reply of %2")
                                              .arg(total)
                                              .arg(result.bytes.size());
}

// Empty when two readings say the same of every item; else where they differ.
QString differences(const ConnectionSettings &a, const ConnectionSettings &b)
{
    // Differences are gathered rather than stopping at the first, so one failed QCOMPARE shows all
    // the items that disagree. An empty list joins to an empty string, which compares equal to
    // QString().
    QStringList out;
    // The three texts go into one arg() call, which replaces its markers in a single pass. Chained
    // calls would substitute again inside a dev or name that happens to contain "%1".
    const auto check = [&out](const char *what, const QString &x, const QString &y) {
        if (x != y)
            out << QStringLiteral("%1: \"%2\" / \"%3\"").arg(QLatin1String(what), x, y);
    };
    // Numbers and the serial flag are turned into text so that one lambda serves them all. Host
    // and port are compared for serial settings too; validity and the error string are not part of
    // the comparison.
    check("dev", a.dev(), b.dev());
    check("serial", QString::number(a.isSerial()), QString::number(b.isSerial()));
    check("host", a.hostPort().host(), b.hostPort().host());
    check("port", QString::number(a.hostPort().port()), QString::number(b.hostPort().port()));
    check("baud", QString::number(a.baud()), QString::number(b.baud()));
    check("adr", QString::number(a.adr()), QString::number(b.adr()));
    check("gap", QString::number(a.gapMs()), QString::number(b.gapMs()));
    check("timeout", QString::number(a.timeoutMs()), QString::number(b.timeoutMs()));
    check("name", a.name(), b.name());
    return out.join(QStringLiteral("; "));
}

// One link on a thread of its own, constructed, used and destroyed there, as the worker does,
// from the connection string in the window's reading.
class LinkThread
{
public:
    // What one exchange() gave, with the parts the tests compare most copied out of the result. A
    // default-made one has outcome None, so a missing exchange fails the outcome check of the
    // tests that read it with value(0).
    struct Exchange
    {
        LinkResult result;
        QByteArray reply; // result.bytes
        qint64 ms = 0;    // the first exchange counts from open()
        DeviceLink::Outcome outcome = DeviceLink::Outcome::None;
        QString text; // result.text
        // From the last byte's arrival to exchange() returning; -1 when no byte came.
        qint64 silenceMs = -1;
    };
    using Setup = std::function<void(DeviceLink &)>;

    // The thread starts inside this constructor, so the peer must already be listening or the
    // pseudo-terminal open. The setup runs on the new thread between the link's construction and
    // open(), which puts a resolver, a setting applier or a whole-reply check in place before the
    // first exchange. With exchanges above 1 the same link is used again without reopening.
    LinkThread(const QByteArray &connection, Setup setup = {}, int exchanges = 1,
               const QByteArray &request = Request)
    {
        // The arguments are copied into the lambda, as the caller's temporaries are gone by the
        // time the thread runs. The object itself is reached through its plain pointer, so it must
        // outlive the thread; the destructor's wait sees to that.
        mThread.reset(QThread::create([=] {
            DeviceLink link(ConnectionSettings::parse(QString::fromUtf8(connection), Lenient));
            if (setup)
                setup(link);
            // Started before open(), so time spent opening a port or looking up a name is charged
            // to the first exchange and the tests' upper bounds cover it.
            QElapsedTimer timer;
            timer.start();
            link.open();
            for (int i = 0; i < exchanges; ++i) {
                Exchange done;
                done.result = link.exchange(request);
                // restart() returns the time since the last reading and begins the next one, so a
                // second exchange is timed from the end of the first and not from open().
                done.ms = timer.restart();
                done.reply = done.result.bytes;
                done.outcome = done.result.outcome;
                done.text = done.result.text;
                if (!done.result.chunks.isEmpty())
                    done.silenceMs = done.result.elapsedMs - done.result.requestMs -
                                     done.result.chunks.constLast().ms;
                // No lock guards this list. The thread's end is the hand-over: reading exchanges()
                // while the thread still runs would race with this append.
                mExchanges.append(done);
            }
        }));
        // Started last, once mThread holds the object, because the destructor and wait() work
        // through that pointer.
        mThread->start();
    }
    // A failed check returns from the test early, possibly while the link has minutes left to
    // wait. Asking for interruption first keeps the unbounded wait short; on a thread that has
    // already finished the request does nothing.
    ~LinkThread()
    {
        mThread->requestInterruption();
        mThread->wait();
    }

    // False means the thread still runs after the given time, so tests put the call inside
    // QVERIFY. The default leaves ample room over the 6.1 s of the link's default time-out.
    bool wait(int ms = 20000) { return mThread->wait(ms); }
    // Only sets the thread's flag. The link has to look at it between its waits, which is what the
    // interruption tests measure.
    void requestInterruption() { mThread->requestInterruption(); }
    // Valid once wait() returned true.
    const QVector<Exchange> &exchanges() const { return mExchanges; }

private:
    // Declared before the list, so it is destroyed after it. That is harmless only because the
    // destructor's body has already waited for the thread, which appends to the list.
    std::unique_ptr<QThread> mThread;
    QVector<Exchange> mExchanges;
};

// The device end of a TCP connection, played on the test's thread with blocking calls.
class TcpPeer
{
public:
    // No port is given, so the system picks a free one and tests can run side by side. Call this
    // before connection(), which reads the chosen port back.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost)
    {
        return mServer.listen(address);
    }
    // The string in the form the link reads. The first four characters are "dev=", and tests take
    // mid(4) to get the host and port the link uses as its peer name.
    QByteArray connection() const
    {
        // An IPv6 address needs brackets, or its own colons would be taken for the one before the
        // port: "::1" with port 10001 becomes "dev=[::1]:10001".
        const QHostAddress address = mServer.serverAddress();
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                                 : address.toString();
        return QStringLiteral("dev=%1:%2").arg(host).arg(mServer.serverPort()).toUtf8();
    }
    // Waits up to 5 s for the link to connect. The socket belongs to the server as its child, so
    // it is not deleted here, and a later accept() simply points mSocket at the newer connection.
    bool accept()
    {
        if (!mServer.waitForNewConnection(5000))
            return false;
        mSocket = mServer.nextPendingConnection();
        return mSocket != nullptr;
    }
    // Gathers up to the wanted count, giving up once 5 s pass without new bytes or the connection
    // closes. It may then return fewer, which the caller's comparison shows; bytes beyond the
    // count stay buffered for the next call.
    QByteArray receive(int count)
    {
        while (mSocket->bytesAvailable() < count && mSocket->waitForReadyRead(5000)) {
        }
        return mSocket->read(count);
    }
    // Returns once the bytes are handed to the system, so a pause in the test really falls between
    // two pieces instead of both waiting in Qt's buffer. An empty array writes nothing and returns
    // at once.
    void send(const QByteArray &bytes)
    {
        mSocket->write(bytes);
        while (mSocket->bytesToWrite() > 0 && mSocket->waitForBytesWritten(5000)) {
        }
    }
    QTcpSocket *socket() const { return mSocket; }

private:
    QTcpServer mServer;
    // Null until accept() succeeds. receive() and send() use it unchecked, so they may be called
    // only after an accept() that returned true.
    QTcpSocket *mSocket = nullptr;
};

// The check the panel hands the link, for a device at the address of Request.
void checkWhole(DeviceLink &link)
{
    // Fits the Setup parameter of LinkThread. With this check a link may end a reply after the
    // short grace of silence; the tests that leave it out see the reply end by the silent poll or
    // by the gap.
    link.setWholeCheck(
        [](const char *data, int length) { return isWholeReply(0x7F, data, length); });
}

// A screen reply whose first bytes are a screen reply too: screenReply("ab"), then "cd" and a CRC
// over everything before it.
QByteArray replyWithValidPrefix()
{
    // The first screen already carries its own CRC, so the bytes up to there pass the check alone.
    // The outer CRC covers that inner one and the "cd" after it, so the longer array passes as
    // well.
    QByteArray reply = screenReply("ab") + "cd";
    quint16 crc;
    const quint16 c = crc16(crc, reply.constData(), reply.size());
    // The low byte goes first: a CRC of 0x1234 would be appended as 34 12.
    return reply.append(char(c & 0xFF)).append(char(c >> 8));
}

// The end the link traced for its last reply: "a whole reply, then the grace of silence".
QString tracedEnd(const QStringList &trace)
{
    // The last matching line counts, as a capture may hold several exchanges. From "12 ms reply
    // ended after 5 bytes: silence after the last byte" the part behind the first ": " is
    // returned; empty before any reply has ended, which lets a test poll this.
    const QStringList ends = trace.filter(QStringLiteral("reply ended after "));
    return ends.isEmpty() ? QString() : ends.constLast().section(QStringLiteral(": "), 1);
}

// Must match the link's trace word for word. The grace is the short silence after bytes that
// already check as a whole reply.
const QString GraceEnd = QStringLiteral("a whole reply, then the grace of silence");
// The other ending the tests tell apart: nothing more came for a silent poll, or for the gap= the
// string sets.
const QString SilenceEnd = QStringLiteral("silence after the last byte");

// Collects every Qt message of every thread while it lives.
class MessageCapture
{
public:
    // The new handler replaces the old one and passes nothing on, so captured messages do not
    // reach the console. Create the capture before the link's thread: it then sees the first
    // message and, being destroyed after the thread, is still there for the last.
    MessageCapture() { mPrevious = qInstallMessageHandler(&MessageCapture::handle); }
    // Restores the old handler before clearing the list. The list is static, so without the
    // clearing the next test would find this one's messages in it.
    ~MessageCapture()
    {
        qInstallMessageHandler(mPrevious);
        QMutexLocker lock(&mMutex);
        mMessages.clear();
    }
    // Returns a copy taken under the lock, so a test may look while the link's thread is still
    // logging, as QTRY_COMPARE does in stopWhileTheLineSettles().
    static QStringList messages()
    {
        QMutexLocker lock(&mMutex);
        return mMessages;
    }

private:
    // Qt takes a plain function pointer, so this has to be static and cannot reach an object's
    // members. It runs on whichever thread logs, hence the lock.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&mMutex);
        mMessages << message;
    }
    // Shared by every capture together with the list below. Two captures alive at once would mix
    // their messages, and the first one destroyed would empty the list for both.
    static inline QMutex mMutex;
    static inline QStringList mMessages;
    // What qInstallMessageHandler() returned; kept so that the destructor puts back exactly the
    // handler that was there, be it Qt Test's own or another.
    QtMessageHandler mPrevious;
};

} // namespace

// A slot with a _data() partner runs once for each row that partner adds. A failing QVERIFY or
// QCOMPARE returns from the slot at once, so whatever must be undone, such as a logging rule or a
// running thread, is left to destructors and scope guards.
class tst_DeviceLink : public QObject
{
    Q_OBJECT

private slots:
    void defaultSettings();
    void lenientReading_data();
    void lenientReading();
    void strictReadingAccepts_data();
    void strictReadingAccepts();
    void strictReadingRefuses_data();
    void strictReadingRefuses();
    void gapAndTimeoutItems_data();
    void gapAndTimeoutItems();
    void keyTableIsWhatTheReadingChecks_data();
    void keyTableIsWhatTheReadingChecks();
    void keysHelp();
    void serialPortNames_data();
    void serialPortNames();
    void simulatorExchange_data();
    void simulatorExchange();
    void serialLineOverPseudoTerminal();
    void refusedSettingEndsAtOnce_data();
    void refusedSettingEndsAtOnce();
    void replyCollection_data();
    void replyCollection();
    void gapEndsReply_data();
    void gapEndsReply();
    void oversizedReplyStopsAtCapacity();
    void silentDeviceTimesOut();
    void timeoutItemBoundsSilentDevice();
    void laterExchangeUsesTheSameTimeout();
    void emptyRequestOnlyListens();
    void laterAddressAnswers_data();
    void laterAddressAnswers();
    void slowConnectionIsWaitedFor_data();
    void slowConnectionIsWaitedFor();
    void failuresEndAtOnce_data();
    void failuresEndAtOnce();
    void peerClosesConnection_data();
    void peerClosesConnection();
    void lookupIsBounded_data();
    void lookupIsBounded();
    void noDescriptorOutlivesTheLink();
    void traceShowsEveryChunk();
    void replyEndsOneSilentPollAfterItArrives();
    void bracketedIpv6Host();
    void interruption_data();
    void interruption();
    void connectionTimesOut();
    void wholeReplyEndsAtOnce_data();
    void wholeReplyEndsAtOnce();
    void wholeReplyEndsPress_data();
    void wholeReplyEndsPress();
    void graceCatchesValidPrefix_data();
    void graceCatchesValidPrefix();
    void strayBytesNeverStartAReply_data();
    void strayBytesNeverStartAReply();
    void stopWhileTheLineSettles();
    void serverHandsLateBytesToTheNextConnection();
    void simulatorValidPrefix_data();
    void simulatorValidPrefix();
};

// Covers settings that no string has touched, a link without settings, and a link on a port that
// does not exist. None of the three needs a device.
void tst_DeviceLink::defaultSettings()
{
    // The default port depends on the platform, so the expected name comes from the function and
    // is not written out here.
    const QString port = QString::fromLatin1(defaultSerialPort());
    // Before a connection string names anything, and after an empty one in the window's reading.
    for (const ConnectionSettings &settings :
         {ConnectionSettings(), ConnectionSettings::parse(QString(), Lenient)}) {
        QCOMPARE(settings.dev(), port);
        QVERIFY(settings.isSerial());
        QCOMPARE(settings.baud(), 9600);
        QCOMPARE(settings.adr(), 0);
        QCOMPARE(settings.gapMs(), 0);
        QCOMPARE(settings.timeoutMs(), 6000);
        QCOMPARE(settings.name(), port);
        QVERIFY(settings.isValid());
        QCOMPARE(settings.errorString(), QString());
    }
    // The numbers are written out on purpose next to the constants: comparing the settings with
    // the constants alone would let both change together unnoticed.
    QCOMPARE(ConnectionSettings::DefaultBaud, 9600);
    QCOMPARE(ConnectionSettings::DefaultTimeoutMs, 6000);
    // Wrapped in QByteArray so that the texts are compared and not two pointers.
    QCOMPARE(QByteArray(ConnectionSettings::DefaultConnection),
             QByteArray("dev=127.0.0.1:10001;adr=127"));
    // name= labels the device; the link itself does not use it.
    QCOMPARE(ConnectionSettings::parse(QStringLiteral("dev=COM3;name=Panel 1"), Lenient).name(),
             QStringLiteral("Panel 1"));
    // Without name= the label falls back to dev.
    QCOMPARE(ConnectionSettings::parse(QStringLiteral("dev=COM3"), Lenient).name(),
             QStringLiteral("COM3"));

    // Never opened: nothing to talk to, and nothing to crash on.
    DeviceLink link;
    QCOMPARE(differences(link.settings(), ConnectionSettings()), QString());
    QCOMPARE(link.elapsedMs(), qint64(0));
    // An exchange before open() must still return a complete result: outcome, peer, reason,
    // sentence and time-out are all filled in, although nothing was tried.
    const LinkResult unopened = link.exchange(Request);
    QCOMPARE(unopened.outcome, DeviceLink::Outcome::OpenFailed);
    QCOMPARE(unopened.bytes, QByteArray());
    QVERIFY(unopened.chunks.isEmpty());
    // -1 stands for "no request was written". Later tests use the same value to show that an
    // exchange failed before it sent anything.
    QCOMPARE(unopened.requestMs, qint64(-1));
    QVERIFY(unopened.serial);
    QCOMPARE(unopened.peer, port);
    QCOMPARE(unopened.reason, QStringLiteral("the link was not opened"));
    QCOMPARE(unopened.text, QStringLiteral("cannot open %1: the link was not opened").arg(port));
    QCOMPARE(secondsText(unopened), QStringLiteral("6.1"));

    // The first exchange on a port that is not there, on a thread without an event loop, as the
    // worker's: it ends at once with the system's words and the default time-out.
    const AbsentSerialPort absentPort = absentSerialPort();
    // Written on the other thread and read here after join(), which makes the read safe without a
    // lock. A std::thread brings no Qt event loop with it.
    LinkResult absent;
    std::thread([&absent, &absentPort] {
        DeviceLink absentLink(
            ConnectionSettings::parse(QStringLiteral("dev=") + absentPort.name, Strict));
        absentLink.open();
        absent = absentLink.exchange(Request);
    }).join();
    QCOMPARE(absent.outcome, DeviceLink::Outcome::OpenFailed);
    QCOMPARE(absent.bytes, QByteArray());
    QCOMPARE(absent.requestMs, qint64(-1));
    QVERIFY(absent.serial);
    QCOMPARE(absent.peer, absentPort.name);
    QCOMPARE(absent.reason, absentPort.reason);
    QCOMPARE(absent.text,
             QStringLiteral("cannot open %1: %2").arg(absentPort.name, absentPort.words));
    QCOMPARE(secondsText(absent), QStringLiteral("6.1"));
    // Far below the 6.1 s time-out, so passing shows that the failure was reported when the port
    // was opened and not waited out.
    QVERIFY2(absent.elapsedMs < 3000,
             qPrintable(QStringLiteral("took %1 ms").arg(absent.elapsedMs)));
}

// Rows for the forgiving reading. The baud, adr and port columns hold what the text turns into
// even when it is not a usable number, which is often 0 rather than the default.
void tst_DeviceLink::lenientReading_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("dev");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("adr");
    QTest::addColumn<QString>("host"); // null: the serial path
    // What is left after the number is cut to 16 bits, so it can differ from the digits in the
    // text.
    QTest::addColumn<int>("port");

    // The port name before the string names one.
    const QString before = QString::fromLatin1(defaultSerialPort());
    // Null, which isNull() tells from an empty string. The row "dev=:10001" gives "" and means TCP
    // without a host; using "" here for serial rows would turn them into TCP rows.
    const QString serial;

    QTest::newRow("default of the window")
        << QByteArray("dev=127.0.0.1:10001;adr=127") << "127.0.0.1:10001" << 9600 << 127
        << "127.0.0.1" << 10001;
    QTest::newRow("serial port with baud rate")
        << QByteArray("dev=COM3;baud=115200;adr=5") << "COM3" << 115200 << 5 << serial << 0;
    QTest::newRow("empty text") << QByteArray("") << before << 9600 << 0 << serial << 0;
    QTest::newRow("empty items") << QByteArray(";;") << before << 9600 << 0 << serial << 0;
    QTest::newRow("key without =") << QByteArray("dev") << before << 9600 << 0 << serial << 0;
    // Items are taken from left to right, so 12 is set first and then replaced by 34.
    QTest::newRow("later key overwrites")
        << QByteArray("adr=12;adr=34") << before << 9600 << 34 << serial << 0;
    QTest::newRow("key is case-sensitive")
        << QByteArray("Adr=5") << before << 9600 << 0 << serial << 0;
    QTest::newRow("blank before key") << QByteArray(" adr=5") << before << 9600 << 0 << serial << 0;
    QTest::newRow("blank after key") << QByteArray("adr =5") << before << 9600 << 0 << serial << 0;
    // The leading adr=7 tells two behaviours apart: a later value that does not convert sets the
    // address to 0, where skipping it would leave 7. The next three rows that begin with adr=7
    // work the same way.
    QTest::newRow("hex value") << QByteArray("adr=7;adr=0x10") << before << 9600 << 0 << serial
                               << 0;
    QTest::newRow("trailing junk")
        << QByteArray("adr=7;adr=5x") << before << 9600 << 0 << serial << 0;
    QTest::newRow("empty value") << QByteArray("adr=7;adr=") << before << 9600 << 0 << serial << 0;
    // One more than the largest 32-bit int, 2147483647, so the conversion fails and gives 0 rather
    // than a wrapped negative number.
    QTest::newRow("value beyond 32 bits")
        << QByteArray("adr=7;adr=2147483648") << before << 9600 << 0 << serial << 0;
    // A baud key that is present but unreadable gives 0 and not the default of 9600. The port then
    // refuses the rate when the link opens, which refusedSettingEndsAtOnce() covers.
    QTest::newRow("baud that does not convert")
        << QByteArray("baud=fast") << before << 0 << 0 << serial << 0;
    // The value is the text between the first and the second "=", so "dev=a=b" yields "a" and
    // drops "b". The strict reading refuses such an item.
    QTest::newRow("value ends at second =")
        << QByteArray("dev=a=b") << "a" << 9600 << 0 << serial << 0;
    // The window's reading does not trim, neither in front of the name nor behind it.
    QTest::newRow("dev keeps its blanks")
        << QByteArray("dev= COM3 ") << " COM3 " << 9600 << 0 << serial << 0;
    QTest::newRow("empty port name") << QByteArray("dev=") << "" << 9600 << 0 << serial << 0;
    QTest::newRow("UTF-8 port name")
        << QByteArray("dev=/dev/\xC3\xA9") << "/dev/\u00E9" << 9600 << 0 << serial << 0;
    // A colon anywhere in dev makes it a TCP address, so a port name typed with its colon becomes
    // host COM1 with port 0.
    QTest::newRow("trailing colon is TCP")
        << QByteArray("dev=COM1:") << "COM1:" << 9600 << 0 << "COM1" << 0;
    QTest::newRow("parts after the port ignored")
        << QByteArray("dev=host:10001:x") << "host:10001:x" << 9600 << 0 << "host" << 10001;
    QTest::newRow("empty host") << QByteArray("dev=:10001") << ":10001" << 9600 << 0 << "" << 10001;
    QTest::newRow("port that does not convert")
        << QByteArray("dev=host:abc") << "host:abc" << 9600 << 0 << "host" << 0;
    // 65537 is 65536 + 1, so the low 16 bits leave 1. The strict reading refuses ports above
    // 65535.
    QTest::newRow("port truncated to 16 bits")
        << QByteArray("dev=host:65537") << "host:65537" << 9600 << 0 << "host" << 1;
    // Without brackets the host ends at the first colon, which is the first character here. The
    // host is therefore empty, and the empty text before the next colon gives port 0.
    QTest::newRow("bare IPv6 address")
        << QByteArray("dev=::1:10001") << "::1:10001" << 9600 << 0 << "" << 0;
    QTest::newRow("bracketed IPv6 address")
        << QByteArray("dev=[::1]:10001") << "[::1]:10001" << 9600 << 0 << "::1" << 10001;
    // Inside brackets the colons belong to the host; after "]:" the port is read as in the plain
    // form, so 65537 becomes 1 and ":x" is dropped.
    QTest::newRow("bracketed IPv6, parts after the port ignored")
        << QByteArray("dev=[fe80::1]:65537:x") << "[fe80::1]:65537:x" << 9600 << 0 << "fe80::1"
        << 1;
}

void tst_DeviceLink::lenientReading()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, dev);
    QFETCH(int, baud);
    QFETCH(int, adr);
    QFETCH(QString, host);
    QFETCH(int, port);

    const ConnectionSettings settings = ConnectionSettings::parse(QString::fromUtf8(text), Lenient);
    QCOMPARE(settings.dev(), dev);
    QCOMPARE(settings.baud(), baud);
    QCOMPARE(settings.adr(), adr);
    QCOMPARE(settings.gapMs(), 0);
    QCOMPARE(settings.timeoutMs(), 6000);
    // No row holds a name= item, so the label is the dev text itself.
    QCOMPARE(settings.name(), dev);
    QCOMPARE(settings.isSerial(), host.isNull());
    // The peer as the link should print it: dev for serial, otherwise host and port with brackets
    // when the host holds a colon. Host "::1" and port 10001 give "[::1]:10001"; host "COM1" and
    // port 0 give "COM1:0".
    const QString peer = host.isNull() ? dev
                         : host.contains(QLatin1Char(':'))
                             ? QStringLiteral("[%1]:%2").arg(host).arg(port)
                             : QStringLiteral("%1:%2").arg(host).arg(port);
    if (!host.isNull()) {
        QCOMPARE(settings.hostPort().host(), host);
        // Cast because QCOMPARE wants both sides to have the same type, and the column is an int.
        QCOMPARE(int(settings.hostPort().port()), port);
        QCOMPARE(settings.hostPort().toString(), peer);
    }

    // The link goes where the settings say; a link never opened touches no port or host.
    DeviceLink link(settings);
    const LinkResult result = link.exchange(Request);
    QCOMPARE(result.outcome, DeviceLink::Outcome::OpenFailed);
    QCOMPARE(result.serial, host.isNull());
    QCOMPARE(result.peer, peer);

    // Where the tools' reading takes the same text, it says the same.
    const ConnectionSettings strict = ConnectionSettings::parse(QString::fromUtf8(text), Strict);
    // Rows that the strict reading refuses need only carry some reason here; the wording is pinned
    // in strictReadingRefuses(). For the rows it takes, every item must agree with the lenient
    // reading.
    if (strict.isValid())
        QCOMPARE(differences(strict, settings), QString());
    else
        QVERIFY(!strict.errorString().isEmpty());

    // The window's reading refuses nothing.
    QCOMPARE(settings.errorString(), QString());
    QVERIFY(settings.isValid());
}

// Mostly the two ends of each range, one row per end, so a limit that moves by one fails a row
// that names it.
void tst_DeviceLink::strictReadingAccepts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field"); // the item the row is about
    QTest::addColumn<int>("value");     // what it reads as
    QTest::addColumn<QString>("peer");  // the host and port of TCP; null: serial

    // Null again stands for serial, as the test decides by isNull().
    const QString serial;
    QTest::newRow("default of the window")
        << QString::fromLatin1(ConnectionSettings::DefaultConnection) << "adr" << 127
        << "127.0.0.1:10001";
    QTest::newRow("lowest adr") << "dev=COM3;adr=0"
                                << "adr" << 0 << serial;
    QTest::newRow("highest adr") << "dev=COM3;adr=255"
                                 << "adr" << 255 << serial;
    QTest::newRow("lowest baud") << "dev=COM3;baud=1"
                                 << "baud" << 1 << serial;
    // The largest 32-bit int. The upper end for baud is what the type holds, and 2147483648 is
    // refused in the rows of strictReadingRefuses_data().
    QTest::newRow("highest baud a number holds") << "dev=COM3;baud=2147483647"
                                                 << "baud" << 2147483647 << serial;
    QTest::newRow("shortest gap") << "dev=COM3;gap=1"
                                  << "gap" << 1 << serial;
    QTest::newRow("longest gap") << "dev=COM3;gap=10000"
                                 << "gap" << 10000 << serial;
    QTest::newRow("shortest time-out") << "dev=COM3;timeout=1"
                                       << "timeout" << 1 << serial;
    QTest::newRow("longest time-out") << "dev=COM3;timeout=600000"
                                      << "timeout" << 600000 << serial;
    QTest::newRow("lowest port") << "dev=127.0.0.1:1"
                                 << "port" << 1 << "127.0.0.1:1";
    QTest::newRow("highest port") << "dev=127.0.0.1:65535"
                                  << "port" << 65535 << "127.0.0.1:65535";
    QTest::newRow("bracketed IPv6 address") << "dev=[::1]:10001"
                                            << "port" << 10001 << "[::1]:10001";
    // All six keys in one string, so that no item disturbs another. Only the time-out is pinned by
    // number, and the comparison with the lenient reading covers the rest.
    QTest::newRow("host name and every item")
        << "dev=localhost:10001;baud=19200;adr=3;gap=20;timeout=3000;name=Panel"
        << "timeout" << 3000 << "localhost:10001";
    QTest::newRow("later item overrides") << "dev=COM3;adr=1;adr=2"
                                          << "adr" << 2 << serial;
    // The empty text after the last semicolon must not count as an item without "=".
    QTest::newRow("a last ; ends the items") << "dev=COM3;baud=19200;"
                                             << "baud" << 19200 << serial;
    // Leaving dev out is allowed as long as another item is there; the empty string is refused.
    QTest::newRow("no dev: the default port") << "adr=9"
                                              << "adr" << 9 << serial;
}

void tst_DeviceLink::strictReadingAccepts()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(int, value);
    QFETCH(QString, peer);

    const ConnectionSettings settings = ConnectionSettings::parse(text, Strict);
    // On failure the reading's own words are printed, which say at once which item was refused.
    QVERIFY2(settings.isValid(), qPrintable(settings.errorString()));
    QCOMPARE(settings.errorString(), QString());
    // Lets a row name the one value it is about. The port sits in the same map although it comes
    // from dev and has no key of its own.
    const QMap<QString, int> values{{QStringLiteral("adr"), settings.adr()},
                                    {QStringLiteral("baud"), settings.baud()},
                                    {QStringLiteral("gap"), settings.gapMs()},
                                    {QStringLiteral("timeout"), settings.timeoutMs()},
                                    {QStringLiteral("port"), settings.hostPort().port()}};
    // Guards against a mistyped field name: QMap::value() gives 0 for a missing key, which would
    // satisfy the row that expects adr to be 0.
    QVERIFY(values.contains(field));
    QCOMPARE(values.value(field), value);
    QCOMPARE(settings.isSerial(), peer.isNull());
    if (!peer.isNull())
        QCOMPARE(settings.hostPort().toString(), peer);
    // The tools and the window read a string the tools take alike.
    QCOMPARE(differences(settings, ConnectionSettings::parse(text, Lenient)), QString());
}

// Each row names the part of the string the message must quote. The full message is given where
// its wording matters to the user, and otherwise only the quoted part is checked.
void tst_DeviceLink::strictReadingRefuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("item");  // what the refusal names
    QTest::addColumn<QString>("error"); // the whole line, where the row pins it

    const QString address =
        QStringLiteral(" is not a device address: use a whole number from 0 to 255");
    const QString baud = QStringLiteral(" is not a baud rate: use a positive whole number");
    const QString gap = QStringLiteral(" is not a silence the link can wait for: use auto or "
                                       "a whole number of milliseconds from 1 to 10000");
    const QString timeout = QStringLiteral(" is not a time-out the link can wait out: use a "
                                           "whole number of milliseconds from 1 to 600000");
    // Keeps its marker open; the rows fill in the port with arg(), which gives for example ": port
    // 65536 is not a whole number from 1 to 65535".
    const QString port = QStringLiteral(": port %1 is not a whole number from 1 to 65535");
    const QString empty = QStringLiteral("the connection string is empty: name the device with "
                                         "dev=, for example dev=127.0.0.1:10001;adr=127");
    // Left empty to mean that the wording is not pinned; the test then skips the comparison of the
    // whole message.
    const QString any;

    QTest::newRow("adr below 0") << "dev=COM3;adr=-1"
                                 << "adr=-1"
                                 << "adr=-1" + address;
    QTest::newRow("adr above 255") << "dev=COM3;adr=256"
                                   << "adr=256"
                                   << "adr=256" + address;
    QTest::newRow("adr in hex") << "dev=COM3;adr=0x10"
                                << "adr=0x10"
                                << "adr=0x10" + address;
    QTest::newRow("adr with trailing junk") << "dev=COM3;adr=5x"
                                            << "adr=5x" << any;
    // The first adr is fine, but the later one would win, so it is checked too and it is the one
    // named.
    QTest::newRow("unusable later adr") << "dev=COM3;adr=1;adr=300"
                                        << "adr=300"
                                        << "adr=300" + address;
    QTest::newRow("baud of 0") << "dev=COM3;baud=0"
                               << "baud=0"
                               << "baud=0" + baud;
    QTest::newRow("baud beyond a number") << "dev=COM3;baud=2147483648"
                                          << "baud=2147483648"
                                          << "baud=2147483648" + baud;
    QTest::newRow("baud in words") << "dev=COM3;baud=fast"
                                   << "baud=fast"
                                   << "baud=fast" + baud;
    QTest::newRow("gap of 0") << "dev=COM3;gap=0"
                              << "gap=0"
                              << "gap=0" + gap;
    QTest::newRow("gap above 10 s") << "dev=COM3;gap=10001"
                                    << "gap=10001"
                                    << "gap=10001" + gap;
    QTest::newRow("timeout of 0") << "dev=COM3;timeout=0"
                                  << "timeout=0"
                                  << "timeout=0" + timeout;
    QTest::newRow("timeout above ten minutes") << "dev=COM3;timeout=600001"
                                               << "timeout=600001"
                                               << "timeout=600001" + timeout;
    // QString::toInt() would read "+500" as 500, yet the strict reading takes digits only.
    // gapAndTimeoutItems_data() shows that the window passes over the same text and keeps 6000.
    QTest::newRow("timeout with a sign") << "dev=COM3;timeout=+500"
                                         << "timeout=+500" << any;
    QTest::newRow("port 0") << "dev=127.0.0.1:0"
                            << "dev=127.0.0.1:0"
                            << "dev=127.0.0.1:0" + port.arg(0);
    QTest::newRow("port above 65535") << "dev=127.0.0.1:65536"
                                      << "dev=127.0.0.1:65536"
                                      << "dev=127.0.0.1:65536" + port.arg(65536);
    QTest::newRow("port mistyped with a digit too many")
        << "dev=127.0.0.1:99999"
        << "dev=127.0.0.1:99999"
        << "dev=127.0.0.1:99999: port 99999 is not a whole number from 1 to 65535";
    QTest::newRow("no host, port in words") << "dev=:abc"
                                            << "dev=:abc" << any;
    QTest::newRow("empty port") << "dev=127.0.0.1:"
                                << "dev=127.0.0.1:" << any;
    QTest::newRow("parts after the port") << "dev=host:10001:x"
                                          << "dev=host:10001:x" << any;
    // The message shows the same address written the right way, ready to be copied.
    QTest::newRow("IPv6 address without brackets")
        << "dev=::1:10001"
        << "dev=::1:10001"
        << "dev=::1:10001: an IPv6 address goes in brackets: [::1]:10001";
    QTest::newRow("bracket without port") << "dev=[::1]10001"
                                          << "dev=[::1]10001" << any;
    QTest::newRow("IPv4 address in brackets") << "dev=[127.0.0.1]:10001"
                                              << "dev=[127.0.0.1]:10001" << any;
    // Only a semicolon separates items, so this is a single item with two "=" in it. The message
    // names the second "=" instead of calling the port wrong.
    QTest::newRow("comma for a semicolon")
        << "dev=127.0.0.1:31001,adr=127"
        << "dev=127.0.0.1:31001,adr=127"
        << "dev=127.0.0.1:31001,adr=127 holds a second \"=\": a value cannot hold \"=\" or \";\"";
    // A key that differs only in case, or by a blank as in the next row, gets a suggestion. One
    // that resembles none gets the list of items.
    QTest::newRow("key in another case") << "Dev=x"
                                         << "Dev=x"
                                         << "unknown item Dev=x: did you mean dev?";
    QTest::newRow("blank after key") << "dev=COM3;adr =5"
                                     << "adr =5"
                                     << "unknown item adr =5: did you mean adr?";
    QTest::newRow("key like none")
        << "dev=COM3;colour=red"
        << "colour=red"
        << "unknown item colour=red: the items are dev, baud, adr, gap, timeout and name";
    // The item column is empty here and an empty string is contained in any text, so the pinned
    // message is what gives this row and the next their meaning.
    QTest::newRow("empty string") << ""
                                  << "" << empty;
    QTest::newRow("blanks alone") << "  "
                                  << "" << empty;
    QTest::newRow("empty dev") << "dev="
                               << "dev="
                               << "dev= names no device: give a serial port, or host:port for TCP";
    // The item is quoted and its control character written as an escape. The raw carriage return
    // would otherwise reach the terminal and upset the line.
    QTest::newRow("a carriage return pasted into dev")
        << "dev=COM3\r;adr=5"
        << "\"dev=COM3\\r\""
        << "\"dev=COM3\\r\" holds a control character: retype it";
    QTest::newRow("a tab in a number") << "dev=COM3;adr=\t5"
                                       << "\"adr=\\t5\""
                                       << "\"adr=\\t5\" holds a control character: retype it";
    // A line break does not separate items, so all of the text is one item and is quoted whole,
    // with the break shown as "\n" to keep the message on one line.
    QTest::newRow("a line break between items")
        << "dev=COM3\nadr=5"
        << "\"dev=COM3\\nadr=5\""
        << "\"dev=COM3\\nadr=5\" holds a control character: retype it";
    // The item is "adr=" and 100000 nines, so 100004 characters. The 80 that are quoted are the 4
    // of "adr=" and 76 nines.
    QTest::newRow("a 100 KB value, named by its first 80 characters and its length")
        << (QStringLiteral("dev=COM3;adr=") + QString(100000, QLatin1Char('9')))
        << "(100004 characters)"
        << (QStringLiteral("\"adr=") + QString(76, QLatin1Char('9')) +
            QStringLiteral("\"... (100004 characters) is not a device address: use a whole "
                           "number from 0 to 255"));
    QTest::newRow("dev of blanks alone")
        << "dev=  ;adr=5"
        << "dev="
        << "dev= names no device: give a serial port, or host:port for TCP";
    QTest::newRow("item without =") << "dev=COM3;baud"
                                    << "\"baud\""
                                    << "item \"baud\" has no \"=\": write key=value";
    QTest::newRow("key alone") << "dev"
                               << "\"dev\""
                               << "item \"dev\" has no \"=\": write key=value";
    // The first wrong item in the string is the one named.
    QTest::newRow("gap wrong before baud") << "dev=COM3;gap=0;baud=x"
                                           << "gap=0"
                                           << "gap=0" + gap;
    // The same two faults as in the row before, in the other order. Together they show that the
    // order in the string decides, not the order of the keys in the table.
    QTest::newRow("baud wrong before gap") << "dev=COM3;baud=x;gap=0"
                                           << "baud=x"
                                           << "baud=x" + baud;
}

// Besides the refusal itself, this checks that the message can be printed as one line and that the
// window would still take the same text.
void tst_DeviceLink::strictReadingRefuses()
{
    QFETCH(QString, text);
    QFETCH(QString, item);
    QFETCH(QString, error);

    const ConnectionSettings settings = ConnectionSettings::parse(text, Strict);
    QVERIFY(!settings.isValid());
    // errorString() is the sentence a tool shows the user, so it has to name the wrong item in the
    // user's own spelling.
    const QString said = settings.errorString();
    QVERIFY2(said.contains(item), qPrintable(said));
    QVERIFY2(!said.contains(QLatin1Char('\n')), qPrintable(said));
    if (!error.isEmpty())
        QCOMPARE(said, error);
    // The window's reading takes the same text without a word.
    const ConnectionSettings lenient = ConnectionSettings::parse(text, Lenient);
    QCOMPARE(lenient.errorString(), QString());
    QVERIFY(lenient.isValid());
}

// The rows come from the key table itself, so a numeric key added to it is tested without a change
// here.
void tst_DeviceLink::keyTableIsWhatTheReadingChecks_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    for (const ConnectionSettings::Key &key : ConnectionSettings::keys()) {
        // dev and name hold text and have no range to step over, so they get no row.
        if (key.isNumber())
            QTest::newRow(key.name) << QString::fromLatin1(key.name) << key.minimum << key.maximum;
    }
}

// The help and the manual give each number's range from the table: the tools' reading takes both
// ends and refuses a step beyond either, with the same numbers in its words.
void tst_DeviceLink::keyTableIsWhatTheReadingChecks()
{
    QFETCH(QString, key);
    QFETCH(int, minimum);
    QFETCH(int, maximum);

    // Takes a qint64 because the step beyond baud's maximum, 2147483648, does not fit an int.
    const auto read = [&key](qint64 value) {
        return ConnectionSettings::parse(QStringLiteral("dev=COM3;%1=%2").arg(key).arg(value),
                                         Strict);
    };
    QVERIFY2(read(minimum).isValid(), qPrintable(read(minimum).errorString()));
    QVERIFY2(read(maximum).isValid(), qPrintable(read(maximum).errorString()));
    // Widened before the subtraction and the addition; in int, 2147483647 + 1 would overflow. For
    // adr the two values tried are -1 and 256.
    for (const qint64 beyond : {qint64(minimum) - 1, qint64(maximum) + 1}) {
        const ConnectionSettings refused = read(beyond);
        QVERIFY2(!refused.isValid(), qPrintable(QString::number(beyond)));
        // baud's words say "positive", which is its range from 1.
        if (key != QLatin1String("baud"))
            QVERIFY2(refused.errorString().endsWith(
                         QStringLiteral(" from %1 to %2").arg(minimum).arg(maximum)),
                     qPrintable(refused.errorString()));
    }
}

void tst_DeviceLink::keysHelp()
{
    // An indent of 2 and a width of 79 columns, which is what the checks on each line below
    // expect.
    const QString help = ConnectionSettings::keysHelp(2, 79);
    const QStringList lines = help.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList named;
    for (const QString &line : lines) {
        QVERIFY2(line.size() <= 79, qPrintable(line));
        QVERIFY2(line.startsWith(QLatin1String("  ")), qPrintable(line));
        // A line whose third character is not blank begins a key, while deeper-indented lines
        // continue the one above. Of such a line, the text up to "=" is the key's name.
        if (line.at(2) != QLatin1Char(' '))
            named << line.mid(2).section(QLatin1Char('='), 0, 0);
    }
    // Every key once, in the order the strict reading names them when one is unknown.
    QCOMPARE(named, (QStringList{"dev", "baud", "adr", "gap", "timeout", "name"}));
    QCOMPARE(ConnectionSettings::parse(QStringLiteral("dev=COM3;colour=red"), Strict).errorString(),
             QStringLiteral("unknown item colour=red: the items are dev, baud, adr, gap, timeout "
                            "and name"));
    // Joins the wrapped lines with single blanks, so that a phrase is found wherever the help
    // happens to break it.
    const QString flat = help.simplified();
    for (const char *said : {"1 to 10000 ms; default: auto", "1 to 600000 ms; default: 6000",
                             "0 to 255; default: 0", "1 to 2147483647; default: 9600"})
        QVERIFY2(flat.contains(QLatin1String(said)), qPrintable(help));
    QVERIFY2(flat.contains(QStringLiteral("default: the first serial port, %1")
                               .arg(QLatin1String(defaultSerialPort()))),
             qPrintable(help));
}

// The second column matters on Windows alone; elsewhere the test expects each of these names to be
// accepted.
void tst_DeviceLink::serialPortNames_data()
{
    QTest::addColumn<QString>("dev");
    QTest::addColumn<QString>("windowsError"); // empty: a port on Windows too

    const QString notAPort = QStringLiteral(
        " is not a serial port (COM1 to COM256, or \\\\.\\COMn); for TCP write host:port");
    QTest::newRow("COM1") << "COM1" << QString();
    QTest::newRow("the highest COM port, in small letters") << "com256" << QString();
    QTest::newRow("the long spelling, taken as it stands") << "\\\\.\\COM300" << QString();
    QTest::newRow("COM0") << "COM0"
                          << "dev=COM0" + notAPort;
    QTest::newRow("COM257, beyond the highest") << "COM257"
                                                << "dev=COM257" + notAPort;
    QTest::newRow("a Linux device") << "/dev/ttyS0"
                                    << "dev=/dev/ttyS0" + notAPort;
    QTest::newRow("a host without its port") << "myhost"
                                             << "dev=myhost" + notAPort;
}

// A name that cannot be a port is refused before anything opens, where it would fail only at the
// first press (exit 5 from the tools). Elsewhere any name may be a device file.
void tst_DeviceLink::serialPortNames()
{
    QFETCH(QString, dev);
    QFETCH(QString, windowsError);

    // Decided at run time, so the same table serves each platform.
    const bool windows = QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
    const ConnectionSettings settings =
        ConnectionSettings::parse(QStringLiteral("dev=%1;adr=1").arg(dev), Strict);
    QCOMPARE(settings.errorString(), windows ? windowsError : QString());
    // Holds in the refused case as well: the settings keep the name as typed, beside the reason
    // for refusing it.
    QCOMPARE(settings.dev(), dev);
    QVERIFY(settings.isSerial());
    // The window's reading takes it as written, and the open says why not.
    const ConnectionSettings lenient =
        ConnectionSettings::parse(QStringLiteral("dev=%1;adr=1").arg(dev), Lenient);
    QVERIFY(lenient.isValid());
    QCOMPARE(lenient.dev(), dev);
}

// Each row gives both readings of one string, because they part exactly where a value is out of
// range: the window keeps the earlier or default value, the tools refuse.
void tst_DeviceLink::gapAndTimeoutItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("gap");     // gapMs() in the window's reading; 0: the silent poll
    QTest::addColumn<int>("timeout"); // timeoutMs() in the window's reading
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("error"); // the tools' reading; empty: usable

    const QString gapRange =
        QStringLiteral(" is not a silence the link can wait for: use auto or a whole "
                       "number of milliseconds from 1 to 10000");
    const QString timeoutRange =
        QStringLiteral(" is not a time-out the link can wait out: use a whole number of "
                       "milliseconds from 1 to 600000");
    QTest::newRow("neither: a silent poll, 6 s")
        << "dev=127.0.0.1:10001;adr=127" << 0 << 6000 << "6.1" << QString();
    QTest::newRow("gap alone") << "dev=h:1;gap=5" << 5 << 6000 << "6.1" << QString();
    // The seconds in these rows fit one poll more than the full hundreds: 500 ms is 5 + 1 = 6
    // polls or 0.6 s, 1 ms is 0 + 1 = 1 poll or 0.1 s, and 600000 ms is 6001 polls or 600.1 s.
    QTest::newRow("timeout alone, rounded up to whole polls")
        << "timeout=500" << 0 << 500 << "0.6" << QString();
    QTest::newRow("both, in any order")
        << "timeout=2000;adr=1;gap=20" << 20 << 2000 << "2.1" << QString();
    QTest::newRow("timeout below a poll is one poll")
        << "timeout=1" << 0 << 1 << "0.1" << QString();
    QTest::newRow("largest of each")
        << "gap=10000;timeout=600000" << 10000 << 600000 << "600.1" << QString();
    QTest::newRow("later item overrides") << "gap=5;gap=40" << 40 << 6000 << "6.1" << QString();
    QTest::newRow("auto: the default, named") << "gap=auto" << 0 << 6000 << "6.1" << QString();
    // auto reads as 0, the value that stands for the silent poll, so it must overwrite the 5 and
    // not be passed over like an unusable number.
    QTest::newRow("auto overrides a number") << "gap=5;gap=auto" << 0 << 6000 << "6.1" << QString();
    QTest::newRow("auto in capitals is no value") << "gap=5;gap=AUTO" << 5 << 6000 << "6.1"
                                                  << "gap=AUTO" + gapRange;
    QTest::newRow("gap of 0 would end a reply at its first byte") << "gap=0" << 0 << 6000 << "6.1"
                                                                  << "gap=0" + gapRange;
    QTest::newRow("negative gap") << "gap=-5" << 0 << 6000 << "6.1"
                                  << "gap=-5" + gapRange;
    QTest::newRow("gap in seconds") << "gap=0.5" << 0 << 6000 << "6.1"
                                    << "gap=0.5" + gapRange;
    QTest::newRow("gap with a unit") << "gap=5ms" << 0 << 6000 << "6.1"
                                     << "gap=5ms" + gapRange;
    QTest::newRow("gap above 10 s") << "gap=10001" << 0 << 6000 << "6.1"
                                    << "gap=10001" + gapRange;
    QTest::newRow("empty gap") << "gap=" << 0 << 6000 << "6.1"
                               << "gap=" + gapRange;
    QTest::newRow("unusable later gap leaves the earlier one, but is refused")
        << "gap=5;gap=0" << 5 << 6000 << "6.1"
        << "gap=0" + gapRange;
    QTest::newRow("timeout of 0") << "timeout=0" << 0 << 6000 << "6.1"
                                  << "timeout=0" + timeoutRange;
    QTest::newRow("timeout with a sign") << "timeout=+500" << 0 << 6000 << "6.1"
                                         << "timeout=+500" + timeoutRange;
    // 4294967296 is 2 to the power of 32 and would be 0 if cut to 32 bits. The window must keep
    // 6000 instead.
    QTest::newRow("timeout beyond 32 bits") << "timeout=4294967296" << 0 << 6000 << "6.1"
                                            << "timeout=4294967296" + timeoutRange;
    QTest::newRow("timeout above ten minutes") << "timeout=600001" << 0 << 6000 << "6.1"
                                               << "timeout=600001" + timeoutRange;
    QTest::newRow("the first wrong item is named") << "gap=0;baud=x" << 0 << 6000 << "6.1"
                                                   << "gap=0" + gapRange;
    QTest::newRow("baud wrong before the gap")
        << "baud=x;gap=0" << 0 << 6000 << "6.1"
        << "baud=x is not a baud rate: use a positive whole number";
    QTest::newRow("key is case-sensitive") << "Gap=0;TIMEOUT=1" << 0 << 6000 << "6.1"
                                           << "unknown item Gap=0: did you mean gap?";
}

void tst_DeviceLink::gapAndTimeoutItems()
{
    QFETCH(QString, text);
    QFETCH(int, gap);
    QFETCH(int, timeout);
    QFETCH(QString, seconds);
    QFETCH(QString, error);

    const ConnectionSettings settings = ConnectionSettings::parse(text, Lenient);
    QCOMPARE(settings.gapMs(), gap);
    QCOMPARE(settings.timeoutMs(), timeout);
    // The time-out as the link's words give it; a link never opened says at once.
    DeviceLink link(settings);
    // Without open() the exchange returns at once and still reports its time-out, so even the row
    // with 600.1 s costs no waiting.
    const LinkResult result = link.exchange(Request);
    QCOMPARE(secondsText(result), seconds);
    // A second exchange on the same link uses the same time-out.
    QCOMPARE(secondsText(link.exchange(Request)), seconds);

    const ConnectionSettings strict = ConnectionSettings::parse(text, Strict);
    QCOMPARE(strict.errorString(), error);
    // Ties the two ways of asking together: a reading is valid exactly when it has nothing to say.
    QCOMPARE(strict.isValid(), error.isEmpty());
    if (strict.isValid())
        QCOMPARE(differences(strict, settings), QString());
    // The window's reading refuses nothing.
    QCOMPARE(settings.errorString(), QString());
    QVERIFY(settings.isValid());
}

// The same exchange by three routes to one simulator, which are an address, a host name the link
// has to look up, and a serial port.
void tst_DeviceLink::simulatorExchange_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("byName");
    QTest::newRow("TCP") << QStringList() << false;
    // The link looks a host name up itself and connects to its addresses in turn.
    QTest::newRow("TCP by host name") << QStringList() << true;
    QTest::newRow("pseudo-terminal") << QStringList{QStringLiteral("--pty")} << false;
}

void tst_DeviceLink::simulatorExchange()
{
    QFETCH(QStringList, args);
    QFETCH(bool, byName);
    if (args.contains(QStringLiteral("--pty")))
        SKIP_WITHOUT_PSEUDO_TERMINALS();
    SimProcess sim(args);
    QVERIFY2(sim.start(), "the simulator did not come up");
    // Read after start(), when the simulator is up and its port or terminal name is known. By
    // name, only the address is swapped for localhost and the port stays.
    QString connection = sim.connectionString();
    if (byName)
        connection.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));

    // The simulator's string is one the tools take.
    const ConnectionSettings settings = ConnectionSettings::parse(connection, Strict);
    QVERIFY2(settings.isValid(), qPrintable(settings.errorString()));
    QCOMPARE(settings.isSerial(), args.contains(QStringLiteral("--pty")));
    DeviceLink link(settings);
    link.open();
    // The request lines as the simulator should log them, collected here and compared at the end
    // in the order sent.
    QStringList sent;
    // The second exchange on the same link shows that it stays usable.
    for (KeyCommand key : {Dw, Up}) {
        quint16 crc = 0;
        char request[KeyRequestSize];
        buildKeyRequest(crc, settings.adr(), key, request);
        sent << QStringLiteral("request ") + hexBytes(QByteArray(request, KeyRequestSize));
        // The length is given explicitly, as a request is binary and a zero byte in it would
        // otherwise end the array early.
        const LinkResult result = link.exchange(QByteArray(request, KeyRequestSize));
        const int n = result.bytes.size();
        // The checks on the frame that follow need a real reply; on failure the link's own
        // sentence is printed, which says what happened instead.
        QVERIFY2(n > 5, qPrintable(result.text));
        QCOMPARE(result.outcome, DeviceLink::Outcome::Reply);
        QCOMPARE(result.text, QStringLiteral("reply of %1 bytes").arg(n));
        QCOMPARE(result.serial, settings.isSerial());
        QCOMPARE(result.peer,
                 settings.isSerial() ? settings.dev() : settings.hostPort().toString());
        QCOMPARE(chunkFault(result), QString());
        // The link hands over whatever bytes came without judging them, so the CRC has to be
        // checked here.
        QVERIFY2(checkReply(crc, result.bytes.constData(), n), "the reply's CRC does not hold");
    }
    // The reply can reach the link before the simulator's log lines have reached this process, so
    // wait for both lines before taking them.
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 2));
    QStringList received = sim.takeLines().filter(QRegularExpression(QStringLiteral("^request ")));
    QCOMPARE(received, sent);
}

void tst_DeviceLink::serialLineOverPseudoTerminal()
{
    SKIP_WITHOUT_PSEUDO_TERMINALS();
    // Declared before the link's thread, so it is destroyed after it and the port does not vanish
    // under a running link.
    PtyPair pty;
    QVERIFY2(pty.isValid(), "openpty failed");

    LinkThread run("dev=" + QByteArray(pty.name()) + ";baud=115200");
    // Having the request proves that the link has set up the line and still holds the port open,
    // waiting for a reply. That makes this the moment to read the line's settings.
    QCOMPARE(hexBytes(pty.receive(Request.size())), hexBytes(Request));

    // The link has set the line before writing; the port restores it when closed.
    PtyPair::Line line;
    QVERIFY(pty.line(&line));
    QCOMPARE(line.outputBaud, 115200);
    QCOMPARE(line.inputBaud, 115200);
    QCOMPARE(line.dataBits, 8);
    QVERIFY(!line.parity);
    QVERIFY(!line.twoStopBits);
    QVERIFY(!line.hardwareFlowControl);
    QVERIFY(!line.softwareFlowControl);

    // The length is spelled out because two zero bytes lie inside: 3 bytes, the 6 of "screen" and
    // 2 more make 11. No whole-reply check is set, so any bytes do and the silent poll ends the
    // reply.
    const QByteArray reply("\x01\x42\x00screen\x00\x7F", 11);
    QVERIFY(pty.send(reply));
    QVERIFY(run.wait());
    QCOMPARE(run.exchanges().size(), 1);
    const LinkThread::Exchange done = run.exchanges().at(0);
    QCOMPARE(hexBytes(done.reply), hexBytes(reply));
    QCOMPARE(done.outcome, DeviceLink::Outcome::Reply);
    QCOMPARE(done.text, QStringLiteral("reply of 11 bytes"));
    QVERIFY(done.result.serial);
    QCOMPARE(done.result.peer, QString::fromLocal8Bit(pty.name()));
    QCOMPARE(chunkFault(done.result), QString());
}

// The first row is refused by Qt itself, the others by the applier the test puts in, so each step
// of setting up the line is seen failing without special hardware.
void tst_DeviceLink::refusedSettingEndsAtOnce_data()
{
    QTest::addColumn<QByteArray>("baud");
    QTest::addColumn<int>("refused");     // a DeviceLink::Setting the test's port refuses, or -1
    QTest::addColumn<QString>("words");   // after "cannot set up <port>: "
    QTest::addColumn<QString>("russian"); // the same in Russian, the system's words aside

    using Setting = DeviceLink::Setting;
    // The window takes any baud; Qt refuses one below 1 on every port, a pseudo-terminal too.
    QTest::newRow("baud rate 0, refused by the port")
        << QByteArray("baud=0") << -1
        << QStringLiteral("baud rate 0 refused: Invalid baud rate value")
        << QStringLiteral("скорость 0 бод отклонена: Invalid baud rate value");
    // A pseudo-terminal takes the line's other settings; a real adapter may not.
    QTest::newRow("flow control refused")
        << QByteArray("baud=9600") << int(Setting::FlowControl)
        << QStringLiteral("no flow control refused: ")
        << QStringLiteral("отключение управления потоком отклонено: ");
    QTest::newRow("parity refused")
        << QByteArray("baud=9600") << int(Setting::Parity) << QStringLiteral("no parity refused: ")
        << QStringLiteral("режим без чётности отклонён: ");
    QTest::newRow("data bits refused") << QByteArray("baud=9600") << int(Setting::DataBits)
                                       << QStringLiteral("8 data bits refused: ")
                                       << QStringLiteral("режим 8 бит данных отклонён: ");
    // The words stop after "refused: " because what follows is the system's text for the port's
    // state, which the test does not pin.
    QTest::newRow("stop bits refused") << QByteArray("baud=9600") << int(Setting::StopBits)
                                       << QStringLiteral("one stop bit refused: ")
                                       << QStringLiteral("один стоповый бит отклонён: ");
}

void tst_DeviceLink::refusedSettingEndsAtOnce()
{
    QFETCH(QByteArray, baud);
    QFETCH(int, refused);
    QFETCH(QString, words);
    QFETCH(QString, russian);

    SKIP_WITHOUT_PSEUDO_TERMINALS();
    PtyPair pty;
    QVERIFY2(pty.isValid(), "openpty failed");
    // Created before the thread, so the trace of the opening is complete.
    MessageCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.link.debug=true"));
    // An empty rule set returns logging to its default when the test ends, also when a check fails
    // halfway. Otherwise later tests that expect a silent console would see the trace.
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    LinkThread run("dev=" + QByteArray(pty.name()) + ";" + baud, [refused](DeviceLink &link) {
        if (refused < 0)
            return;
        // Returns false for the chosen setting without touching the port, and passes the others to
        // the real applySetting(). The link therefore gets as far as the refused step and no
        // further.
        link.setSettingApplier([refused](SerialLine &port, DeviceLink::Setting setting, int rate) {
            return int(setting) != refused && DeviceLink::applySetting(port, setting, rate);
        });
    });
    QVERIFY(run.wait());
    // value(0) gives a default exchange if none was recorded, so the outcome check fails cleanly
    // where at(0) would stop the program.
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.outcome, DeviceLink::Outcome::SettingRefused);
    const QString expected =
        QStringLiteral("cannot set up %1: %2").arg(QString::fromLocal8Bit(pty.name()), words);
    QVERIFY2(done.text.startsWith(expected), qPrintable(done.text));
    QVERIFY2(done.result.reason.startsWith(words), qPrintable(done.result.reason));
    // One sentence in Russian too, with the system's words at its end as they came.
    QCOMPARE(done.result.phrase.english(), done.text);
    const QString shown = done.result.phrase.in(Language::forNames({QStringLiteral("ru")}));
    // What the system added behind the expected words. In the baud row the words already include
    // that part, so this is empty and the Russian sentence ends with them too.
    const QString system = done.result.reason.mid(words.size());
    QCOMPARE(shown, QStringLiteral("не удаётся настроить %1: %2%3")
                        .arg(QString::fromLocal8Bit(pty.name()), russian, system));
    QCOMPARE(done.reply, QByteArray());
    QCOMPARE(done.result.requestMs, qint64(-1));
    // Known at open, not after the 6.1 s of a silent device.
    QVERIFY2(done.ms < 3000, qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));

    // Nothing went down the line, and the trace says why.
    QVERIFY(pty.staysSilent(200));
    // The link's thread has ended, so the list is complete. It must show the refusal exactly once,
    // no request at all, and the refused setting as the last word on the reply.
    const QStringList trace = capture.messages();
    QVERIFY2(trace.filter(QStringLiteral("request ")).isEmpty(), qPrintable(trace.join('\n')));
    QVERIFY2(trace.filter(words).size() == 1, qPrintable(trace.join('\n')));
    QVERIFY2(trace.last().endsWith(
                 QStringLiteral("reply ended after 0 bytes: the port refused a setting")),
             qPrintable(trace.join('\n')));
}

// The pauses lie well to either side of the 100 ms silent poll: 30 ms keeps one reply together,
// 400 ms splits it.
void tst_DeviceLink::replyCollection_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");

    // Built with its length; from a plain string literal the array would stop at the zero byte
    // after 0x10.
    const QByteArray withNul("\x10\x00\x30\x40\x50", 5);
    QTest::newRow("one piece, a NUL inside")
        << QList<QByteArray>{withNul} << 0 << withNul << "reply of 5 bytes";
    // One byte whose value is zero, which must count as a reply and not as silence. The sentence
    // also has to say "byte" and not "bytes".
    QTest::newRow("a NUL alone") << QList<QByteArray>{QByteArray(1, '\0')} << 0
                                 << QByteArray(1, '\0') << "reply of 1 byte";
    QTest::newRow("pauses shorter than a poll") << QList<QByteArray>{"abc", "def", "ghi"} << 30
                                                << QByteArray("abcdefghi") << "reply of 9 bytes";
    QTest::newRow("pause longer than a poll ends the reply")
        << QList<QByteArray>{"abc", "def"} << 400 << QByteArray("abc") << "reply of 3 bytes";
}

// Plays the device by hand: take the connection, take the request, then send the pieces with the
// row's pause between them.
void tst_DeviceLink::replyCollection()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);

    TcpPeer peer;
    QVERIFY(peer.listen());
    LinkThread run(peer.connection());
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    for (int i = 0; i < pieces.size(); ++i) {
        // No pause before the first piece, as only the time between pieces is under test.
        if (i > 0)
            QThread::msleep(pauseMs);
        // In the 400 ms row the link has already ended its reply when the second piece goes out,
        // so that piece must not show up in the result.
        peer.send(pieces.at(i));
    }
    QVERIFY(run.wait());
    QCOMPARE(run.exchanges().size(), 1);
    const LinkThread::Exchange done = run.exchanges().at(0);
    QCOMPARE(hexBytes(done.reply), hexBytes(reply));
    QCOMPARE(done.outcome, DeviceLink::Outcome::Reply);
    QCOMPARE(done.text, text);
    QCOMPARE(chunkFault(done.result), QString());
    QVERIFY(!done.result.serial);
    QCOMPARE(done.result.peer, QString::fromLatin1(peer.connection().mid(4)));
    // requestMs counts from the start of the exchange, so it is not -1 once the request has been
    // written and cannot lie beyond the exchange's own duration.
    QVERIFY(done.result.requestMs >= 0 && done.result.requestMs <= done.result.elapsedMs);
}

// Shows that gap= replaces the silent poll in both directions. The lower bounds sit a little under
// the nominal 100, 400 and 5 ms, because times are cut to whole milliseconds.
void tst_DeviceLink::gapEndsReply_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("minSilenceMs");
    QTest::addColumn<int>("maxSilenceMs");

    // The second piece comes 30 ms after the first, or later on a busy machine: a gap far longer
    // than that keeps one reply whatever the load. The bounds only tell the gap from the poll.
    QTest::newRow("no gap: one silent poll") << QByteArray() << QByteArray("abcdef") << 95 << 1000;
    QTest::newRow("gap longer than the pause: one reply")
        << QByteArray(";gap=400") << QByteArray("abcdef") << 399 << 1500;
    // The upper bound of 80 ms is below the silent poll of 100 ms, so this row passes only if the
    // gap itself ended the reply.
    QTest::newRow("gap shorter than the pause: the first piece alone, at once")
        << QByteArray(";gap=5") << QByteArray("abc") << 4 << 80;
}

// The device sends the same in each row, "abc", 30 ms, "def"; only the items in the connection
// string decide how much of it is the reply.
void tst_DeviceLink::gapEndsReply()
{
    QFETCH(QByteArray, items);
    QFETCH(QByteArray, reply);
    QFETCH(int, minSilenceMs);
    QFETCH(int, maxSilenceMs);

    TcpPeer peer;
    QVERIFY(peer.listen());
    LinkThread run(peer.connection() + items);
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    peer.send("abc");
    QThread::msleep(30);
    peer.send("def");
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(hexBytes(done.reply), hexBytes(reply));
    QCOMPARE(done.outcome, DeviceLink::Outcome::Reply);
    QCOMPARE(chunkFault(done.result), QString());
    QVERIFY2(done.silenceMs >= minSilenceMs && done.silenceMs < maxSilenceMs,
             qPrintable(QStringLiteral("ended %1 ms after the last byte").arg(done.silenceMs)));
}

// The buffer holds 16383 bytes and the device sends 20000, so 3617 are left over. The link must
// report a full buffer and return instead of waiting for the end of the stream.
void tst_DeviceLink::oversizedReplyStopsAtCapacity()
{
    TcpPeer peer;
    QVERIFY(peer.listen());
    // A link that read on after filling its buffer would wait out this gap: 5 s.
    LinkThread run(peer.connection() + ";gap=5000");
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    // Filled with the letters A to Z over and over, so a byte lost or taken twice shifts the rest
    // and the comparison with the original fails.
    QByteArray reply(20000, '\0');
    for (int i = 0; i < reply.size(); ++i)
        reply[i] = char('A' + i % 26);
    peer.send(reply);
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply.size(), DeviceLink::RxCapacity);
    QVERIFY(done.reply == reply.left(DeviceLink::RxCapacity));
    QCOMPARE(done.outcome, DeviceLink::Outcome::BufferFull);
    QCOMPARE(done.text,
             QStringLiteral("reply filled the 16383-byte buffer; the rest was not read"));
    QCOMPARE(chunkFault(done.result), QString());
    // Half of the 5 s gap: had the link waited for silence, it would take at least the whole gap.
    QVERIFY2(done.ms < 2500, qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));
}

// The device takes the connection and the request but never answers, which has to be told apart
// from a device that cannot be reached.
void tst_DeviceLink::silentDeviceTimesOut()
{
    TcpPeer peer;
    QVERIFY(peer.listen());
    LinkThread run(peer.connection());
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply, QByteArray());
    QVERIFY(done.result.chunks.isEmpty());
    // The request did go out, unlike in the failures where this is -1. Together with the missing
    // chunks it says that the device was asked and stayed silent.
    QVERIFY(done.result.requestMs >= 0);
    QCOMPARE(secondsText(done.result), QStringLiteral("6.1"));
    QCOMPARE(done.outcome, DeviceLink::Outcome::NoReply);
    QCOMPARE(done.text, QStringLiteral("no reply from %1 within 6.1 s")
                            .arg(QString::fromLatin1(peer.connection().mid(4))));
    // 61 polls of 100 ms.
    QVERIFY2(done.ms > 5500 && done.ms < 9000,
             qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));
}

// Same silence with a time-out of its own: 500 ms becomes 6 polls, and both the sentence and the
// measured time must follow it.
void tst_DeviceLink::timeoutItemBoundsSilentDevice()
{
    TcpPeer peer;
    QVERIFY(peer.listen());
    LinkThread run(peer.connection() + ";timeout=500");
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.outcome, DeviceLink::Outcome::NoReply);
    QCOMPARE(done.text, QStringLiteral("no reply from %1 within 0.6 s")
                            .arg(QString::fromLatin1(peer.connection().mid(4))));
    // 6 polls of 100 ms, far from the 6.1 s of the default.
    QVERIFY2(done.ms > 450 && done.ms < 3000,
             qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));
}

void tst_DeviceLink::laterExchangeUsesTheSameTimeout()
{
    // The first exchange, which connects, and the later ones on the same link wait the same
    // timeout=, neither the default of 6 s.
    TcpPeer peer;
    QVERIFY(peer.listen());
    // No setup and two exchanges on one link. The peer accepts once only, so the second exchange
    // has to use the same connection.
    LinkThread run(peer.connection() + ";timeout=1500", {}, 2);
    QVERIFY(peer.accept());
    QVERIFY(run.wait());
    QCOMPARE(run.exchanges().size(), 2);
    const QString peerName = QString::fromLatin1(peer.connection().mid(4));
    for (int i = 0; i < 2; ++i) {
        const LinkThread::Exchange done = run.exchanges().at(i);
        QCOMPARE(done.outcome, DeviceLink::Outcome::NoReply);
        // 1500 ms is 15 full polls and one more, so 16 polls or 1.6 s, in both exchanges.
        QCOMPARE(secondsText(done.result), QStringLiteral("1.6"));
        QCOMPARE(done.text, QStringLiteral("no reply from %1 within 1.6 s").arg(peerName));
        // 16 polls of 100 ms, far from the 6.1 s of the default.
        QVERIFY2(done.ms > 1300 && done.ms < 5000,
                 qPrintable(QStringLiteral("exchange %1 took %2 ms").arg(i + 1).arg(done.ms)));
    }
    // Nothing was read while the link ran, so both requests still wait in this socket and are
    // fetched together, 10 bytes in all.
    QCOMPARE(hexBytes(peer.receive(2 * Request.size())), hexBytes(Request + Request));
}

// With nothing to write, the exchange must go straight to reading and leave the line untouched.
void tst_DeviceLink::emptyRequestOnlyListens()
{
    TcpPeer peer;
    QVERIFY(peer.listen());
    // The setup stays empty and one exchange is made; the last argument replaces the default
    // Request.
    LinkThread run(peer.connection(), {}, 1, QByteArray());
    QVERIFY(peer.accept());
    peer.send("unasked");
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply, QByteArray("unasked"));
    QCOMPARE(done.outcome, DeviceLink::Outcome::Reply);
    QCOMPARE(done.text, QStringLiteral("reply of 7 bytes"));
    // The link is gone and its connection closed: whatever it sent has arrived by now.
    QVERIFY(peer.socket()->state() == QAbstractSocket::UnconnectedState ||
            peer.socket()->waitForDisconnected(5000));
    // Read only after the disconnect, when no byte can still be on its way, so an empty buffer
    // proves that the link wrote nothing.
    QCOMPARE(hexBytes(peer.socket()->readAll()), QString());
}

void tst_DeviceLink::laterAddressAnswers_data()
{
    // The addresses the host has before the one that listens, and why each fails. Broadcast and
    // multicast addresses fail inside this machine: the kernel refuses a TCP connect to them
    // before it sends anything.
    QTest::addColumn<QStringList>("failing");
    // Runs parallel to the addresses: the reason at a position is the one expected for the address
    // at the same position.
    QTest::addColumn<QStringList>("reasons");
    QTest::newRow("first address refuses")
        << QStringList{"127.0.0.2"} << QStringList{refusedWords()};
    QTest::newRow("first address unreachable")
        << QStringList{"255.255.255.255"} << QStringList{Unreachable};
    QTest::newRow("two addresses fail, each differently")
        << QStringList{"224.0.0.1", "127.0.0.2"} << QStringList{Unreachable, refusedWords()};
}

// The link must go through the addresses in the order the resolver gives them and keep the first
// that connects. The trace is the witness, as the result names only the host.
void tst_DeviceLink::laterAddressAnswers()
{
    QFETCH(QStringList, failing);
    QFETCH(QStringList, reasons);
    // The wording of an unreachable address depends on the system. Where it differs, the helper
    // returns a reason for skipping; a null pointer means go on.
    if (reasons.contains(Unreachable)) {
        if (const char *why = noUnreachableWords())
            QSKIP(why);
    }

    // The listener is on 127.0.0.1 alone, so the same port of 127.0.0.2 refuses.
    TcpPeer peer;
    QVERIFY(peer.listen());
    const QString port = QString::fromLatin1(peer.connection()).section(QLatin1Char(':'), 1);
    MessageCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.link.debug=true"));
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    LinkThread run("dev=several.example:" + port.toLatin1(), [failing](DeviceLink &link) {
        // The addresses are captured by value, as the resolver is called while the link works on
        // another thread.
        link.setResolver([failing](const QString &) {
            DeviceLink::Lookup lookup;
            for (const QString &address : failing)
                lookup.addresses << QHostAddress(address);
            // The one address that answers comes last, so each failing address has to be tried
            // before it.
            lookup.addresses << QHostAddress(QHostAddress::LocalHost);
            return lookup;
        });
    });
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    peer.send("from the last address");
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply, QByteArray("from the last address"));
    QCOMPARE(done.outcome, DeviceLink::Outcome::Reply);
    // The peer is the host as given, not the address that answered.
    QCOMPARE(done.result.peer, QStringLiteral("several.example:") + port);

    QStringList expected;
    // Two lines for every failing address, the attempt and why it failed; the answering address
    // adds an attempt and a success.
    for (int i = 0; i < failing.size(); ++i)
        expected << QStringLiteral("connect to %1:%2").arg(failing.at(i), port)
                 << QStringLiteral("connection to %1:%2 failed: %3")
                        .arg(failing.at(i), port, reasons.at(i));
    expected << QStringLiteral("connect to 127.0.0.1:%1").arg(port)
             << QStringLiteral("connected to 127.0.0.1:%1").arg(port);
    QStringList attempts;
    const QRegularExpression attempt(QStringLiteral("^ *\\d+ ms (connect.*)$"));
    for (const QString &message : capture.messages()) {
        const QRegularExpressionMatch match = attempt.match(message);
        if (match.hasMatch())
            attempts << match.captured(1);
    }
    QCOMPARE(attempts, expected);
}

void tst_DeviceLink::slowConnectionIsWaitedFor_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("by address") << QByteArray("127.0.0.1");
    // A name answered from a cache must not change how the connection is made: every press
    // looks it up and connects the same way.
    QTest::newRow("by host name") << QByteArray("localhost");
}

// The listener begins with its queue full, so the link's first attempt gets no answer. The link
// must stay with the connection until the system gets it through.
void tst_DeviceLink::slowConnectionIsWaitedFor()
{
    QFETCH(QByteArray, host);
    SlowListener listener;
    QVERIFY2(listener.isValid(), "could not set up the listener");
    // Two presses, each with a fresh link, as the window makes them.
    for (int press = 1; press <= 2; ++press) {
        // The first press finds the queue full as the listener was made; accepting has emptied it
        // since, so it is filled again.
        if (press > 1)
            QVERIFY(listener.fill());
        LinkThread run(listener.connection(host));
        // Gives the link time to start connecting while the queue is still full. The two accepts
        // then take out the filler and, after that, the link's own connection.
        QThread::msleep(300);
        QVERIFY(listener.accept(1000)); // the connection that filled the queue
        QVERIFY2(
            listener.accept(5000),
            qPrintable(QStringLiteral("press %1: the link gave up its connection").arg(press)));
        QCOMPARE(hexBytes(listener.receive(Request.size())), hexBytes(Request));
        QVERIFY(listener.send("late"));
        QVERIFY(run.wait());
        const LinkThread::Exchange done = run.exchanges().value(0);
        QCOMPARE(done.reply, QByteArray("late"));
        QCOMPARE(done.outcome, DeviceLink::Outcome::Reply);
        // The sleep of 300 ms and the silent poll of 100 ms explain about 400 ms. More than 600
        // shows that the connection did not succeed at its first attempt.
        QVERIFY2(done.ms > 600, "the connection was not slow, so this proves nothing");
    }
}

// The text column is the beginning of the expected sentence, as the system's own words may follow.
// The addresses matter only in the rows that use several.example.
void tst_DeviceLink::failuresEndAtOnce_data()
{
    QTest::addColumn<QByteArray>("connection");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    // What the test's resolver gives for several.example.
    QTest::addColumn<QStringList>("addresses");

    // Borrows a free port from the system and gives it back, so that a connection to it is refused
    // because nobody listens there.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QByteArray refused = "127.0.0.1:" + QByteArray::number(closed.serverPort());
    closed.close();

    const AbsentSerialPort absent = absentSerialPort();
    QTest::newRow("serial port that does not exist")
        << "dev=" + absent.name.toUtf8() << int(DeviceLink::Outcome::OpenFailed)
        << QStringLiteral("cannot open %1: %2").arg(absent.name, absent.words) << QStringList();
    // The name is empty, so the sentence has nothing between "open" and the colon.
    QTest::newRow("empty port name") << QByteArray("dev=") << int(DeviceLink::Outcome::OpenFailed)
                                     << QStringLiteral("cannot open : ") << QStringList();
    QTest::newRow("connection refused")
        << "dev=" + refused << int(DeviceLink::Outcome::Refused)
        << QStringLiteral("connection to %1 refused").arg(QString::fromLatin1(refused))
        << QStringList();
    QTest::newRow("refused by name: every address tried")
        << "dev=" + QByteArray(refused).replace("127.0.0.1", "localhost")
        << int(DeviceLink::Outcome::Refused)
        << QStringLiteral("connection to %1 refused")
               .arg(QString::fromLatin1(refused).replace(QStringLiteral("127.0.0.1"),
                                                         QStringLiteral("localhost")))
        << QStringList();
    // Refused before any look-up: there is no name to look for, and the sentence quotes dev as
    // typed.
    QTest::newRow("empty host") << QByteArray("dev=:10001")
                                << int(DeviceLink::Outcome::HostNotFound)
                                << QStringLiteral("no host name in \":10001\"") << QStringList();
    QTest::newRow("host not found")
        << QByteArray("dev=panel.example:10001") << int(DeviceLink::Outcome::HostNotFound)
        << QStringLiteral("host panel.example not found") << QStringList();
    QTest::newRow("resolver fails")
        << QByteArray("dev=broken.example:10001") << int(DeviceLink::Outcome::LookupFailed)
        << QStringLiteral("cannot look up host broken.example: "
                          "Temporary failure in name resolution")
        << QStringList();
    // A broadcast or multicast address fails inside this machine: the kernel refuses a TCP
    // connect to it before sending anything. Neither it nor a mix with a refusing address is a
    // refusal.
    const QByteArray port = refused.mid(refused.indexOf(':') + 1);
    QTest::newRow("broadcast address")
        << "dev=255.255.255.255:" + port << int(DeviceLink::Outcome::ConnectFailed)
        << QStringLiteral("cannot connect to 255.255.255.255:%1: %2")
               .arg(QString::fromLatin1(port), Unreachable)
        << QStringList();
    QTest::newRow("multicast address")
        << "dev=224.0.0.1:" + port << int(DeviceLink::Outcome::ConnectFailed)
        << QStringLiteral("cannot connect to 224.0.0.1:%1: %2")
               .arg(QString::fromLatin1(port), Unreachable)
        << QStringList();
    const QString several = QStringLiteral("cannot connect to several.example:%1: %2")
                                .arg(QString::fromLatin1(port), Unreachable);
    // One address refuses and the other cannot be reached. In either order the outcome is
    // ConnectFailed with the unreachable address's words, since "refused" would be true of only
    // one of them.
    QTest::newRow("refusing, then unreachable address")
        << "dev=several.example:" + port << int(DeviceLink::Outcome::ConnectFailed) << several
        << QStringList{"127.0.0.1", "255.255.255.255"};
    QTest::newRow("unreachable, then refusing address")
        << "dev=several.example:" + port << int(DeviceLink::Outcome::ConnectFailed) << several
        << QStringList{"224.0.0.1", "127.0.0.1"};
}

void tst_DeviceLink::failuresEndAtOnce()
{
    QFETCH(QByteArray, connection);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    QFETCH(QStringList, addresses);
    // Only the rows whose sentence ends in these words depend on the system's wording; the others
    // run everywhere.
    if (text.endsWith(Unreachable)) {
        if (const char *why = noUnreachableWords())
            QSKIP(why);
    }

    // No debug rule is set in this test, so anything captured is a message the user would see on
    // the console.
    MessageCapture capture;
    // The only names looked up for real here are in /etc/hosts; the rest never leave the test.
    LinkThread run(connection, [addresses](DeviceLink &link) {
        link.setResolver([addresses](const QString &host) {
            DeviceLink::Lookup lookup;
            // Gives this name the row's addresses in the row's order; the other names have fixed
            // answers.
            if (host == QLatin1String("several.example")) {
                for (const QString &address : addresses)
                    lookup.addresses << QHostAddress(address);
            } else if (host == QLatin1String("panel.example")) {
                // notFound separates "there is no such host" from a look-up that itself failed.
                // The next name sets only an error and must end as LookupFailed, not as
                // HostNotFound.
                lookup.notFound = true;
                lookup.error = QStringLiteral("Name or service not known");
            } else if (host == QLatin1String("broken.example")) {
                lookup.error = QStringLiteral("Temporary failure in name resolution");
            } else {
                lookup = DeviceLink::systemLookup(host);
            }
            return lookup;
        });
    });
    QVERIFY(run.wait());
    // A failed exchange is still recorded like any other, since exchange() reports failures in its
    // result.
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply, QByteArray());
    QCOMPARE(int(done.outcome), outcome);
    // Nothing was written: the exchange ended before its request.
    QCOMPARE(done.result.requestMs, qint64(-1));
    QVERIFY2(done.text.startsWith(text), qPrintable(done.text));
    // Known at once, not after the 6.1 s of a silent device; and not a word on the console.
    QVERIFY2(done.ms < 2000, qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));
    QCOMPARE(capture.messages(), QStringList());
}

// The sentence counts the bytes that came before the close, with "1 byte" in the singular.
void tst_DeviceLink::peerClosesConnection_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("text"); // after "<host>:<port> "
    QTest::newRow("before replying")
        << QByteArray() << QStringLiteral("closed the connection before replying");
    QTest::newRow("during the reply")
        << QByteArray("abc") << QStringLiteral("closed the connection after 3 bytes of the reply");
    QTest::newRow("after one byte")
        << QByteArray("a") << QStringLiteral("closed the connection after 1 byte of the reply");
}

void tst_DeviceLink::peerClosesConnection()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, text);

    TcpPeer peer;
    QVERIFY(peer.listen());
    // A long gap, so that only the closing can end the reply early.
    LinkThread run(peer.connection() + ";gap=5000");
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    // In the first row this sends nothing, so the connection closes with the request unanswered.
    peer.send(sent);
    peer.socket()->disconnectFromHost();
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    // Whatever came before the close is kept, for the CRC to judge.
    QCOMPARE(done.reply, sent);
    QCOMPARE(done.outcome, DeviceLink::Outcome::Closed);
    const QString address = QString::fromLatin1(peer.connection().mid(4));
    QCOMPARE(done.text, address + QLatin1Char(' ') + text);
    // The short cause used for a reply that was cut off: the same beginning as the sentence,
    // without the count of bytes.
    QCOMPARE(done.result.cutOffCause(), address + QStringLiteral(" closed the connection"));
    QVERIFY2(done.ms < 2000, qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));
}

void tst_DeviceLink::lookupIsBounded_data()
{
    QTest::addColumn<bool>("interrupt");
    QTest::newRow("look-up that never answers") << false;
    QTest::newRow("asked to stop during the look-up") << true;
}

// The system's look-up cannot be broken off, so the link must be able to give up on it and return
// while the resolver is still blocked.
void tst_DeviceLink::lookupIsBounded()
{
    QFETCH(bool, interrupt);

    // A resolver that answers only when the test ends, as a name server that never answers.
    auto release = std::make_shared<std::promise<void>>();
    // A shared future can be copied into the resolver's std::function and keeps its state alive,
    // even if the resolver still waits when this function's own variables are gone.
    std::shared_future<void> released = release->get_future().share();
    // Declared before the link's thread, so it fires after that thread is gone. The look-up is
    // thus still blocked when the link returns, and a link that waited for it would fail the test.
    const auto releaseAtEnd = qScopeGuard([&] { release->set_value(); });

    QElapsedTimer timer;
    timer.start();
    LinkThread run("dev=never.example:10001", [released](DeviceLink &link) {
        link.setResolver([released](const QString &) {
            released.wait();
            return DeviceLink::Lookup{};
        });
    });
    if (interrupt) {
        QThread::msleep(500);
        // Measures from the request to stop, leaving out the 500 ms given to the look-up to get
        // under way.
        timer.restart();
        run.requestInterruption();
    }
    QVERIFY(run.wait());
    const qint64 ms = timer.elapsed();
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply, QByteArray());
    if (interrupt) {
        QCOMPARE(done.outcome, DeviceLink::Outcome::Interrupted);
        QCOMPARE(done.text, QStringLiteral("exchange interrupted"));
        // Within one poll of 100 ms, with room for a loaded machine.
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
    } else {
        QCOMPARE(done.outcome, DeviceLink::Outcome::LookupTimedOut);
        QCOMPARE(done.text, QStringLiteral("no answer looking up host never.example within 6.1 s"));
        // The same 61 polls as a silent device.
        QVERIFY2(ms > 5500 && ms < 9000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
    }
}

// Compares the number of open descriptors of this process before and after five pairs of links,
// one that gets a reply and one that is refused.
void tst_DeviceLink::noDescriptorOutlivesTheLink()
{
    // Qt takes over the descriptor the link connects, and must close it with the socket; a
    // failed connection's descriptor is the link's own to close.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QByteArray refused = "dev=127.0.0.1:" + QByteArray::number(closed.serverPort());
    closed.close();
    SimProcess sim;
    QVERIFY(sim.start());

    // Counted after the simulator has started, because whatever this process opens to run it stays
    // open until the end.
    const int before = openDescriptorsOf(QCoreApplication::applicationPid());
    QVERIFY(before > 0);
    // Repeated so that a leak adds up: one descriptor kept by every link would leave the count 10
    // higher. Each pair of threads is destroyed before the next round, and the last pair before
    // the final count.
    for (int i = 0; i < 5; ++i) {
        LinkThread reply(sim.connectionString().toUtf8());
        QVERIFY(reply.wait());
        QCOMPARE(reply.exchanges().value(0).outcome, DeviceLink::Outcome::Reply);
        LinkThread failed(refused);
        QVERIFY(failed.wait());
        QCOMPARE(failed.exchanges().value(0).outcome, DeviceLink::Outcome::Refused);
    }
    QCOMPARE(openDescriptorsOf(QCoreApplication::applicationPid()), before);
}

// Pins the whole trace of one exchange, line by line and in order, from the opening to the reason
// the reply ended.
void tst_DeviceLink::traceShowsEveryChunk()
{
    TcpPeer peer;
    QVERIFY(peer.listen());
    MessageCapture capture;
    // Turns on every category under this prefix, not the link's alone, so a stray message from
    // another one would show up and fail the comparison.
    QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.*.debug=true"));
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    // A gap far longer than the pause between the pieces, which a busy machine may stretch past
    // the silent poll of 100 ms.
    LinkThread run(peer.connection() + ";gap=1000");
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    peer.send("abc");
    QThread::msleep(30);
    peer.send("de");
    QVERIFY(run.wait());
    QCOMPARE(run.exchanges().value(0).reply, QByteArray("abcde"));

    // "    12 ms chunk 3 bytes: 61 62 63": the time, then the event.
    const QRegularExpression line(QStringLiteral("^ *\\d+ ms (.*)$"));
    QStringList events;
    for (const QString &message : capture.messages()) {
        const QRegularExpressionMatch match = line.match(message);
        // Each message must carry a time, so a line in another form fails here and is printed
        // instead of being dropped silently.
        QVERIFY2(match.hasMatch(), qPrintable(message));
        events << match.captured(1);
    }
    const QString address = QString::fromLatin1(peer.connection().mid(4));
    QCOMPARE(events, QStringList({QStringLiteral("open TCP to host \"127.0.0.1\" port %1")
                                      .arg(address.section(QLatin1Char(':'), 1)),
                                  QStringLiteral("connect to %1").arg(address),
                                  QStringLiteral("connected to %1").arg(address),
                                  QStringLiteral("request 5 bytes: 7F 42 02 F1 79"),
                                  QStringLiteral("chunk 3 bytes: 61 62 63"),
                                  QStringLiteral("chunk 2 bytes: 64 65"),
                                  QStringLiteral("reply ended after 5 bytes: silence after the "
                                                 "last byte")}));
}

// No whole-reply check is set on these links, so the silent poll is what ends the reply and what
// the time measures.
void tst_DeviceLink::replyEndsOneSilentPollAfterItArrives()
{
    // A reply is handed back one silent poll after its last byte: 100 ms after a prompt device's
    // reply. Two silent polls would make every key press 100 ms slower.
    SimProcess sim;
    QVERIFY(sim.start());
    const QByteArray connection = sim.connectionString().toUtf8();
    QVector<qint64> times;
    for (int i = 0; i < 10; ++i) {
        // A fresh link for each round, opened and used on the test's own thread, so the measured
        // time includes connecting, as it does for a key press.
        DeviceLink link(ConnectionSettings::parse(QString::fromUtf8(connection), Strict));
        QElapsedTimer timer;
        timer.start();
        link.open();
        const LinkResult result = link.exchange(Request);
        QVERIFY2(result.bytes.size() > 5, qPrintable(result.text));
        times << timer.elapsed();
    }
    std::sort(times.begin(), times.end());
    // The sixth of ten sorted times. A few rounds slowed by a busy machine move the maximum but
    // leave this value alone, which allows the narrow bound of 150 ms below.
    const qint64 median = times.at(times.size() / 2);
    QVERIFY2(median >= 100 && median < 150,
             qPrintable(QStringLiteral("median exchange %1 ms").arg(median)));
}

void tst_DeviceLink::bracketedIpv6Host()
{
    TcpPeer peer;
    // Not a failure: a machine may have IPv6 switched off, and then there is nothing to connect
    // to.
    if (!peer.listen(QHostAddress::LocalHostIPv6))
        QSKIP("IPv6 loopback is not available on this machine");
    QVERIFY(peer.connection().startsWith("dev=[::1]:"));
    LinkThread run(peer.connection());
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    peer.send("over IPv6");
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply, QByteArray("over IPv6"));
    QCOMPARE(done.result.peer, QString::fromLatin1(peer.connection().mid(4)));
}

// Three states the link can be waiting in, each with long and with the longest allowed waits: no
// reply yet, part of a reply, and connecting.
void tst_DeviceLink::interruption_data()
{
    QTest::addColumn<bool>("connecting");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("items");
    // Long waits that the link must still break off: its waits are no longer than a poll. A gap
    // keeps a part of a reply waiting for more, past the moment the test asks the link to stop.
    const QByteArray gap(";gap=9000;timeout=60000");
    const QByteArray longest(";gap=10000;timeout=600000");
    QTest::newRow("silent device") << false << QByteArray() << gap;
    QTest::newRow("part of a reply, then silence") << false << QByteArray("abc") << gap;
    QTest::newRow("connection under way") << true << QByteArray() << gap;
    QTest::newRow("silent device, longest time-out") << false << QByteArray() << longest;
    QTest::newRow("part of a reply, longest gap") << false << QByteArray("abc") << longest;
    QTest::newRow("connection under way, longest time-out") << true << QByteArray() << longest;
}

void tst_DeviceLink::interruption()
{
    QFETCH(bool, connecting);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, items);

    // Both ends are made in every row and only one is used. The full queue of the slow listener
    // keeps a connection under way for as long as the test needs.
    SlowListener listener;
    TcpPeer peer;
    QVERIFY(listener.isValid());
    QVERIFY(peer.listen());
    LinkThread run((connecting ? listener.connection() : peer.connection()) + items);
    if (!connecting) {
        QVERIFY(peer.accept());
        peer.send(sent);
    }
    // Lets the link settle into the wait the row is about before it is asked to stop.
    QThread::msleep(300);
    QElapsedTimer timer;
    timer.start();
    run.requestInterruption();
    QVERIFY(run.wait());
    // A poll is 100 ms; every wait above is at least 9 s.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QStringLiteral("took %1 ms").arg(timer.elapsed())));
    const LinkThread::Exchange done = run.exchanges().value(0);
    // What had arrived before the stop is handed over, so "abc" is kept although the outcome is
    // Interrupted.
    QCOMPARE(done.reply, sent);
    QCOMPARE(done.outcome, DeviceLink::Outcome::Interrupted);
    QCOMPARE(done.text, QStringLiteral("exchange interrupted"));
    QCOMPARE(done.result.cutOffCause(), QStringLiteral("exchange interrupted"));
}

void tst_DeviceLink::connectionTimesOut()
{
    // The listener's queue stays full: the connection is never made.
    SlowListener listener;
    QVERIFY(listener.isValid());
    LinkThread run(listener.connection() + ";timeout=1000");
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.outcome, DeviceLink::Outcome::ConnectTimedOut);
    // 1000 ms is 10 full polls and one more, so 1.1 s. The time-out item bounds the connecting as
    // well as the wait for a reply.
    QCOMPARE(done.text, QStringLiteral("no connection to %1 within 1.1 s")
                            .arg(QString::fromLatin1(listener.connection().mid(4))));
    QVERIFY2(done.ms > 900 && done.ms < 5000,
             qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));
}

// The same whole reply over both kinds of line, as the length of the grace depends on the line.
void tst_DeviceLink::wholeReplyEndsAtOnce_data()
{
    QTest::addColumn<bool>("serial");
    QTest::newRow("TCP") << false;
    QTest::newRow("pseudo-terminal") << true;
}

// A device that answers at once: its reply ends with the grace, not with the silent poll of
// 100 ms, when no gap= is given.
void tst_DeviceLink::wholeReplyEndsAtOnce()
{
    QFETCH(bool, serial);
    if (serial)
        SKIP_WITHOUT_PSEUDO_TERMINALS();
    MessageCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.link.debug=true"));
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    const QByteArray reply = screenReply("screen");

    // Both ends are made before the thread's pointer, so the thread goes first when the test
    // returns early, and neither end disappears while the link uses it.
    PtyPair pty;
    TcpPeer peer;
    std::unique_ptr<LinkThread> run;
    if (serial) {
        QVERIFY2(pty.isValid(), "openpty failed");
        run.reset(new LinkThread("dev=" + QByteArray(pty.name()) + ";baud=115200", checkWhole));
        QCOMPARE(hexBytes(pty.receive(Request.size())), hexBytes(Request));
        QVERIFY(pty.send(reply));
    } else {
        QVERIFY(peer.listen());
        run.reset(new LinkThread(peer.connection(), checkWhole));
        QVERIFY(peer.accept());
        QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
        peer.send(reply);
    }
    QVERIFY(run->wait());
    const LinkThread::Exchange done = run->exchanges().value(0);
    // Ending early must not cost a byte: the reply has to equal what was sent before the reason
    // for its end means anything.
    QCOMPARE(hexBytes(done.reply), hexBytes(reply));
    QCOMPARE(done.outcome, DeviceLink::Outcome::Reply);
    // Ended by the grace, not by the silent poll: what a loaded machine makes of the times
    // themselves is for bench_link to measure.
    QCOMPARE(tracedEnd(capture.messages()), GraceEnd);
}

// The empty list starts the simulator on TCP, its default here.
void tst_DeviceLink::wholeReplyEndsPress_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("TCP") << QStringList();
    QTest::newRow("pseudo-terminal") << QStringList{QStringLiteral("--pty")};
}

// Every front end presses through runExchange, which hands the link the frame's check: the
// simulator's screen ends with the grace, and its verdict is a screen.
void tst_DeviceLink::wholeReplyEndsPress()
{
    QFETCH(QStringList, args);
    if (args.contains(QStringLiteral("--pty")))
        SKIP_WITHOUT_PSEUDO_TERMINALS();
    SimProcess sim(args);
    QVERIFY2(sim.start(), "the simulator did not come up");
    MessageCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.link.debug=true"));
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    const ConnectionSettings settings = ConnectionSettings::parse(sim.connectionString(), Strict);
    QVERIFY2(settings.isValid(), qPrintable(settings.errorString()));
    for (KeyCommand key : {Dw, Up}) {
        // Takes the settings rather than a link and returns when the exchange is over, so it can
        // be called on the test thread: the simulator answers from its own process.
        const KeyResult result = runExchange(settings, key);
        QCOMPARE(result.verdict, Verdict::Screen);
        // The list grows with each press and tracedEnd() takes the last entry, so this looks at
        // the press just made.
        QCOMPARE(tracedEnd(capture.messages()), GraceEnd);
        QCOMPARE(result.end, ReplyEnd::Whole); // and so the record says "whole"
    }
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 2));
}

// Sets the pause between pieces against the grace and the gap. The expected reply and the traced
// end together show which of the two closed it.
void tst_DeviceLink::graceCatchesValidPrefix_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("end");

    // At 300 baud the grace is 117 ms (3.5 characters of 10 bits): far longer than a busy
    // machine keeps the test's two writes apart, far shorter than the pauses meant to pass it.
    const QByteArray slow(";baud=300");
    const QByteArray whole = replyWithValidPrefix();
    const QByteArray prefix = screenReply("ab");
    // Guards the rows themselves: were the first part not a true beginning of the whole reply,
    // cutting at its length would give a meaningless rest.
    QVERIFY(whole.startsWith(prefix));
    const QByteArray rest = whole.mid(prefix.size());
    // None of the first three pieces ends where the bytes so far check.
    const QByteArray screen = screenReply("a screen of the device");
    // Cut at 7, 14 and 21 bytes. The grace counts only after bytes that check, so these pieces may
    // lie 30 ms apart without ending the reply.
    const QList<QByteArray> quarters{screen.left(7), screen.mid(7, 7), screen.mid(14, 7),
                                     screen.mid(21)};
    QTest::newRow("four pieces 30 ms apart, no prefix checks: whole")
        << slow << quarters << 30 << screen << GraceEnd;
    QTest::newRow("a valid prefix, the rest within the grace: whole")
        << slow << QList<QByteArray>{prefix, rest} << 0 << whole << GraceEnd;
    // The pause of 400 ms outlasts the grace of 117 ms, so the first part is taken as the reply.
    // This is the limit of the grace, and the next row shows that a gap= lifts it.
    QTest::newRow("a valid prefix, the rest after the grace: the prefix alone")
        << slow << QList<QByteArray>{prefix, rest} << 400 << prefix << GraceEnd;
    // A gap far longer than the pause, which a busy machine may stretch.
    QTest::newRow("a valid prefix with a gap: whole, by silence")
        << slow + ";gap=2000" << QList<QByteArray>{prefix, rest} << 400 << whole << SilenceEnd;
}

// Over a serial line, where the grace follows the baud rate.
void tst_DeviceLink::graceCatchesValidPrefix()
{
    QFETCH(QByteArray, items);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, reply);
    QFETCH(QString, end);

    SKIP_WITHOUT_PSEUDO_TERMINALS();
    PtyPair pty;
    QVERIFY2(pty.isValid(), "openpty failed");
    MessageCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.link.debug=true"));
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    LinkThread run("dev=" + QByteArray(pty.name()) + items, checkWhole);
    QCOMPARE(hexBytes(pty.receive(Request.size())), hexBytes(Request));
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0 && pauseMs > 0)
            QThread::msleep(pauseMs);
        // In the row that ends with the first part, the rest is written after the link has
        // finished with its reply, so it must not appear in the result.
        QVERIFY(pty.send(pieces.at(i)));
    }
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(hexBytes(done.reply), hexBytes(reply));
    QCOMPARE(done.outcome, DeviceLink::Outcome::Reply);
    QCOMPARE(chunkFault(done.result), QString());
    QCOMPARE(tracedEnd(capture.messages()), end);
    // The end stored in the result has to tell the same story as the trace: whole after a grace,
    // silence otherwise.
    QCOMPARE(done.result.end, end == GraceEnd ? ReplyEnd::Whole : ReplyEnd::Silence);
}

// A reply that ended early may be followed by more bytes; on a serial line they wait in the
// system's buffer, and the next press reads them away before its request.
void tst_DeviceLink::strayBytesNeverStartAReply_data()
{
    QTest::addColumn<bool>("pressFirst"); // the next press begins before the stray bytes come

    QTest::newRow("stray bytes, then the next press") << false;
    // The next press's request is held back until the line has settled, so the stray bytes are
    // read away before it rather than taken for its reply's first bytes.
    QTest::newRow("the next press at once, stray bytes while it waits") << true;
}

// Three presses over one terminal, each followed by ten bytes nobody asked for. Every press must
// return its own screen, with none of those bytes in front.
void tst_DeviceLink::strayBytesNeverStartAReply()
{
    QFETCH(bool, pressFirst);

    SKIP_WITHOUT_PSEUDO_TERMINALS();
    PtyPair pty;
    QVERIFY2(pty.isValid(), "openpty failed");
    // As a serial line: bytes that come while the port is closed are not echoed back.
    QVERIFY(pty.makeRaw());
    MessageCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.link.debug=true"));
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    const ConnectionSettings settings = ConnectionSettings::parse(
        QStringLiteral("dev=%1;baud=9600;adr=127").arg(QString::fromLocal8Bit(pty.name())), Strict);
    QVERIFY2(settings.isValid(), qPrintable(settings.errorString()));
    const QByteArray stray("0123456789");
    // Holds a press begun ahead of time. It is declared after the settings its thread refers to,
    // and a future from std::async waits in its destructor, so an early return cannot leave that
    // thread with dangling references.
    std::future<KeyResult> next;
    for (int press = 0; press < 3; ++press) {
        const QByteArray screen = screenReply("screen " + QByteArray::number(press));
        // Takes over the press already begun in the last round, or begins one now. Moving from
        // next leaves it invalid, so the following round starts afresh unless a new press is
        // stored.
        std::future<KeyResult> result =
            next.valid()
                ? std::move(next)
                : std::async(std::launch::async, [&] { return runExchange(settings, Up); });
        QCOMPARE(hexBytes(pty.receive(KeyRequestSize)), hexBytes(keyRequest(127, Up)));
        QVERIFY(pty.send(screen));
        const KeyResult done = result.get();
        // The screens are numbered, so a reply that belongs to the press before would be noticed
        // too.
        QCOMPARE(hexBytes(done.reply), hexBytes(screen));
        QCOMPARE(done.verdict, Verdict::Screen);
        // Not after the last round, or a fourth press would wait for a device that no longer
        // answers.
        if (pressFirst && press < 2)
            next = std::async(std::launch::async, [&] { return runExchange(settings, Up); });
        // The device's stray bytes, 20 ms after its frame.
        QThread::msleep(20);
        QVERIFY(pty.send(stray));
    }
    // Two and not three: the bytes sent after the first and second presses are thrown away by the
    // press that follows, and no press follows the third.
    QCOMPARE(capture.messages().filter(QStringLiteral(" ms discarded 10 stray bytes")).size(), 2);
}

// A device that keeps talking after a reply that ended early holds the next request back, and a
// stop asked for meanwhile ends the exchange without it.
void tst_DeviceLink::stopWhileTheLineSettles()
{
    SKIP_WITHOUT_PSEUDO_TERMINALS();
    PtyPair pty;
    QVERIFY2(pty.isValid(), "openpty failed");
    QVERIFY(pty.makeRaw());
    MessageCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.link.debug=true"));
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    LinkThread run(QByteArray("dev=") + pty.name() + ";baud=9600", checkWhole, 2);
    QCOMPARE(hexBytes(pty.receive(KeyRequestSize)), hexBytes(Request));
    const QByteArray screen = screenReply("screen");
    QVERIFY(pty.send(screen));
    // Polls until the first reply has ended. Bytes sent sooner would count as part of that reply
    // instead of disturbing the second exchange.
    QTRY_COMPARE(tracedEnd(capture.messages()),
                 QStringLiteral("a whole reply, then the grace of silence"));
    // A byte every 20 ms, for three times the settling silence: the line never settles.
    for (int i = 0; i < 3 * SerialLine::SettleMs / 20; ++i) {
        QVERIFY(pty.send("x"));
        QThread::msleep(20);
    }
    run.requestInterruption();
    // Keeps the line busy while the stop takes effect. If it fell silent here, the link could find
    // it settled and send the request after all.
    while (!run.wait(20))
        QVERIFY(pty.send("x"));
    QCOMPARE(run.exchanges().size(), 2);
    // The stray bytes must not have leaked into the first reply.
    QCOMPARE(hexBytes(run.exchanges().at(0).reply), hexBytes(screen));
    const LinkResult stopped = run.exchanges().at(1).result;
    QCOMPARE(stopped.outcome, DeviceLink::Outcome::Interrupted);
    QCOMPARE(stopped.requestMs, qint64(-1)); // no request was written
    // Looks at the device's end as well: 200 ms without a byte confirms what requestMs says.
    QCOMPARE(pty.receive(KeyRequestSize, 200), QByteArray());
}

// A serial server behind TCP keeps what its line sent while no one was connected, the late bytes
// of a reply that ended early, and hands them to the next connection at once.
void tst_DeviceLink::serverHandsLateBytesToTheNextConnection()
{
    TcpPeer peer;
    QVERIFY(peer.listen());
    MessageCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.link.debug=true"));
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    const ConnectionSettings settings =
        ConnectionSettings::parse(QString::fromUtf8(peer.connection() + ";adr=127"), Strict);
    QVERIFY2(settings.isValid(), qPrintable(settings.errorString()));
    const QByteArray stray("0123456789");
    for (int press = 0; press < 3; ++press) {
        const QByteArray screen = screenReply("screen " + QByteArray::number(press));
        auto result = std::async(std::launch::async, [&] { return runExchange(settings, Up); });
        QVERIFY(peer.accept());
        if (press > 0)
            peer.send(stray);
        // The request must reach the device whole even though unasked bytes came in first.
        QCOMPARE(hexBytes(peer.receive(KeyRequestSize)), hexBytes(keyRequest(127, Up)));
        peer.send(screen);
        const KeyResult done = result.get();
        QCOMPARE(hexBytes(done.reply), hexBytes(screen));
        QCOMPARE(done.verdict, Verdict::Screen);
        QCOMPARE(done.end, ReplyEnd::Whole);
    }
    // The late bytes go out in the second and third rounds only, so two presses have something to
    // discard.
    QCOMPARE(capture.messages().filter(QStringLiteral(" ms discarded 10 stray bytes")).size(), 2);
}

void tst_DeviceLink::simulatorValidPrefix_data()
{
    // Appended to the simulator's own string, so an empty value leaves the link at its default.
    QTest::addColumn<QString>("items");
    QTest::addColumn<bool>("whole"); // the whole reply; else its valid first part alone
    QTest::addColumn<QString>("end");

    // The simulator pauses 60 ms between the two parts: far beyond the grace of 2 ms over TCP,
    // and far within a gap of 2 s however busy the machine.
    QTest::newRow("no gap: the first part, at the grace") << QString() << false << GraceEnd;
    QTest::newRow("gap=auto: the same") << QStringLiteral(";gap=auto") << false << GraceEnd;
    QTest::newRow("a gap: the whole reply, by silence")
        << QStringLiteral(";gap=2000") << true << SilenceEnd;
}

// A device whose reply begins with a whole reply: the rare case the grace cannot catch.
void tst_DeviceLink::simulatorValidPrefix()
{
    QFETCH(QString, items);
    QFETCH(bool, whole);
    QFETCH(QString, end);

    // The option makes the simulator send a reply that checks, pause for the given 60 ms and then
    // send the rest.
    SimProcess sim({QStringLiteral("--valid-prefix"), QStringLiteral("60")});
    QVERIFY2(sim.start(), "the simulator did not come up");
    MessageCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.link.debug=true"));
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    const ConnectionSettings settings =
        ConnectionSettings::parse(sim.connectionString() + items, Strict);
    QVERIFY2(settings.isValid(), qPrintable(settings.errorString()));
    // Blocks until the press is over. The verdict is a screen in each row, since the first part
    // alone is a valid reply too, so the length has to be examined below.
    const KeyResult result = runExchange(settings, Up);
    QCOMPARE(result.verdict, Verdict::Screen);
    QCOMPARE(tracedEnd(capture.messages()), end);
    // Both parts check: a reply that holds a valid reply as its start is longer by a whole frame.
    const QByteArray &reply = result.reply;
    // Looks for the shortest beginning that checks, leaving out the full length itself. It stays 0
    // when only the first part came, as that has no shorter valid beginning, and is set when the
    // whole reply came.
    int firstEnd = 0;
    for (int n = KeyRequestSize; n < reply.size() && firstEnd == 0; ++n)
        if (isWholeReply(127, reply.constData(), n))
            firstEnd = n;
    QCOMPARE(firstEnd > 0, whole);
}

// Runs the slots under a QCoreApplication without any GUI, so no display is needed.
QTEST_GUILESS_MAIN(tst_DeviceLink)
#include "tst_devicelink.moc"
