#include "devicelink.h"
#include "keyframe.h"
#include "simprocess.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QNetworkProxyFactory>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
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
        // With a backlog of 0 one waiting connection fills the queue.
        mFiller = ::socket(AF_INET, SOCK_STREAM, 0);
        mValid = mValid &&
                 ::connect(mFiller, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~SlowListener()
    {
        for (int fd : {mAccepted, mFiller, mListener})
            if (fd >= 0)
                ::close(fd);
    }

    bool isValid() const { return mValid; }
    QByteArray connection() const { return "dev=127.0.0.1:" + QByteArray::number(mPort); }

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

// Qt asks the application's proxy factory about each connection it starts, with the host and
// port that connectToHost() was given. Before a connection is made that is the only place where
// the port shows: peerPort() stays 0 until the socket is connected.
class QueryRecorder : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        QMutexLocker lock(&mMutex);
        mQueries.insert(query.peerHostName(), query.peerPort());
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }
    // The ports asked about for host (host names come back in lower case).
    QSet<int> ports(const QString &host)
    {
        QMutexLocker lock(&mMutex);
        const QList<int> ports = mQueries.values(host.toLower());
        return QSet<int>(ports.begin(), ports.end());
    }

private:
    QMutex mMutex;
    QMultiHash<QString, int> mQueries;
};

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

class tst_DeviceLink : public QObject
{
    Q_OBJECT

private slots:
    void freshLink();
    void parseAndOpen_data();
    void parseAndOpen();
    void simulatorExchange_data();
    void simulatorExchange();
    void serialLineOverPseudoTerminal();
    void replyCollection_data();
    void replyCollection();
    void oversizedReplyStopsAtCapacity();
    void silentDeviceTimesOut();
    void laterExchangeUsesItsOwnTimeout();
    void zeroLengthOnlyListens();
    void slowConnectionIsWaitedFor();
    void missingSerialPortIsQuiet_data();
    void missingSerialPortIsQuiet();
    void bracketedIpv6Host();
    void interruption_data();
    void interruption();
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

    auto *recorder = new QueryRecorder;
    QNetworkProxyFactory::setApplicationProxyFactory(recorder);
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
        QString peerName;
    } seen;
    // A thread without an event loop, as the worker's: Qt starts no host lookups there.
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
            seen.isTcp = true;
            seen.peerName = socket->peerName();
        }
    }).join();
    const QSet<int> ports = recorder->ports(host);
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);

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
        QVERIFY2(seen.isTcp, "expected a TCP socket");
        QCOMPARE(seen.peerName, host);
        // Qt asks no proxy about loopback addresses; the exchanges below reach loopback ports.
        if (!QHostAddress(host).isLoopback())
            QCOMPARE(ports, QSet<int>{port});
    }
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
        sent << QStringLiteral("request ") + hex(QByteArray(request, KeyRequestSize));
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
    int master = -1;
    int slave = -1;
    char name[256] = {};
    QVERIFY2(::openpty(&master, &slave, name, nullptr, nullptr) == 0, "openpty failed");
    const auto closeBoth = qScopeGuard([&] {
        ::close(master);
        ::close(slave);
    });

    LinkThread run("dev=" + QByteArray(name) + ";baud=115200");
    QByteArray request;
    pollfd readable{master, POLLIN, 0};
    char buffer[64];
    while (request.size() < Request.size() && ::poll(&readable, 1, 5000) > 0) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        QVERIFY(n > 0);
        request.append(buffer, int(n));
    }
    QCOMPARE(hex(request), hex(Request));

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
    QCOMPARE(hex(run.exchanges().at(0).reply), hex(reply));
    QVERIFY(run.exchanges().at(0).terminated);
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
    QCOMPARE(hex(peer.receive(Request.size())), hex(Request));
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            QThread::msleep(pauseMs);
        peer.send(pieces.at(i));
    }
    QVERIFY(run.wait());
    QCOMPARE(run.exchanges().size(), 1);
    QCOMPARE(hex(run.exchanges().at(0).reply), hex(reply));
    QVERIFY(run.exchanges().at(0).terminated);
}

void tst_DeviceLink::oversizedReplyStopsAtCapacity()
{
    TcpPeer peer;
    QVERIFY(peer.listen());
    // A link that polled on after filling its buffer would wait out this gap: about 5 s.
    LinkThread run(peer.connection(), [](DeviceLink &link) { link.mGapTimeout = 5000; });
    QVERIFY(peer.accept());
    QCOMPARE(hex(peer.receive(Request.size())), hex(Request));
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
    QCOMPARE(hex(peer.receive(Request.size())), hex(Request));
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply, QByteArray());
    QVERIFY(done.terminated);
    // 61 polls of 100 ms.
    QVERIFY2(done.ms > 5500 && done.ms < 9000,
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
    QCOMPARE(hex(peer.receive(2 * Request.size())), hex(Request + Request));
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
    QCOMPARE(hex(peer.socket()->readAll()), QString());
}

void tst_DeviceLink::slowConnectionIsWaitedFor()
{
    SlowListener listener;
    QVERIFY2(listener.isValid(), "could not set up the listener");
    LinkThread run(listener.connection());
    QThread::msleep(300);
    QVERIFY(listener.accept(1000)); // the connection that filled the queue
    QVERIFY2(listener.accept(5000), "the link gave up its connection");
    QCOMPARE(hex(listener.receive(Request.size())), hex(Request));
    QVERIFY(listener.send("late"));
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply, QByteArray("late"));
    QVERIFY2(done.ms > 600, "the connection was not slow, so this proves nothing");
}

void tst_DeviceLink::missingSerialPortIsQuiet_data()
{
    QTest::addColumn<QByteArray>("connection");
    QTest::newRow("port that does not exist") << QByteArray("dev=/dev/tarn57k-absent");
    QTest::newRow("empty port name") << QByteArray("dev=");
}

void tst_DeviceLink::missingSerialPortIsQuiet()
{
    QFETCH(QByteArray, connection);
    MessageCapture capture;
    LinkThread run(connection, [](DeviceLink &link) { link.mFirstTimeout = 500; });
    QVERIFY(run.wait());
    const LinkThread::Exchange done = run.exchanges().value(0);
    QCOMPARE(done.reply, QByteArray());
    QVERIFY(done.terminated);
    QCOMPARE(capture.messages(), QStringList());
    // Six polls still wait their 100 ms each.
    QVERIFY2(done.ms > 400 && done.ms < 3000,
             qPrintable(QStringLiteral("took %1 ms").arg(done.ms)));
}

void tst_DeviceLink::bracketedIpv6Host()
{
    TcpPeer peer;
    if (!peer.listen(QHostAddress::LocalHostIPv6))
        QSKIP("IPv6 loopback is not available on this machine");
    QVERIFY(peer.connection().startsWith("dev=[::1]:"));
    LinkThread run(peer.connection());
    QVERIFY(peer.accept());
    QCOMPARE(hex(peer.receive(Request.size())), hex(Request));
    peer.send("over IPv6");
    QVERIFY(run.wait());
    QCOMPARE(run.exchanges().value(0).reply, QByteArray("over IPv6"));
}

void tst_DeviceLink::interruption_data()
{
    QTest::addColumn<bool>("connecting");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("silent device") << false << QByteArray();
    QTest::newRow("part of a reply, then silence") << false << QByteArray("abc");
    QTest::newRow("connection under way") << true << QByteArray();
}

void tst_DeviceLink::interruption()
{
    QFETCH(bool, connecting);
    QFETCH(QByteArray, sent);

    SlowListener listener;
    TcpPeer peer;
    QVERIFY(listener.isValid());
    QVERIFY(peer.listen());
    LinkThread run(connecting ? listener.connection() : peer.connection(),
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
}

QTEST_GUILESS_MAIN(tst_DeviceLink)
#include "tst_devicelink.moc"
