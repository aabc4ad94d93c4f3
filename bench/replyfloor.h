#ifndef TARN57K_REPLYFLOOR_H
#define TARN57K_REPLYFLOOR_H

// The floor of a key press: what the device and the network take, measured with a plain socket,
// to which the link adds its one silent poll.

#include "connectionsettings.h"
#include "keyframe.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTcpSocket>

// Milliseconds from opening a connection to the last byte of a whole reply to the key request
// of command, for a connection string "dev=host:port;...". -1 when no whole reply came.
inline double replyArrivalMs(const QString &connection, KeyCommand command)
{
    const HostPort where =
        ConnectionSettings::parse(connection, ConnectionSettings::Reading::Strict).hostPort();
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.connectToHost(where.host(), where.port());
    if (!socket.waitForConnected(5000))
        return -1;
    char request[KeyRequestSize];
    quint16 crc;
    buildKeyRequest(crc, 127, command, request);
    socket.write(request, KeyRequestSize);
    QByteArray reply;
    while (socket.waitForReadyRead(5000)) {
        reply += socket.readAll();
        if (checkReply(crc, reply.constData(), reply.size()))
            return double(clock.nsecsElapsed()) / 1e6;
    }
    return -1;
}

#endif
