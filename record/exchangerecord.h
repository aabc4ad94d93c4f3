#ifndef TARN57K_EXCHANGERECORD_H
#define TARN57K_EXCHANGERECORD_H

#include "linkoutcome.h"
#include "phrase.h"
#include "verdict.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// One key exchange as the record keeps it: enough to tell what happened and to play the device's
// side of it back. Outcomes and verdicts go into the line as their stable words (linkoutcome.h,
// verdict.h), so that scripts reading it do not change when the enums do.
struct ExchangeRecord
{
    static constexpr int Version = 1;

    struct Chunk
    {
        QByteArray bytes;
        qint64 ms = 0; // since the request was written
    };

    QDateTime time; // UTC, when the exchange ended
    QString name;   // name= of the connection string, else its dev
    QString dev;
    int adr = 0;
    int command = 0; // a KeyCommand value
    QByteArray request;
    QVector<Chunk> chunks;
    LinkOutcome outcome = LinkOutcome::None; // written as its word, outcomeName()
    ReplyEnd end = ReplyEnd::None; // "end", replyEndName(); left out for None, as in older lines
    Verdict verdict = Verdict::NoReply; // written as its word, verdictName()
    QString text;                       // the verdict in the words every front end shows
    qint64 ms = 0;                      // the exchange's duration, from opening the link

    QByteArray reply() const;
};

// One line of the record, newline included.
QByteArray recordLine(const ExchangeRecord &record);
// A line back (without its newline); false with why when it is not one.
// why is the English, or the words for a person in any language.
bool parseRecordLine(const QByteArray &line, ExchangeRecord *record, QString *why);
bool parseRecordLine(const QByteArray &line, ExchangeRecord *record, Phrase *why);

#endif
