#include "devicelink.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QSerialPort>
#include <QStringList>
#include <QTcpSocket>
#include <QThread>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace {

constexpr int PollMs = DeviceLink::PollMs;

bool stopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

// Starts connecting to host, as connectToHost() alone would. A socket bound first shows its
// descriptor while it connects (Qt reports it only once connected otherwise), so that the wait
// below can watch it. The binding takes the address's own protocol, else Qt would replace the
// bound descriptor by a new one; a failed binding is undone, since Qt's socket engine keeps its
// first error and would later report it for a mere time-out and close the connection.
void startConnecting(QTcpSocket *socket, const QString &host, quint16 port)
{
    QHostAddress address;
    if (address.setAddress(host)) {
        const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        if (!socket->bind(QHostAddress(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4), 0))
            socket->abort();
    }
    socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

// Waits while the socket is connecting, at most polls slices of PollMs; returns the slices left.
// Qt abandons a connection when waitForConnected() runs out of time, and waitForReadyRead() on a
// connecting socket calls it with its own short time-out, so a peer slower than one poll would
// never be reached. Qt is therefore asked only once the descriptor is writable, when the outcome
// is known and its wait returns at once.
int waitConnecting(QTcpSocket *socket, int polls)
{
#ifdef Q_OS_UNIX
    while (socket->state() == QAbstractSocket::ConnectingState && polls > 0 && !stopRequested()) {
        pollfd writable{int(socket->socketDescriptor()), POLLOUT, 0};
        if (writable.fd < 0)
            break; // not bound: left to the polls, as before
        if (::poll(&writable, 1, PollMs) > 0)
            socket->waitForConnected(PollMs);
        else
            --polls;
    }
#else
    if (socket->state() == QAbstractSocket::ConnectingState && polls > 0) {
        QElapsedTimer elapsed;
        elapsed.start();
        socket->waitForConnected(polls * PollMs);
        polls = qMax(0, polls - int(elapsed.elapsed() / PollMs));
    }
#endif
    return polls;
}

// Completes a connection still under way, spending polls of the exchange's budget; returns the
// polls left. A host name is looked up here, blocking, since the thread runs no event loop to
// deliver Qt's own lookup, and its addresses are tried one at a time so that Qt never moves on
// from a slow address by itself.
int completeConnection(QTcpSocket *socket, const QString &host, quint16 port, int polls)
{
    if (socket->state() == QAbstractSocket::HostLookupState) {
        const QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
        socket->abort();
        for (const QHostAddress &address : addresses) {
            startConnecting(socket, address.toString(), port);
            polls = waitConnecting(socket, polls);
            if (socket->state() != QAbstractSocket::UnconnectedState || polls == 0 ||
                stopRequested())
                break;
        }
        return polls;
    }
    return waitConnecting(socket, polls);
}

} // namespace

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
    const Transport transport = transportFor(mDev);
    if (transport.serial) {
        auto *port = new QSerialPort;
        mDevice = port;
        port->setPortName(mDev);
        port->open(QIODevice::ReadWrite);
        port->setBaudRate(mBaud, QSerialPort::AllDirections);
        port->setFlowControl(QSerialPort::NoFlowControl);
        port->setParity(QSerialPort::NoParity);
        port->setDataBits(QSerialPort::Data8);
        port->setStopBits(QSerialPort::OneStop);
    } else {
        mHost = transport.host;
        mPort = transport.port;
        auto *socket = new QTcpSocket;
        mDevice = socket;
        startConnecting(socket, mHost, mPort);
    }
    mFirstExchange = 1;
    return 0;
}

int DeviceLink::exchange(const char *request, int length)
{
    const int timeout = mFirstExchange ? mFirstTimeout : mTimeout;
    mFirstExchange = 0;
    int polls = pollsFor(timeout);
    int fill = 0;
    if (!mDevice) {
        mRxBuf[0] = 0;
        return 0;
    }

    if (auto *socket = qobject_cast<QTcpSocket *>(mDevice))
        polls = completeConnection(socket, mHost, mPort, polls);

    // Qt warns "device not open" on every write and read of a closed device (a serial port that
    // did not open, a socket closed by an error); such a poll only waits.
    if (length != 0 && mDevice->isOpen())
        mDevice->write(request, length);

    while (polls > 0 && !stopRequested()) {
        --polls;
        if (mDevice->isOpen())
            mDevice->waitForReadyRead(PollMs);
        else
            QThread::msleep(PollMs);
        const qint64 n = mDevice->isOpen() ? mDevice->read(mRxBuf + fill, RxCapacity - fill) : 0;
        if (n > 0) {
            fill += int(n);
            polls = pollsFor(mGapTimeout);
            if (fill >= RxCapacity)
                break;
        }
    }
    mRxBuf[fill] = 0;
    return fill;
}
