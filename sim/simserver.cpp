#include "simserver.h"

#include "simdevice.h"
#include "simplatform.h"
#include "tcpconnection.h"

#include <QTcpServer>

SimServer::SimServer(SimDevice *device, QObject *parent) : QObject(parent), mDevice(device) {}

bool SimServer::listen(const QHostAddress &address, quint16 port)
{
    const bool ipv6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    const QString shownHost =
        ipv6 ? QLatin1Char('[') + address.toString() + QLatin1Char(']') : address.toString();
    mServer = new QTcpServer(this);
    if (!mServer->listen(address, port)) {
        mError = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(shownHost)
                     .arg(port)
                     .arg(mServer->errorString());
        return false;
    }
    connect(mServer, &QTcpServer::newConnection, this, &SimServer::acceptConnections);

    const quint16 actual = mServer->serverPort();
    mDescription = QStringLiteral("listening on %1:%2").arg(shownHost).arg(actual);
    // The tool takes an IPv6 address in brackets; a wildcard address is reached on the loopback.
    QString host = address.toString();
    if (address == QHostAddress::AnyIPv4)
        host = QStringLiteral("127.0.0.1");
    else if (address == QHostAddress::AnyIPv6)
        host = QStringLiteral("[::1]");
    else if (ipv6)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    mDev = host + QLatin1Char(':') + QString::number(actual);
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
    while (QTcpSocket *socket = mServer->nextPendingConnection())
        new TcpConnection(socket, mDevice, this);
}
