/*
 * Offers one SimDevice over TCP or as a serial device. Either listen() or openPty() must succeed
 * before device(), description() and connectionString() mean anything, since they report what
 * those two stored; after a failure errorString() has the reason.
 */
#include "simserver.h"

#include "hostport.h"
#include "simdevice.h"
#include "simplatform.h"
#include "tcpconnection.h"

#include <QTcpServer>

SimServer::SimServer(SimDevice *device, QObject *parent) : QObject(parent), mDevice(device) {}

bool SimServer::listen(const QHostAddress &address, quint16 port)
{
    mServer = new QTcpServer(this);
    if (!mServer->listen(address, port)) {
        // For the person who started the simulator, in their language; the system's reason as Qt
        // gives it.
        mError = tr("cannot listen on %1: %2")
                     .arg(HostPort::format(address.toString(), port), mServer->errorString());
        return false;
    }
    connect(mServer, &QTcpServer::newConnection, this, &SimServer::acceptConnections);

    const quint16 actual = mServer->serverPort();
    mDescription =
        QStringLiteral("listening on %1").arg(HostPort::format(address.toString(), actual));
    // A wildcard address is reached on the loopback.
    QString host = address.toString();
    if (address == QHostAddress::AnyIPv4)
        host = QStringLiteral("127.0.0.1");
    else if (address == QHostAddress::AnyIPv6)
        host = QStringLiteral("::1");
    mDev = HostPort::format(host, actual);
    return true;
}

bool SimServer::openPty()
{
    if (!openSerialDevice(mDevice, &mDev, &mError, this))
        return false;
    mDescription = QStringLiteral("serial device ") + mDev;
    return true;
}

QString SimServer::connectionString() const
{
    return QStringLiteral("dev=%1;adr=%2").arg(mDev).arg(mDevice->address());
}

void SimServer::acceptConnections()
{
    // One signal can stand for several waiting clients, so the queue is emptied until it gives
    // null.
    while (QTcpSocket *socket = mServer->nextPendingConnection())
        new TcpConnection(socket, mDevice, this);
}
