#ifndef TARN57K_EXCHANGERECORD_H
#define TARN57K_EXCHANGERECORD_H

#include "keyexchange.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// One key exchange as the record keeps it: enough to tell what happened and to play the device's
// side of it back. The names of outcomes and verdicts are the record's own, stable words, so that
// scripts reading it do not change when the enums do.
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
    QString outcome; // outcomeName()
    QString verdict; // verdictName()
    QString text;    // the verdict in the words every front end shows
    qint64 ms = 0;   // the exchange's duration, from opening the link

    QByteArray reply() const;
};

// The device a connection string names, as the record writes it: name= or dev, dev, adr. Nothing
// else of the string goes into the record.
struct RecordedDevice
{
    QString name;
    QString dev;
    int adr = 0;
};
RecordedDevice recordedDevice(const QString &connection);

// "reply", "no-reply", "closed", "refused", ...; "screen", "damaged", "no-reply", "unreachable",
// "interrupted".
QString outcomeName(DeviceLink::Outcome outcome);
QString verdictName(Verdict verdict);
bool verdictFromName(const QString &name, Verdict *verdict);
bool isOutcomeName(const QString &name);

// The record of a judged exchange with the device, ended at time.
ExchangeRecord recordOf(const RecordedDevice &device, const KeyResult &result,
                        const QDateTime &time = QDateTime::currentDateTimeUtc());

// One line of the record, newline included.
QByteArray recordLine(const ExchangeRecord &record);
// A line back (without its newline); false with why when it is not one.
bool parseRecordLine(const QByteArray &line, ExchangeRecord *record, QString *why);

#endif
