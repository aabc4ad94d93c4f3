#ifndef TARN57K_RECORDWRITER_H
#define TARN57K_RECORDWRITER_H

#include "connectionsettings.h"
#include "exchangerecord.h"
#include "keyexchange.h"

#include <QDateTime>

#include <QString>

// The device a connection names, as the record writes it: its name, dev and adr. Nothing else of
// the settings goes into the record.
struct RecordedDevice
{
    QString name;
    QString dev;
    int adr = 0;
};
RecordedDevice recordedDevice(const ConnectionSettings &settings);

// The record of a judged exchange with the device, ended at time.
ExchangeRecord recordOf(const RecordedDevice &device, const KeyResult &result,
                        const QDateTime &time = QDateTime::currentDateTimeUtc());

// Appends the record's lines to a file. Each line goes out whole in one write() on a descriptor
// opened with O_APPEND, so a crash loses at most the exchange under way, lines from threads or
// processes appending at once never interleave, and a rotation by copytruncate is followed. No
// fsync: a line costs a system call, not a disk flush. append() may be called from any thread.
class RecordWriter
{
public:
    RecordWriter() = default;
    ~RecordWriter();
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    // Opens path for appending, creating it with mode 0600. False with one line in error on why.
    bool open(const QString &path, QString *error);
    bool open(const QString &path, Phrase *error); // the same words, for the program's user
    bool isOpen() const { return mFd >= 0; }
    QString path() const { return mPath; }

    // Writes one line; false with the system's reason in error when it did not go out whole.
    bool append(const ExchangeRecord &record, QString *error = nullptr);
    bool appendLine(const QByteArray &line, QString *error = nullptr);
    bool append(const ExchangeRecord &record, Phrase *error);
    bool appendLine(const QByteArray &line, Phrase *error);

private:
    int mFd = -1;
    QString mPath;
};

#endif
