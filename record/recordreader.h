#ifndef TARN57K_RECORDREADER_H
#define TARN57K_RECORDREADER_H

#include "exchangerecord.h"
#include "phrase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// A line of a record that is skipped, by its number, and why: "not JSON (...)". Kept as a value,
// so that warnings found by different steps sort by line.
struct RecordWarning
{
    int line = 0; // from 1, as editors count
    QString text; // the English of phrase
    Phrase phrase;

    // "line 3: not JSON (...)", as the programs say it: toString() in English, toPhrase() in any
    // language.
    QString toString() const { return toPhrase().english(); }
    Phrase toPhrase() const;
};

// What the programs say of a path for a record that names a directory ("<path> is a directory,
// not a file"), the same for reading and for appending; empty for any other path.
QString directoryRefusal(const QString &path);
Phrase directoryRefusalPhrase(const QString &path);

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
    bool readFile(const QString &path, Phrase *error);

    const QVector<Line> &lines() const { return mLines; }
    // One per line skipped, in the record's order.
    const QVector<RecordWarning> &warnings() const { return mWarnings; }
    // The devices' names, in the order they first appear.
    QStringList deviceNames() const;

private:
    QVector<Line> mLines;
    QVector<RecordWarning> mWarnings;
};

#endif
