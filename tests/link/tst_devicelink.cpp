#include "devicelink.h"
#include "frames.h"
#include "keyframe.h"
#include "ptypair.h"
#include "simprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

const QByteArray Request("\x7F\x42\x02\xF1\x79", 5);

// One link on a thread of its own, constructed, used and destroyed there, as the worker does.
class LinkThread
{
public:
    struct Exchange
    {
        QByteArray reply;
        bool terminated = false; // mRxBuf[count] is the NUL
        qint64 ms = 0;           // the first exchange counts from open()
        DeviceLink::Outcome outcome = DeviceLink::Outcome::None;
        QString text; // outcomeText()
        // From the last byte's arrival to exchange() returning; -1 when no byte came.
        qint64 silenceMs = -1;
    };
    using Setup = std::function<void(DeviceLink &)>;

    LinkThread(const QByteArray &connection, Setup setup = {}, int exchanges = 1,
               int length = Request.size())
    {
        mThread.reset(QThread::create([=] {
            DeviceLink link;
            link.parseConnection(connection.constData());
            if (setup)
                setup(link);
            QElapsedTimer timer;
            timer.start();
            link.open();
            for (int i = 0; i < exchanges; ++i) {
                const int n = link.exchange(Request.constData(), length);
                Exchange done;
                if (n >= 0 && n <= DeviceLink::RxCapacity) {
                    done.reply = QByteArray(link.mRxBuf, n);
                    done.terminated = link.mRxBuf[n] == 0;
                }
                done.ms = timer.restart();
                done.outcome = link.mOutcome;
                done.text = link.outcomeText();
                if (!link.mChunks.isEmpty())
                    done.silenceMs =
                        link.elapsedMs() - link.mRequestMs - link.mChunks.constLast().ms;
                mExchanges.append(done);
            }
        }));
        mThread->start();
    }
    ~LinkThread()
    {
        mThread->requestInterruption();
        mThread->wait();
    }

    bool wait(int ms = 20000) { return mThread->wait(ms); }
    void requestInterruption() { mThread->requestInterruption(); }
    // Valid once wait() returned true.
    const QVector<Exchange> &exchanges() const { return mExchanges; }

private:
    std::unique_ptr<QThread> mThread;
    QVector<Exchange> mExchanges;
};

// The device end of a TCP connection, played on the test's thread with blocking calls.
class TcpPeer
{
public:
    bool listen(const QHostAddress &address = QHostAddress::LocalHost)
    {
        return mServer.listen(address);
    }
    QByteArray connection() const
    {
        const QHostAddress address = mServer.serverAddress();
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                                 : address.toString();
        return QStringLiteral("dev=%1:%2").arg(host).arg(mServer.serverPort()).toUtf8();
    }
    bool accept()
    {
        if (!mServer.waitForNewConnection(5000))
            return false;
        mSocket = mServer.nextPendingConnection();
        return mSocket != nullptr;
    }
    QByteArray receive(int count)
    {
        while (mSocket->bytesAvailable() < count && mSocket->waitForReadyRead(5000)) {
        }
        return mSocket->read(count);
    }
    void send(const QByteArray &bytes)
    {
        mSocket->write(bytes);
        while (mSocket->bytesToWrite() > 0 && mSocket->waitForBytesWritten(5000)) {
        }
    }
    QTcpSocket *socket() const { return mSocket; }

private:
    QTcpServer mServer;
    QTcpSocket *mSocket = nullptr;
};

// A listener whose accept queue is full: the kernel drops a new SYN and the client sends it again
// about a second later, so a connection takes much longer than one poll to be made.
class SlowListener
{
public:
    SlowListener()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        mValid = ::bind(mListener, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
                 ::listen(mListener, 0) == 0 &&
                 ::getsockname(mListener, reinterpret_cast<sockaddr *>(&address), &size) == 0;
        mPort = ntohs(address.sin_port);
        mValid = mValid && fill();
    }
    ~SlowListener()
    {
        for (int fd : {mAccepted, mFiller, mListener})
            if (fd >= 0)
                ::close(fd);
    }

    // With a backlog of 0 one waiting connection fills the queue.
    bool fill()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(mPort);
        if (mFiller >= 0)
            ::close(mFiller);
        mFiller = ::socket(AF_INET, SOCK_STREAM, 0);
        return ::connect(mFiller, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }

    bool isValid() const { return mValid; }
    QByteArray connection(const QByteArray &host = "127.0.0.1") const
    {
        return "dev=" + host + ":" + QByteArray::number(mPort);
    }

    // Takes the next connection from the queue, waiting up to ms for one.
    bool accept(int ms)
    {
        pollfd readable{mListener, POLLIN, 0};
        if (::poll(&readable, 1, ms) <= 0)
            return false;
        if (mAccepted >= 0)
            ::close(mAccepted);
        mAccepted = ::accept(mListener, nullptr, nullptr);
        return mAccepted >= 0;
    }
    QByteArray receive(int count)
    {
        QByteArray bytes;
        pollfd readable{mAccepted, POLLIN, 0};
        char buffer[64];
        while (bytes.size() < count && ::poll(&readable, 1, 5000) > 0) {
            const ssize_t n = ::read(mAccepted, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, int(n));
        }
        return bytes;
    }
    bool send(const QByteArray &bytes)
    {
        return ::write(mAccepted, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

private:
    int mListener = -1;
    int mFiller = -1;
    int mAccepted = -1;
    quint16 mPort = 0;
    bool mValid = false;
};

// Collects every Qt message of every thread while it lives.
class MessageCapture
{
public:
    MessageCapture() { mPrevious = qInstallMessageHandler(&MessageCapture::handle); }
    ~MessageCapture()
    {
        qInstallMessageHandler(mPrevious);
        QMutexLocker lock(&mMutex);
        mMessages.clear();
    }
    static QStringList messages()
    {
        QMutexLocker lock(&mMutex);
        return mMessages;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&mMutex);
        mMessages << message;
    }
    static inline QMutex mMutex;
    static inline QStringList mMessages;
    QtMessageHandler mPrevious;
};

} // namespace

class tst_DeviceLink : public QObject
{
    Q_OBJECT

private slots:
    void freshLink();
    void parseAndOpen_data();
    void parseAndOpen();
    void gapAndTimeoutItems_data();
    void gapAndTimeoutItems();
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
    void laterExchangeUsesItsOwnTimeout();
    void zeroLengthOnlyListens();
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
};

void tst_DeviceLink::freshLink()
{
    DeviceLink link;
#ifdef Q_OS_WIN
    QCOMPARE(link.mDev, QStringLiteral("\\\\.\\COM1"));
#else
    QCOMPARE(link.mDev, QStringLiteral("/dev/ttyS0"));
#endif
    QCOMPARE(link.mBaud, 9600);
    QCOMPARE(link.mAdr, 0);
    QCOMPARE(link.mFirstTimeout, 6000);
    QCOMPARE(link.mTimeout, 6000);
    QCOMPARE(link.mGapTimeout, 90);

    // Never opened: nothing to talk to, and nothing to crash on.
    QCOMPARE(link.exchange(Request.constData(), Request.size()), 0);
    QCOMPARE(link.mRxBuf[0], '\0');
}

void tst_DeviceLink::parseAndOpen_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("dev");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("adr");
    QTest::addColumn<QString>("host"); // null: the serial path
    QTest::addColumn<int>("port");

    // The port name before parsing; a real default such as /dev/ttyS0 must not be opened here.
    const QString before = QStringLiteral("/dev/tarn57k-absent");
    const QString serial;

    QTest::newRow("default of the window")
        << QByteArray("dev=127.0.0.1:10001;adr=127") << "127.0.0.1:10001" << 9600 << 127
        << "127.0.0.1" << 10001;
    QTest::newRow("serial port with baud rate")
        << QByteArray("dev=COM3;baud=115200;adr=5") << "COM3" << 115200 << 5 << serial << 0;
    QTest::newRow("empty text") << QByteArray("") << before << 9600 << 0 << serial << 0;
    QTest::newRow("empty items") << QByteArray(";;") << before << 9600 << 0 << serial << 0;
    QTest::newRow("key without =") << QByteArray("dev") << before << 9600 << 0 << serial << 0;
    QTest::newRow("later key overwrites")
        << QByteArray("adr=12;adr=34") << before << 9600 << 34 << serial << 0;
    QTest::newRow("key is case-sensitive")
        << QByteArray("Adr=5") << before << 9600 << 0 << serial << 0;
    QTest::newRow("blank before key") << QByteArray(" adr=5") << before << 9600 << 0 << serial << 0;
    QTest::newRow("blank after key") << QByteArray("adr =5") << before << 9600 << 0 << serial << 0;
    QTest::newRow("hex value") << QByteArray("adr=7;adr=0x10") << before << 9600 << 0 << serial
                               << 0;
    QTest::newRow("trailing junk")
        << QByteArray("adr=7;adr=5x") << before << 9600 << 0 << serial << 0;
    QTest::newRow("empty value") << QByteArray("adr=7;adr=") << before << 9600 << 0 << serial << 0;
    QTest::newRow("value beyond 32 bits")
        << QByteArray("adr=7;adr=2147483648") << before << 9600 << 0 << serial << 0;
    QTest::newRow("baud that does not convert")
        << QByteArray("baud=fast") << before << 0 << 0 << serial << 0;
    QTest::newRow("value ends at second =")
        << QByteArray("dev=a=b") << "a" << 9600 << 0 << serial << 0;
    QTest::newRow("dev keeps its blanks")
        << QByteArray("dev= COM3 ") << " COM3 " << 9600 << 0 << serial << 0;
    QTest::newRow("empty port name") << QByteArray("dev=") << "" << 9600 << 0 << serial << 0;
    QTest::newRow("UTF-8 port name")
        << QByteArray("dev=/dev/\xC3\xA9") << "/dev/\u00E9" << 9600 << 0 << serial << 0;
    QTest::newRow("trailing colon is TCP")
        << QByteArray("dev=COM1:") << "COM1:" << 9600 << 0 << "COM1" << 0;
    QTest::newRow("parts after the port ignored")
        << QByteArray("dev=host:10001:x") << "host:10001:x" << 9600 << 0 << "host" << 10001;
    QTest::newRow("empty host") << QByteArray("dev=:10001") << ":10001" << 9600 << 0 << "" << 10001;
    QTest::newRow("port that does not convert")
        << QByteArray("dev=host:abc") << "host:abc" << 9600 << 0 << "host" << 0;
    QTest::newRow("port truncated to 16 bits")
        << QByteArray("dev=host:65537") << "host:65537" << 9600 << 0 << "host" << 1;
    QTest::newRow("bare IPv6 address")
        << QByteArray("dev=::1:10001") << "::1:10001" << 9600 << 0 << "" << 0;
    QTest::newRow("bracketed IPv6 address")
        << QByteArray("dev=[::1]:10001") << "[::1]:10001" << 9600 << 0 << "::1" << 10001;
    QTest::newRow("bracketed IPv6, parts after the port ignored")
        << QByteArray("dev=[fe80::1]:65537:x") << "[fe80::1]:65537:x" << 9600 << 0 << "fe80::1"
        << 1;
}

void tst_DeviceLink::parseAndOpen()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, dev);
    QFETCH(int, baud);
    QFETCH(int, adr);
    QFETCH(QString, host);
    QFETCH(int, port);

    struct
    {
        bool parsed = false;
        int opened = -1;
        QString dev;
        int baud = -1;
        int adr = -1;
        bool isSerial = false;
        bool isTcp = false;
        QString portName;
        qint32 baudRate = -1;
        QString peer;
    } seen;
    // A thread without an event loop, as the worker's.
    std::thread([&] {
        DeviceLink link;
        link.mDev = QStringLiteral("/dev/tarn57k-absent");
        seen.parsed = link.parseConnection(text.constData());
        seen.opened = link.open();
        seen.dev = link.mDev;
        seen.baud = link.mBaud;
        seen.adr = link.mAdr;
        if (auto *serialPort = qobject_cast<QSerialPort *>(link.mDevice)) {
            seen.isSerial = true;
            seen.portName = serialPort->portName();
            seen.baudRate = serialPort->baudRate();
        } else if (auto *socket = qobject_cast<QTcpSocket *>(link.mDevice)) {
            // Not connected yet: the exchange connects within its time-out.
            seen.isTcp = socket->state() == QAbstractSocket::UnconnectedState;
            seen.peer = link.mPeer;
        }
    }).join();

    QVERIFY(seen.parsed);
    QCOMPARE(seen.opened, 0);
    QCOMPARE(seen.dev, dev);
    QCOMPARE(seen.baud, baud);
    QCOMPARE(seen.adr, adr);
    if (host.isNull()) {
        QVERIFY2(seen.isSerial, "expected a serial port");
        QSerialPort expected;
        expected.setPortName(dev);
        QCOMPARE(seen.portName, expected.portName());
        QCOMPARE(seen.baudRate, baud);
    } else {
        QVERIFY2(seen.isTcp, "expected a TCP socket, not yet connected");
        const QString expected =
            host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2");
        QCOMPARE(seen.peer, expected.arg(host).arg(port));
    }
}

void tst_DeviceLink::gapAndTimeoutItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("gap");     // mGapMs after parsing; 0: the silent poll
    QTest::addColumn<int>("timeout"); // mFirstTimeout and mTimeout after parsing
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("error"); // connectionError; empty: usable

    const QString gapRange =
        QStringLiteral(" is not a silence the link can wait for: use a whole number of "
                       "milliseconds from 1 to 10000");
    const QString timeoutRange =
        QStringLiteral(" is not a time-out the link can wait out: use a whole number of "
                       "milliseconds from 1 to 600000");
    QTest::newRow("neither: a silent poll, 6 s")
        << "dev=127.0.0.1:10001;adr=127" << 0 << 6000 << "6.1" << QString();
    QTest::newRow("gap alone") << "dev=h:1;gap=5" << 5 << 6000 << "6.1" << QString();
    QTest::newRow("timeout alone, rounded up to whole polls")
        << "timeout=500" << 0 << 500 << "0.6" << QString();
    QTest::newRow("both, in any order")
        << "timeout=2000;adr=1;gap=20" << 20 << 2000 << "2.1" << QString();
    QTest::newRow("timeout below a poll is one poll")
        << "timeout=1" << 0 << 1 << "0.1" << QString();
    QTest::newRow("largest of each")
        << "gap=10000;timeout=600000" << 10000 << 600000 << "600.1" << QString();
    QTest::newRow("later item overrides") << "gap=5;gap=40" << 40 << 6000 << "6.1" << QString();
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
    QTest::newRow("timeout beyond 32 bits") << "timeout=4294967296" << 0 << 6000 << "6.1"
                                            << "timeout=4294967296" + timeoutRange;
    QTest::newRow("timeout above ten minutes") << "timeout=600001" << 0 << 6000 << "6.1"
                                               << "timeout=600001" + timeoutRange;
    QTest::newRow("baud is still checked first")
        << "gap=0;baud=x" << 0 << 6000 << "6.1"
        << "baud=x is not a baud rate: use a positive whole number";
    QTest::newRow("key is case-sensitive") << "Gap=0;TIMEOUT=1" << 0 << 6000 << "6.1" << QString();
}

void tst_DeviceLink::gapAndTimeoutItems()
{
    QFETCH(QString, text);
    QFETCH(int, gap);
    QFETCH(int, timeout);
    QFETCH(QString, seconds);
    QFETCH(QString, error);

    DeviceLink link;
    QVERIFY(link.parseConnection(text.toUtf8().constData()));
    QCOMPARE(link.mGapMs, gap);
    QCOMPARE(link.mFirstTimeout, timeout);
    QCOMPARE(link.mTimeout, timeout);
    QCOMPARE(link.mGapTimeout, 90);
    QCOMPARE(QString::number(link.timeoutSeconds(), 'f', 1), seconds);
    QCOMPARE(DeviceLink::connectionError(text), error);
}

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
    SimProcess sim(args);
    QVERIFY2(sim.start(), "the simulator did not come up");
    QString connection = sim.connectionString();
    if (byName)
        connection.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));

    DeviceLink link;
    link.parseConnection(connection.toUtf8().constData());
    link.open();
    QStringList sent;
    // The second exchange on the same link shows that it stays usable.
    for (KeyCommand key : {Dw, Up}) {
        quint16 crc = 0;
        char request[KeyRequestSize];
        buildKeyRequest(crc, link.mAdr, key, request);
        sent << QStringLiteral("request ") + hexBytes(QByteArray(request, KeyRequestSize));
        const int n = link.exchange(request, KeyRequestSize);
        QVERIFY2(n > 5, qPrintable(QStringLiteral("reply of %1 bytes").arg(n)));
        QCOMPARE(link.mRxBuf[n], '\0');
        QVERIFY2(checkReply(crc, link.mRxBuf, n), "the reply's CRC does not hold");
    }
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 2));
    QStringList received = sim.takeLines().filter(QRegularExpression(QStringLiteral("^request ")));
    QCOMPARE(received, sent);
}

void tst_DeviceLink::serialLineOverPseudoTerminal()
{
    PtyPair pty;
    QVERIFY2(pty.isValid(), "openpty failed");
    const int master = pty.master();
    const int slave = pty.slave();

    LinkThread run("dev=" + QByteArray(pty.name()) + ";baud=115200");
    QByteArray request;
    pollfd readable{master, POLLIN, 0};
    char buffer[64];
    while (request.size() < Request.size() && ::poll(&readable, 1, 5000) > 0) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        QVERIFY(n > 0);
        request.append(buffer, int(n));
    }
    QCOMPARE(hexBytes(request), hexBytes(Request));

    // The link has set the line before writing; the port restores it when closed.
    termios line{};
    QCOMPARE(::tcgetattr(slave, &line), 0);
    QCOMPARE(::cfgetospeed(&line), speed_t(B115200));
    QCOMPARE(::cfgetispeed(&line), speed_t(B115200));
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(line.c_iflag & (IXON | IXOFF), tcflag_t(0));

    const QByteArray reply("\x01\x42\x00screen\x00\x7F", 11);
    QCOMPARE(::write(master, reply.constData(), size_t(reply.size())), ssize_t(reply.size()));
    QVERIFY(run.wait());
    QCOMPARE(run.exchanges().size(), 1);
    QCOMPARE(hexBytes(run.exchanges().at(0).reply), hexBytes(reply));
    QVERIFY(run.exchanges().at(0).terminated);
}

void tst_DeviceLink::refusedSettingEndsAtOnce_data()
{
    QTest::addColumn<QByteArray>("baud");
    QTest::addColumn<int>("refused");   // a DeviceLink::Setting the test's port refuses, or -1
    QTest::addColumn<QString>("words"); // after "cannot set up <port>: "

    using Setting = DeviceLink::Setting;
    // The window takes any baud; Qt refuses one below 1 on every port, a pseudo-terminal too.
    QTest::newRow("baud rate 0, refused by the port")
        << QByteArray("baud=0") << -1
        << QStringLiteral("baud rate 0 refused: Invalid baud rate value");
    // A pseudo-terminal takes the line's other settings; a real adapter may not.
    QTest::newRow("flow control refused") << QByteArray("baud=9600") << int(Setting::FlowControl)
                                          << QStringLiteral("no flow control refused: ");
    QTest::newRow("parity refused")
        << QByteArray("baud=9600") << int(Setting::Parity) << QStringLiteral("no parity refused: ");
    QTest::newRow("data bits refused") << QByteArray("baud=9600") << int(Setting::DataBits)
                                       << QStringLiteral("8 data bits refused: ");
    QTest::newRow("stop bits refused") << QByteArray("baud=9600") << int(Setting::StopBits)
                                       << QStringLiteral("one stop bit refused: ");
}

void tst_DeviceLink::refusedSettingEndsAtOnce()
{
    QFETCH(QByteArray, baud);
    QFETCH(int, refused);
    QFETCH(QString, words);

    PtyPair pty;
    QVERIFY2(pty.isValid(), "openpty failed");
    MessageCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.link.debug=true"));
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    LinkThread run("dev=" + QByteArray(pty.name()) + ";" + baud, [refused](DeviceLink &link) {
        if (refused < 0)
            return;
        link.mApplySetting = [refused](QSerialPort &port, DeviceLink::Setting setting, int rate) {
            return int(setting) != refused && DeviceLink::applySetting(port, setting, rate);
        };
    });
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.outcome, DeviceLink::Outcome::SettingRefused);
    const QString expected =
        QStringLiteral("cannot set up %1: %2").arg(QString::fromLocal8Bit(pty.name()), words);
    QVERIFY2(done.text.startsWith(expected), qPrintable(done.text));
    QCOMPARE(done.reply, QByteArray());
    QVERIFY(done.terminated);
    // Known at open, not after the 6.1 s of a silent device.
    QVERIFY2(done.ms < 3000, qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));

    // Nothing went down the line, and the trace says why.
    pollfd readable{pty.master(), POLLIN, 0};
    QCOMPARE(::poll(&readable, 1, 200), 0);
    const QStringList trace = capture.messages();
    QVERIFY2(trace.filter(QStringLiteral("request ")).isEmpty(), qPrintable(trace.join('\n')));
    QVERIFY2(trace.filter(words).size() == 1, qPrintable(trace.join('\n')));
    QVERIFY2(trace.last().endsWith(
                 QStringLiteral("reply ended after 0 bytes: the port refused a setting")),
             qPrintable(trace.join('\n')));
}

void tst_DeviceLink::replyCollection_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QByteArray>("reply");

    const QByteArray withNul("\x10\x00\x30\x40\x50", 5);
    QTest::newRow("one piece, a NUL inside") << QList<QByteArray>{withNul} << 0 << withNul;
    QTest::newRow("pauses shorter than a poll")
        << QList<QByteArray>{"abc", "def", "ghi"} << 30 << QByteArray("abcdefghi");
    QTest::newRow("pause longer than a poll ends the reply")
        << QList<QByteArray>{"abc", "def"} << 400 << QByteArray("abc");
}

void tst_DeviceLink::replyCollection()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, reply);

    TcpPeer peer;
    QVERIFY(peer.listen());
    LinkThread run(peer.connection());
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            QThread::msleep(pauseMs);
        peer.send(pieces.at(i));
    }
    QVERIFY(run.wait());
    QCOMPARE(run.exchanges().size(), 1);
    QCOMPARE(hexBytes(run.exchanges().at(0).reply), hexBytes(reply));
    QVERIFY(run.exchanges().at(0).terminated);
}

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
    QTest::newRow("gap shorter than the pause: the first piece alone, at once")
        << QByteArray(";gap=5") << QByteArray("abc") << 4 << 80;
}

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
    QVERIFY(done.terminated);
    QCOMPARE(done.outcome, DeviceLink::Outcome::Reply);
    QVERIFY2(done.silenceMs >= minSilenceMs && done.silenceMs < maxSilenceMs,
             qPrintable(QStringLiteral("ended %1 ms after the last byte").arg(done.silenceMs)));
}

void tst_DeviceLink::oversizedReplyStopsAtCapacity()
{
    TcpPeer peer;
    QVERIFY(peer.listen());
    // A link that polled on after filling its buffer would wait out this gap: about 5 s.
    LinkThread run(peer.connection(), [](DeviceLink &link) { link.mGapTimeout = 5000; });
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    QByteArray reply(20000, '\0');
    for (int i = 0; i < reply.size(); ++i)
        reply[i] = char('A' + i % 26);
    peer.send(reply);
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply.size(), DeviceLink::RxCapacity);
    QVERIFY(done.reply == reply.left(DeviceLink::RxCapacity));
    QVERIFY(done.terminated);
    QVERIFY2(done.ms < 2500, qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));
}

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
    QVERIFY(done.terminated);
    QCOMPARE(done.outcome, DeviceLink::Outcome::NoReply);
    QCOMPARE(done.text, QStringLiteral("no reply from %1 within 6.1 s")
                            .arg(QString::fromLatin1(peer.connection().mid(4))));
    // 61 polls of 100 ms.
    QVERIFY2(done.ms > 5500 && done.ms < 9000,
             qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));
}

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

void tst_DeviceLink::laterExchangeUsesItsOwnTimeout()
{
    TcpPeer peer;
    QVERIFY(peer.listen());
    LinkThread run(
        peer.connection(),
        [](DeviceLink &link) {
            link.mFirstTimeout = 2000;
            link.mTimeout = 200;
        },
        2);
    QVERIFY(peer.accept());
    QVERIFY(run.wait());
    QCOMPARE(run.exchanges().size(), 2);
    const qint64 first = run.exchanges().at(0).ms;
    const qint64 second = run.exchanges().at(1).ms;
    QVERIFY2(first > 1800 && first < 5000,
             qPrintable(QStringLiteral("first took %1 ms").arg(first)));
    QVERIFY2(second < 1500, qPrintable(QStringLiteral("second took %1 ms").arg(second)));
    QCOMPARE(hexBytes(peer.receive(2 * Request.size())), hexBytes(Request + Request));
}

void tst_DeviceLink::zeroLengthOnlyListens()
{
    TcpPeer peer;
    QVERIFY(peer.listen());
    LinkThread run(peer.connection(), {}, 1, 0);
    QVERIFY(peer.accept());
    peer.send("unasked");
    QVERIFY(run.wait());
    QCOMPARE(run.exchanges().value(0).reply, QByteArray("unasked"));
    // The link is gone and its connection closed: whatever it sent has arrived by now.
    QVERIFY(peer.socket()->state() == QAbstractSocket::UnconnectedState ||
            peer.socket()->waitForDisconnected(5000));
    QCOMPARE(hexBytes(peer.socket()->readAll()), QString());
}

void tst_DeviceLink::laterAddressAnswers_data()
{
    // The addresses the host has before the one that listens, and why each fails. Broadcast and
    // multicast addresses fail inside this machine: the kernel refuses a TCP connect to them
    // before it sends anything.
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("reasons");
    QTest::newRow("first address refuses")
        << QStringList{"127.0.0.2"} << QStringList{"Connection refused"};
    QTest::newRow("first address unreachable")
        << QStringList{"255.255.255.255"} << QStringList{"Network is unreachable"};
    QTest::newRow("two addresses fail, each differently")
        << QStringList{"224.0.0.1", "127.0.0.2"}
        << QStringList{"Network is unreachable", "Connection refused"};
}

void tst_DeviceLink::laterAddressAnswers()
{
    QFETCH(QStringList, failing);
    QFETCH(QStringList, reasons);

    // The listener is on 127.0.0.1 alone, so the same port of 127.0.0.2 refuses.
    TcpPeer peer;
    QVERIFY(peer.listen());
    const QString port = QString::fromLatin1(peer.connection()).section(QLatin1Char(':'), 1);
    MessageCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.link.debug=true"));
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    LinkThread run("dev=several.example:" + port.toLatin1(), [failing](DeviceLink &link) {
        link.mResolver = [failing](const QString &) {
            DeviceLink::Lookup lookup;
            for (const QString &address : failing)
                lookup.addresses << QHostAddress(address);
            lookup.addresses << QHostAddress(QHostAddress::LocalHost);
            return lookup;
        };
    });
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    peer.send("from the last address");
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply, QByteArray("from the last address"));
    QCOMPARE(done.outcome, DeviceLink::Outcome::Reply);

    QStringList expected;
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

void tst_DeviceLink::slowConnectionIsWaitedFor()
{
    QFETCH(QByteArray, host);
    SlowListener listener;
    QVERIFY2(listener.isValid(), "could not set up the listener");
    // Two presses, each with a fresh link, as the window makes them.
    for (int press = 1; press <= 2; ++press) {
        if (press > 1)
            QVERIFY(listener.fill());
        LinkThread run(listener.connection(host));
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
        QVERIFY2(done.ms > 600, "the connection was not slow, so this proves nothing");
    }
}

void tst_DeviceLink::failuresEndAtOnce_data()
{
    QTest::addColumn<QByteArray>("connection");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    // What the test's resolver gives for several.example.
    QTest::addColumn<QStringList>("addresses");

    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QByteArray refused = "127.0.0.1:" + QByteArray::number(closed.serverPort());
    closed.close();

    QTest::newRow("serial port that does not exist")
        << QByteArray("dev=/dev/tarn57k-absent") << int(DeviceLink::Outcome::OpenFailed)
        << QStringLiteral("cannot open /dev/tarn57k-absent: No such file or directory")
        << QStringList();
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
        << QStringLiteral("cannot connect to 255.255.255.255:%1: Network is unreachable")
               .arg(QString::fromLatin1(port))
        << QStringList();
    QTest::newRow("multicast address")
        << "dev=224.0.0.1:" + port << int(DeviceLink::Outcome::ConnectFailed)
        << QStringLiteral("cannot connect to 224.0.0.1:%1: Network is unreachable")
               .arg(QString::fromLatin1(port))
        << QStringList();
    const QString several =
        QStringLiteral("cannot connect to several.example:%1: Network is unreachable")
            .arg(QString::fromLatin1(port));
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

    MessageCapture capture;
    // The only names looked up for real here are in /etc/hosts; the rest never leave the test.
    LinkThread run(connection, [addresses](DeviceLink &link) {
        link.mResolver = [addresses](const QString &host) {
            DeviceLink::Lookup lookup;
            if (host == QLatin1String("several.example")) {
                for (const QString &address : addresses)
                    lookup.addresses << QHostAddress(address);
            } else if (host == QLatin1String("panel.example")) {
                lookup.notFound = true;
                lookup.error = QStringLiteral("Name or service not known");
            } else if (host == QLatin1String("broken.example")) {
                lookup.error = QStringLiteral("Temporary failure in name resolution");
            } else {
                lookup = DeviceLink::systemLookup(host);
            }
            return lookup;
        };
    });
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply, QByteArray());
    QVERIFY(done.terminated);
    QCOMPARE(int(done.outcome), outcome);
    QVERIFY2(done.text.startsWith(text), qPrintable(done.text));
    // Known at once, not after the 6.1 s of a silent device; and not a word on the console.
    QVERIFY2(done.ms < 2000, qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));
    QCOMPARE(capture.messages(), QStringList());
}

void tst_DeviceLink::peerClosesConnection_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("text");
    QTest::newRow("before replying")
        << QByteArray() << QStringLiteral("closed the connection before replying");
    QTest::newRow("during the reply")
        << QByteArray("abc") << QStringLiteral("closed the connection after 3 bytes");
}

void tst_DeviceLink::peerClosesConnection()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, text);

    TcpPeer peer;
    QVERIFY(peer.listen());
    // A long gap, so that only the closing can end the reply early.
    LinkThread run(peer.connection(), [](DeviceLink &link) { link.mGapTimeout = 5000; });
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    peer.send(sent);
    peer.socket()->disconnectFromHost();
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    // Whatever came before the close is kept, for the CRC to judge.
    QCOMPARE(done.reply, sent);
    QCOMPARE(done.outcome, DeviceLink::Outcome::Closed);
    QVERIFY2(done.text.contains(text), qPrintable(done.text));
    QVERIFY2(done.ms < 2000, qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));
}

void tst_DeviceLink::lookupIsBounded_data()
{
    QTest::addColumn<bool>("interrupt");
    QTest::newRow("look-up that never answers") << false;
    QTest::newRow("asked to stop during the look-up") << true;
}

void tst_DeviceLink::lookupIsBounded()
{
    QFETCH(bool, interrupt);

    // A resolver that answers only when the test ends, as a name server that never answers.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    const auto releaseAtEnd = qScopeGuard([&] { release->set_value(); });

    QElapsedTimer timer;
    timer.start();
    LinkThread run("dev=never.example:10001", [released](DeviceLink &link) {
        link.mResolver = [released](const QString &) {
            released.wait();
            return DeviceLink::Lookup{};
        };
    });
    if (interrupt) {
        QThread::msleep(500);
        timer.restart();
        run.requestInterruption();
    }
    QVERIFY(run.wait());
    const qint64 ms = timer.elapsed();
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply, QByteArray());
    if (interrupt) {
        QCOMPARE(done.outcome, DeviceLink::Outcome::Interrupted);
        // Within one poll of 100 ms, with room for a loaded machine.
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
    } else {
        QCOMPARE(done.outcome, DeviceLink::Outcome::LookupTimedOut);
        QCOMPARE(done.text, QStringLiteral("no answer looking up host never.example within 6.1 s"));
        // The same 61 polls as a silent device.
        QVERIFY2(ms > 5500 && ms < 9000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
    }
}

void tst_DeviceLink::noDescriptorOutlivesTheLink()
{
    // Qt takes over the descriptor the link connects, and must close it with the socket; a
    // failed connection's descriptor is the link's own to close.
    const auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QByteArray refused = "dev=127.0.0.1:" + QByteArray::number(closed.serverPort());
    closed.close();
    SimProcess sim;
    QVERIFY(sim.start());

    const uint before = openDescriptors();
    for (int i = 0; i < 5; ++i) {
        LinkThread reply(sim.connectionString().toUtf8());
        QVERIFY(reply.wait());
        QCOMPARE(reply.exchanges().value(0).outcome, DeviceLink::Outcome::Reply);
        LinkThread failed(refused);
        QVERIFY(failed.wait());
        QCOMPARE(failed.exchanges().value(0).outcome, DeviceLink::Outcome::Refused);
    }
    QCOMPARE(openDescriptors(), before);
}

void tst_DeviceLink::traceShowsEveryChunk()
{
    TcpPeer peer;
    QVERIFY(peer.listen());
    MessageCapture capture;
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

void tst_DeviceLink::replyEndsOneSilentPollAfterItArrives()
{
    // A reply is handed back one silent poll after its last byte: 100 ms after a prompt device's
    // reply. Two silent polls would make every key press 100 ms slower.
    SimProcess sim;
    QVERIFY(sim.start());
    const QByteArray connection = sim.connectionString().toUtf8();
    QVector<qint64> times;
    for (int i = 0; i < 10; ++i) {
        DeviceLink link;
        link.parseConnection(connection.constData());
        QElapsedTimer timer;
        timer.start();
        link.open();
        QVERIFY(link.exchange(Request.constData(), Request.size()) > 5);
        times << timer.elapsed();
    }
    std::sort(times.begin(), times.end());
    const qint64 median = times.at(times.size() / 2);
    QVERIFY2(median >= 100 && median < 150,
             qPrintable(QStringLiteral("median exchange %1 ms").arg(median)));
}

void tst_DeviceLink::bracketedIpv6Host()
{
    TcpPeer peer;
    if (!peer.listen(QHostAddress::LocalHostIPv6))
        QSKIP("IPv6 loopback is not available on this machine");
    QVERIFY(peer.connection().startsWith("dev=[::1]:"));
    LinkThread run(peer.connection());
    QVERIFY(peer.accept());
    QCOMPARE(hexBytes(peer.receive(Request.size())), hexBytes(Request));
    peer.send("over IPv6");
    QVERIFY(run.wait());
    QCOMPARE(run.exchanges().value(0).reply, QByteArray("over IPv6"));
}

void tst_DeviceLink::interruption_data()
{
    QTest::addColumn<bool>("connecting");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("items");
    // Long waits that the link must still break off: its waits are no longer than a poll.
    const QByteArray longest(";gap=5000;timeout=600000");
    QTest::newRow("silent device") << false << QByteArray() << QByteArray();
    QTest::newRow("part of a reply, then silence") << false << QByteArray("abc") << QByteArray();
    QTest::newRow("connection under way") << true << QByteArray() << QByteArray();
    QTest::newRow("silent device, longest time-out") << false << QByteArray() << longest;
    QTest::newRow("part of a reply, longest gap") << false << QByteArray("abc") << longest;
    QTest::newRow("connection under way, longest time-out") << true << QByteArray() << longest;
}

void tst_DeviceLink::interruption()
{
    QFETCH(bool, connecting);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, items);

    SlowListener listener;
    TcpPeer peer;
    QVERIFY(listener.isValid());
    QVERIFY(peer.listen());
    LinkThread run((connecting ? listener.connection() : peer.connection()) + items,
                   [](DeviceLink &link) { link.mGapTimeout = 5000; });
    if (!connecting) {
        QVERIFY(peer.accept());
        peer.send(sent);
    }
    QThread::msleep(300);
    QElapsedTimer timer;
    timer.start();
    run.requestInterruption();
    QVERIFY(run.wait());
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QStringLiteral("took %1 ms").arg(timer.elapsed())));
    QCOMPARE(run.exchanges().value(0).reply, sent);
    QVERIFY(run.exchanges().value(0).terminated);
    QCOMPARE(run.exchanges().value(0).outcome, DeviceLink::Outcome::Interrupted);
}

void tst_DeviceLink::connectionTimesOut()
{
    // The listener's queue stays full: the connection is never made.
    SlowListener listener;
    QVERIFY(listener.isValid());
    LinkThread run(listener.connection(), [](DeviceLink &link) { link.mFirstTimeout = 1000; });
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.outcome, DeviceLink::Outcome::ConnectTimedOut);
    QCOMPARE(done.text, QStringLiteral("no connection to %1 within 1.1 s")
                            .arg(QString::fromLatin1(listener.connection().mid(4))));
    QVERIFY2(done.ms > 900 && done.ms < 5000,
             qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));
}

QTEST_GUILESS_MAIN(tst_DeviceLink)
#include "tst_devicelink.moc"
