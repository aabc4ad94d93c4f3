#ifndef TARN57K_REPLYFLOOR_H
#define TARN57K_REPLYFLOOR_H

// The floor of a key press: what the device and the network take, measured with a plain socket,
// to which the link adds the silence it must wait before it may end the reply.

#include "connectionsettings.h"
#include "keyframe.h"
#include "serialline.h"
#include "tcpline.h"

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

// The silence the link waits after a reply's last byte before it ends the exchange, for a prompt
// reply that checks: the gap= when the settings name one, else the line's grace (the line's own
// figure, so that the floor follows the link's rule).
inline double endingSilenceMs(const ConnectionSettings &settings)
{
    if (settings.gapMs() > 0)
        return settings.gapMs();
    if (settings.isSerial())
        return SerialLine(settings.dev(), settings.baud()).graceMs();
    return TcpLine::GraceMs;
}

inline double endingSilenceMs(const QString &connection)
{
    return endingSilenceMs(
        ConnectionSettings::parse(connection, ConnectionSettings::Reading::Strict));
}

#endif
