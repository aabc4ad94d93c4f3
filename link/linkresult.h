#ifndef TARN57K_LINKRESULT_H
#define TARN57K_LINKRESULT_H

#include "linkoutcome.h"
#include "phrase.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// What one exchange of the link brought: how it ended, the reply's bytes and the pieces they came
// in, and the words for people.
struct LinkResult
{
    // A piece of the reply as the line delivered it, with the milliseconds from the request's
    // being written to its arrival.
    struct Chunk
    {
        int size;
        qint64 ms;
    };

    LinkOutcome outcome = LinkOutcome::None;
    ReplyEnd end = ReplyEnd::None; // for a Reply, what ended it
    QByteArray bytes;              // the reply, at most the link's capacity
    QVector<Chunk> chunks;         // their sizes add up to the reply
    QString peer;                  // host:port as given, or the serial port's name
    bool serial = true;            // the peer is a serial port
    QString reason;                // the system's words on a failure, where it gave any
    Phrase reasonPhrase;   // the reason in any language, where the link has words of its own
    qint64 requestMs = -1; // on the link's clock, when the request was written; -1 if it was not
    qint64 elapsedMs = 0;  // from opening the link to the end of the exchange
    double timeoutSeconds = 0; // the time-out as the polls make it: 6.1 for 6000 ms

    // How it ended, in one line for people: "reply of 84 bytes", "connection to 127.0.0.1:10001
    // refused", "host panel.example not found", ...; text is its English, for records and traces.
    Phrase phrase;
    QString text;
    // Why a reply stopped before it was whole: "127.0.0.1:10001 closed the connection", "serial
    // port /dev/ttyUSB0 failed: ...", "exchange interrupted". The *Text() forms are the English.
    Phrase cutOffCausePhrase() const;
    QString cutOffCause() const { return cutOffCausePhrase().english(); }
    // How a line that went away is told: the cause, and for a TCP peer how much of the reply
    // came before it closed.
    Phrase closedPhrase() const;
    QString closedText() const { return closedPhrase().english(); }
};

// "1 byte", "84 bytes": a count of bytes in the words the link and the verdicts use; bytesText()
// is its English.
Phrase bytesPhrase(int count);
QString bytesText(int count);

#endif
