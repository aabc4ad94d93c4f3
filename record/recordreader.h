#ifndef TARN57K_RECORDREADER_H
#define TARN57K_RECORDREADER_H

#include "exchangerecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Reads a record back. A line that cannot be read (a torn last line, not JSON, a field of the
// wrong kind, hex of odd length) is skipped with one warning naming its number; the rest is read.
class RecordReader
{
public:
    struct Line
    {
        int number; // from 1, as editors count
        ExchangeRecord record;
    };

    // The record in contents.
    void read(const QByteArray &contents);
    // The record in a file; false with one line in error when it cannot be read at all.
    bool readFile(const QString &path, QString *error);

    const QVector<Line> &lines() const { return mLines; }
    // "line 3: not JSON (...)", one per line skipped.
    const QStringList &warnings() const { return mWarnings; }
    // The devices' names, in the order they first appear.
    QStringList deviceNames() const;

private:
    QVector<Line> mLines;
    QStringList mWarnings;
};

#endif
