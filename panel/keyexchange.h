#ifndef TARN57K_KEYEXCHANGE_H
#define TARN57K_KEYEXCHANGE_H

#include "connectionsettings.h"
#include "language.h"
#include "linkresult.h"
#include "phrase.h"
#include "verdict.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// One key exchange, judged: the bytes that came (accepted or not), the verdict in words that
// every front end shows alike, and the link's own account beneath it.
struct KeyResult
{
    int command = 0;
    QByteArray request; // the key request as sent
    QByteArray reply;
    QVector<LinkResult::Chunk> chunks; // how the reply came, piece by piece
    Verdict verdict = Verdict::NoReply;
    // "84 bytes in 101 ms", "reply of 37 bytes failed its CRC check", "reply cut off after 20
    // bytes: 127.0.0.1:10001 closed the connection", "no reply from /dev/ttyUSB0 within 6.1 s",
    // "connection to 127.0.0.1:10001 refused", ...
    QString text;
    // The same words in any language (text is its English): what a front end shows a person.
    Phrase phrase;
    LinkOutcome outcome = LinkOutcome::None;
    ReplyEnd end = ReplyEnd::None; // for a reply, what ended it
    QString outcomeText;           // the link's own words on how it ended
    qint64 elapsedMs = 0;          // from opening the link to the end of the exchange
    // The CRC register as the acceptance test left it: the request's CRC when nothing came, the
    // CRC over a reply that failed its check, 0 for an accepted one.
    quint16 crc = 0;

    bool accepted() const { return verdict == Verdict::Screen; }
    // The verdict's words for a person: in the program's language, or in a viewer's.
    QString shownText() const { return phrase.isEmpty() ? text : phrase.shown(); }
    QString textIn(const Language &language) const
    {
        return phrase.isEmpty() ? text : phrase.in(language);
    }
};

// The verdict on an exchange from whether its reply was accepted, how many bytes came and how the
// link ended; the order of precedence is the enum's.
Verdict judge(bool accepted, int length, LinkOutcome outcome);

// One key press: opens a fresh link with the settings, sends the key request for their address
// and the command, collects the reply, tests it and judges the exchange; the link is closed
// before it returns. Runs on the calling thread, which a stop request interrupts within a poll.
KeyResult runExchange(const ConnectionSettings &settings, int command);

#endif
