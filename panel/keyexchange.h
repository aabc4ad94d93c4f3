#ifndef TARN57K_KEYEXCHANGE_H
#define TARN57K_KEYEXCHANGE_H

#include "devicelink.h"

#include <QByteArray>
#include <QString>

// How one key exchange ended, as every front end reports it. The first that applies wins:
enum class Verdict {
    Screen,      // the reply's CRC holds, however the link ended afterwards
    Damaged,     // bytes came and their CRC fails, also when the device broke off after them
    NoReply,     // nothing within the time-out, or the device closed before its first byte
    Unreachable, // the port did not open or took a setting, the host was not found or refused
    Interrupted, // the exchange was asked to stop before anything came
};

// One key exchange, judged: the bytes that came (accepted or not), the verdict in words that
// every front end shows alike, and the link's own account beneath it.
struct KeyResult
{
    int command = 0;
    QByteArray request; // the key request as sent
    QByteArray reply;
    QVector<DeviceLink::Chunk> chunks; // how the reply came, piece by piece
    Verdict verdict = Verdict::NoReply;
    // "84 bytes in 101 ms", "reply of 37 bytes failed its CRC check", "reply cut off after 20
    // bytes: 127.0.0.1:10001 closed the connection", "no reply from /dev/ttyUSB0 within 6.1 s",
    // "connection to 127.0.0.1:10001 refused", ...
    QString text;
    DeviceLink::Outcome outcome = DeviceLink::Outcome::None;
    QString outcomeText;  // the link's own words on how it ended
    qint64 elapsedMs = 0; // from opening the link to the end of the exchange

    bool accepted() const { return verdict == Verdict::Screen; }
};

// The verdict on an exchange from whether its reply was accepted, how many bytes came and how the
// link ended; the order of precedence is the enum's.
Verdict judge(bool accepted, int length, DeviceLink::Outcome outcome);

// One key press on an opened link: sends the key request for the link's address and command,
// collects the reply, tests it and judges the exchange. The reply also stays in the link's
// mRxBuf. The CRC register ends as checkReply leaves it: the request's CRC after silence, the CRC
// over a reply that failed its check, 0 for an accepted one.
KeyResult pressKey(DeviceLink &link, int command, quint16 &crc);

#endif
