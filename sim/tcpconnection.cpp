/*
 * Joins one accepted socket to SimConnection: arriving bytes go to received(), and replies leave
 * through the two overrides.
 */
#include "tcpconnection.h"

#include <QHostAddress>
#include <QTcpSocket>

TcpConnection::TcpConnection(QTcpSocket *socket, SimDevice *device, QObject *parent)
    : SimConnection(device, parent), mSocket(socket)
{
    // Taken from the server, so the socket now dies with this object.
    mSocket->setParent(this);
    // A reply goes out in one write and must not wait for the tool's acknowledgement.
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(mSocket, &QTcpSocket::readyRead, this, [this] { received(mSocket->readAll()); });
    qCDebug(lcSim).noquote() << QStringLiteral("connection from %1:%2")
                                    .arg(mSocket->peerAddress().toString())
                                    .arg(mSocket->peerPort());
    connect(mSocket, &QTcpSocket::disconnected, this, [this] {
        qCDebug(lcSim).noquote() << QStringLiteral("connection closed");
        endOfInput();
        // Deferred, because the socket, a child, is still emitting this signal.
        deleteLater();
    });
}

void TcpConnection::writeBytes(const QByteArray &bytes)
{
    mSocket->write(bytes);
}

void TcpConnection::hangUp()
{
    // Bytes still waiting to be written are sent before the socket closes.
    mSocket->disconnectFromHost();
}
