#ifndef TARN57K_TESTS_FRAMES_H
#define TARN57K_TESTS_FRAMES_H

// Frames for tests and benchmarks, built with the tool's own frame code.

#include "keyframe.h"

#include <QByteArray>
#include <QString>

// The five-byte key request the tool sends.
inline QByteArray keyRequest(int address, KeyCommand command)
{
    char request[KeyRequestSize];
    quint16 crc;
    buildKeyRequest(crc, address, command, request);
    return QByteArray(request, KeyRequestSize);
}

// A screen reply around body: the header 7F 42 00 and a CRC that holds, low byte first.
inline QByteArray screenReply(const QByteArray &body)
{
    QByteArray reply = QByteArray("\x7F\x42\x00", 3) + body;
    quint16 crc;
    const quint16 c = crc16(crc, reply.constData(), reply.size());
    return reply.append(char(c & 0xFF)).append(char(c >> 8));
}

// Bytes as the trace and the simulator write them: "7F 42 02 F1 79".
inline QString hexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

#endif
