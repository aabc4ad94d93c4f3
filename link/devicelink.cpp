#include "devicelink.h"
#include "linktrace.h"

#include <QFile>
#include <QSerialPort>
#include <QStringList>
#include <QTcpSocket>
#include <QThread>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcLink, "tarn57k.link", QtInfoMsg)

namespace {

bool stopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

QString hexBytes(const char *data, qint64 length)
{
    return QString::fromLatin1(QByteArray::fromRawData(data, int(length)).toHex(' ').toUpper());
}

QString hostAndPort(const QString &host, quint16 port)
{
    const bool v6 = host.contains(QLatin1Char(':'));
    return (v6 ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') +
           QString::number(port);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

DeviceLink::Lookup DeviceLink::systemLookup(const QString &host)
{
    Lookup lookup;
#ifdef Q_OS_UNIX
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int error = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (error != 0) {
        lookup.notFound = error == EAI_NONAME
#ifdef EAI_NODATA
                          || error == EAI_NODATA
#endif
            ;
        lookup.error = error == EAI_SYSTEM ? systemError(errno)
                                           : QString::fromLocal8Bit(::gai_strerror(error));
        return lookup;
    }
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        const QHostAddress address(entry->ai_addr);
        if (!address.isNull() && !lookup.addresses.contains(address))
            lookup.addresses << address;
    }
    ::freeaddrinfo(found);
#else
    Q_UNUSED(host);
    lookup.error = QStringLiteral("host names are not looked up on this system");
#endif
    return lookup;
}

DeviceLink::DeviceLink()
#ifdef Q_OS_WIN
    : mDev(QStringLiteral("\\\\.\\COM1"))
#else
    : mDev(QStringLiteral("/dev/ttyS0"))
#endif
{
    mRxBuf[0] = 0;
}

DeviceLink::~DeviceLink()
{
    if (mDevice)
        mDevice->close();
    delete mDevice;
}

bool DeviceLink::parseConnection(const char *text)
{
    const QStringList items =
        QString::fromUtf8(text).split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString &item : items) {
        const QStringList pair =
            item.split(QLatin1Char('='), Qt::KeepEmptyParts, Qt::CaseSensitive);
        if (pair.size() < 2)
            continue;
        const QString &key = pair.at(0);
        const QString &value = pair.at(1);
        if (key == QLatin1String("dev"))
            mDev = value;
        else if (key == QLatin1String("baud"))
            mBaud = value.toInt();
        else if (key == QLatin1String("adr"))
            mAdr = value.toInt();
    }
    return true;
}

QString DeviceLink::connectionError(const QString &text)
{
    // The same reading as parseConnection: a later item overrides an earlier one.
    QString baud;
    QString adr;
    for (const QString &item : text.split(QLatin1Char(';'))) {
        const QStringList pair = item.split(QLatin1Char('='));
        if (pair.size() < 2)
            continue;
        if (pair.at(0) == QLatin1String("baud"))
            baud = item;
        else if (pair.at(0) == QLatin1String("adr"))
            adr = item;
    }
    const auto number = [](const QString &item, int *value) {
        const QString digits = item.section(QLatin1Char('='), 1, 1);
        bool ok = !digits.isEmpty();
        for (const QChar ch : digits)
            ok = ok && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
        *value = ok ? digits.toInt(&ok) : 0;
        return ok;
    };
    int value = 0;
    if (!baud.isEmpty() && (!number(baud, &value) || value <= 0))
        return QStringLiteral("%1 is not a baud rate: use a positive whole number").arg(baud);
    if (!adr.isEmpty() && (!number(adr, &value) || value > 255))
        return QStringLiteral("%1 is not a device address: use a whole number from 0 to 255")
            .arg(adr);
    return QString();
}

DeviceLink::Transport DeviceLink::transportFor(const QString &dev)
{
    Transport transport;
    if (!dev.contains(QLatin1Char(':')))
        return transport;
    // host:port, the host ending at the first colon; a bracketed host, "[::1]:10001", is taken
    // whole so that an IPv6 address can be given.
    const int bracket = dev.indexOf(QLatin1String("]:"));
    const bool bracketed = dev.startsWith(QLatin1Char('[')) && bracket > 0;
    const QStringList parts =
        (bracketed ? dev.mid(bracket + 2) : dev).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    transport.serial = false;
    transport.host = bracketed ? dev.mid(1, bracket - 1) : parts.at(0);
    transport.port = quint16(parts.at(bracketed ? 0 : 1).toInt());
    return transport;
}

int DeviceLink::open()
{
    mClock.start();
    const Transport transport = transportFor(mDev);
    if (transport.serial) {
        mPeer = mDev;
        auto *port = new QSerialPort;
        mDevice = port;
        port->setPortName(mDev);
        const bool opened = port->open(QIODevice::ReadWrite);
        port->setBaudRate(mBaud, QSerialPort::AllDirections);
        port->setFlowControl(QSerialPort::NoFlowControl);
        port->setParity(QSerialPort::NoParity);
        port->setDataBits(QSerialPort::Data8);
        port->setStopBits(QSerialPort::OneStop);
        if (!opened)
            mOpenError = port->errorString();
        traceLazy(mClock, [&] {
            return opened
                       ? QStringLiteral("open serial port %1 at %2 baud, 8 data bits, no parity, "
                                        "one stop bit, no flow control")
                             .arg(mDev)
                             .arg(mBaud)
                       : QStringLiteral("open serial port %1 failed: %2").arg(mDev, mOpenError);
        });
    } else {
        mHost = transport.host;
        mPort = transport.port;
        mPeer = hostAndPort(mHost, mPort);
        // The socket is connected in the exchange, within its time-out.
        mDevice = new QTcpSocket;
        traceLazy(mClock, [&] {
            return QStringLiteral("open TCP to host \"%1\" port %2").arg(mHost).arg(mPort);
        });
    }
    mFirstExchange = 1;
    return 0;
}

// Looks the host up on a thread of its own, since the system's resolver cannot be told to give
// up: the exchange stops waiting when its polls run out or its thread is asked to stop, and a
// look-up still running then finishes in the background into a result nobody reads.
DeviceLink::Step DeviceLink::lookUp(QList<QHostAddress> &addresses, int &polls)
{
    struct Pending
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        Lookup result;
    };
    auto pending = std::make_shared<Pending>();
    std::thread([pending, resolver = mResolver, host = mHost] {
        Lookup result = resolver(host);
        const std::lock_guard<std::mutex> lock(pending->mutex);
        pending->result = std::move(result);
        pending->finished = true;
        pending->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(pending->mutex);
    while (!pending->done.wait_for(lock, std::chrono::milliseconds(PollMs),
                                   [&] { return pending->finished; })) {
        if (stopRequested())
            return Step::Interrupted;
        if (--polls <= 0) {
            polls = 0;
            mOutcome = Outcome::LookupTimedOut;
            return Step::Failed;
        }
    }
    const Lookup result = pending->result;
    lock.unlock();
    if (result.addresses.isEmpty()) {
        mOutcome = result.notFound || result.error.isEmpty() ? Outcome::HostNotFound
                                                             : Outcome::LookupFailed;
        mOutcomeReason = result.error;
        return Step::Failed;
    }
    addresses = result.addresses;
    traceLazy(mClock, [&] {
        QStringList names;
        for (const QHostAddress &address : addresses)
            names << address.toString();
        return QStringLiteral("host \"%1\" is %2").arg(mHost, names.join(QStringLiteral(", ")));
    });
    return Step::Done;
}

// Connects to one address without Qt's help and hands the connected descriptor to the socket.
// Qt's own connect cannot be waited for in slices: waitForConnected() abandons the connection
// when it runs out, a connecting socket hides its descriptor unless it was bound first, and a
// host name that Qt finds in its host cache skips the binding. So the link gives Qt neither a
// name nor a connection to make. What it still relies on, each with a test in tst_devicelink:
// - setSocketDescriptor() takes over a connected descriptor, and the socket's blocking waits,
//   reads and writes then work on a thread without an event loop (every exchange test);
// - the socket closes that descriptor when it is closed or deleted
//   (noDescriptorOutlivesTheLink);
// - a read that finds the peer gone leaves the socket unconnected, and the bytes that came
//   before stay readable (peerClosesConnection).
DeviceLink::Step DeviceLink::connectAddress(const QHostAddress &address, int &polls, int &error)
{
#ifdef Q_OS_UNIX
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(mPort);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        // A link-local address names its interface by number or by name: fe80::1%eth0.
        bool numeric = false;
        in6->sin6_scope_id = address.scopeId().toUInt(&numeric);
        if (!numeric && !address.scopeId().isEmpty())
            in6->sin6_scope_id = ::if_nametoindex(address.scopeId().toLocal8Bit().constData());
        size = sizeof *in6;
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(mPort);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        size = sizeof *in4;
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return Step::Failed;
    }
    const auto fail = [&](int why) {
        ::close(fd);
        error = why;
        return Step::Failed;
    };
    if (::connect(fd, reinterpret_cast<sockaddr *>(&storage), size) != 0) {
        if (errno != EINPROGRESS)
            return fail(errno);
        for (;;) {
            if (stopRequested()) {
                ::close(fd);
                return Step::Interrupted;
            }
            if (polls <= 0) {
                ::close(fd);
                mOutcome = Outcome::ConnectTimedOut;
                return Step::TimedOut;
            }
            pollfd writable{fd, POLLOUT, 0};
            const int ready = ::poll(&writable, 1, PollMs);
            if (ready < 0 && errno != EINTR)
                return fail(errno);
            if (ready == 0)
                --polls;
            if (ready > 0)
                break;
        }
        int result = 0;
        socklen_t resultSize = sizeof result;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &resultSize) != 0)
            return fail(errno);
        if (result != 0)
            return fail(result);
    }
    // Qt takes the descriptor over: it makes it non-blocking, reads and writes it, and closes it
    // with the socket.
    auto *socket = static_cast<QTcpSocket *>(mDevice);
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite))
        return fail(EBADF);
    return Step::Done;
#else
    Q_UNUSED(error);
    auto *socket = static_cast<QTcpSocket *>(mDevice);
    QElapsedTimer elapsed;
    elapsed.start();
    socket->connectToHost(address, mPort, QIODevice::ReadWrite);
    const bool connected = socket->waitForConnected(polls * PollMs);
    polls = qMax(0, polls - int(elapsed.elapsed() / PollMs));
    if (connected)
        return Step::Done;
    if (socket->error() == QAbstractSocket::SocketTimeoutError) {
        mOutcome = Outcome::ConnectTimedOut;
        return Step::TimedOut;
    }
    error = socket->error() == QAbstractSocket::ConnectionRefusedError ? ECONNREFUSED : EIO;
    mOutcomeReason = socket->errorString();
    socket->abort();
    return Step::Failed;
#endif
}

// Makes the TCP connection: the host's addresses are tried in the resolver's order, each until it
// connects, refuses or the polls run out. Spends polls of the exchange's budget.
DeviceLink::Step DeviceLink::connectTcp(int &polls)
{
    if (mHost.isEmpty()) {
        mOutcome = Outcome::HostNotFound;
        mOutcomeReason = QStringLiteral("no host name given");
        return Step::Failed;
    }
    QList<QHostAddress> addresses;
    QHostAddress literal;
    if (literal.setAddress(mHost)) {
        addresses << literal;
    } else {
        const Step found = lookUp(addresses, polls);
        if (found != Step::Done)
            return found;
    }

    int lastError = 0;
    bool allRefused = true;
    for (const QHostAddress &address : qAsConst(addresses)) {
        traceLazy(mClock, [&] {
            return QStringLiteral("connect to %1").arg(hostAndPort(address.toString(), mPort));
        });
        int error = 0;
        const Step step = connectAddress(address, polls, error);
        if (step == Step::Done) {
            traceLazy(mClock, [&] {
                return QStringLiteral("connected to %1")
                    .arg(hostAndPort(address.toString(), mPort));
            });
            return step;
        }
        if (step != Step::Failed)
            return step;
        traceLazy(mClock, [&] {
            return QStringLiteral("connection to %1 failed: %2")
                .arg(hostAndPort(address.toString(), mPort), systemError(error));
        });
        lastError = error;
        allRefused = allRefused && error == ECONNREFUSED;
    }
    mOutcome = allRefused ? Outcome::Refused : Outcome::ConnectFailed;
    if (!allRefused && mOutcomeReason.isEmpty())
        mOutcomeReason = systemError(lastError);
    return Step::Failed;
}

int DeviceLink::finish(Outcome outcome, int length, const char *why)
{
    mOutcome = outcome;
    mReplyLength = length;
    mRxBuf[length] = 0;
    traceLazy(mClock, [&] {
        return QStringLiteral("reply ended after %1 bytes: %2").arg(length).arg(QLatin1String(why));
    });
    return length;
}

// The peer has gone when nothing more can come: the connection was closed or the port failed.
bool DeviceLink::peerGone() const
{
    if (!mDevice->isOpen())
        return true;
    if (auto *socket = qobject_cast<QTcpSocket *>(mDevice))
        return socket->state() == QAbstractSocket::UnconnectedState;
    auto *port = static_cast<QSerialPort *>(mDevice);
    return port->error() == QSerialPort::ResourceError;
}

int DeviceLink::exchange(const char *request, int length)
{
    mTimeoutUsed = mFirstExchange ? mFirstTimeout : mTimeout;
    mFirstExchange = 0;
    mOutcomeReason.clear();
    int polls = pollsFor(mTimeoutUsed);
    if (!mDevice) {
        mOutcomeReason = QStringLiteral("the link was not opened");
        return finish(Outcome::OpenFailed, 0, "the link was not opened");
    }

    if (auto *socket = qobject_cast<QTcpSocket *>(mDevice)) {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            switch (connectTcp(polls)) {
            case Step::Done:
                break;
            case Step::Interrupted:
                return finish(Outcome::Interrupted, 0, "interrupted while connecting");
            case Step::TimedOut:
                return finish(mOutcome, 0, "no connection within the time-out");
            case Step::Failed:
                return finish(mOutcome, 0,
                              mOutcome == Outcome::LookupTimedOut ? "no answer to the look-up"
                                                                  : "no connection");
            }
        }
    } else if (!mDevice->isOpen()) {
        mOutcomeReason = mOpenError;
        return finish(Outcome::OpenFailed, 0, "the port is not open");
    }

    if (length != 0) {
        traceLazy(mClock, [&] {
            return QStringLiteral("request %1 bytes: %2")
                .arg(length)
                .arg(hexBytes(request, length));
        });
        mDevice->write(request, length);
    }

    int fill = 0;
    for (;;) {
        if (stopRequested())
            return finish(Outcome::Interrupted, fill, "interrupted");
        if (polls <= 0)
            return fill > 0 ? finish(Outcome::Reply, fill, "silence after the last byte")
                            : finish(Outcome::NoReply, 0, "time-out");
        --polls;
        mDevice->waitForReadyRead(PollMs);
        const qint64 n = mDevice->read(mRxBuf + fill, RxCapacity - fill);
        if (n > 0) {
            traceLazy(mClock, [&] {
                return QStringLiteral("chunk %1 bytes: %2").arg(n).arg(hexBytes(mRxBuf + fill, n));
            });
            fill += int(n);
            polls = pollsFor(mGapTimeout);
            if (fill >= RxCapacity)
                return finish(Outcome::Reply, fill, "buffer full");
        } else if (peerGone()) {
            if (auto *port = qobject_cast<QSerialPort *>(mDevice))
                mOutcomeReason = port->errorString();
            return finish(Outcome::Closed, fill, "the peer closed the connection");
        }
    }
}

double DeviceLink::timeoutSeconds() const
{
    return pollsFor(mTimeoutUsed ? mTimeoutUsed : mFirstTimeout) * PollMs / 1000.0;
}

QString DeviceLink::outcomeText() const
{
    const QString seconds = QString::number(timeoutSeconds(), 'f', 1);
    switch (mOutcome) {
    case Outcome::None:
        return QStringLiteral("no exchange yet");
    case Outcome::Reply:
        return QStringLiteral("reply of %1 bytes").arg(mReplyLength);
    case Outcome::NoReply:
        return QStringLiteral("no reply from %1 within %2 s").arg(mPeer, seconds);
    case Outcome::OpenFailed: {
        QString text = QStringLiteral("cannot open %1: %2").arg(mPeer, mOutcomeReason);
#ifdef Q_OS_UNIX
        // Serial devices belong to a group whose members may use them; say which.
        struct stat info
        {
        };
        if (mOutcomeReason == systemError(EACCES) &&
            ::stat(QFile::encodeName(mPeer).constData(), &info) == 0) {
            if (const group *owner = ::getgrgid(info.st_gid))
                text += QStringLiteral(" (is your user in the group %1?)")
                            .arg(QString::fromLocal8Bit(owner->gr_name));
        }
#endif
        return text;
    }
    case Outcome::SettingRefused:
        return QStringLiteral("cannot set up %1: %2").arg(mPeer, mOutcomeReason);
    case Outcome::HostNotFound:
        return mHost.isEmpty() ? QStringLiteral("no host name in \"%1\"").arg(mDev)
                               : QStringLiteral("host %1 not found").arg(mHost);
    case Outcome::LookupFailed:
        return QStringLiteral("cannot look up host %1: %2").arg(mHost, mOutcomeReason);
    case Outcome::LookupTimedOut:
        return QStringLiteral("no answer looking up host %1 within %2 s").arg(mHost, seconds);
    case Outcome::Refused:
        return QStringLiteral("connection to %1 refused").arg(mPeer);
    case Outcome::ConnectFailed:
        return QStringLiteral("cannot connect to %1: %2").arg(mPeer, mOutcomeReason);
    case Outcome::ConnectTimedOut:
        return QStringLiteral("no connection to %1 within %2 s").arg(mPeer, seconds);
    case Outcome::Closed:
        if (qobject_cast<QSerialPort *>(mDevice))
            return QStringLiteral("serial port %1 failed: %2").arg(mPeer, mOutcomeReason);
        return mReplyLength == 0
                   ? QStringLiteral("%1 closed the connection before replying").arg(mPeer)
                   : QStringLiteral("%1 closed the connection after %2 bytes of the reply")
                         .arg(mPeer)
                         .arg(mReplyLength);
    case Outcome::Interrupted:
        return QStringLiteral("exchange interrupted");
    }
    return QString();
}
