/*
 * Splits a record into lines, parses each with parseRecordLine and sorts the results into lines
 * and warnings, both carrying the line's number. readFile() refuses an empty name, a directory or
 * an unreadable file before it hands the contents to read(), so a refusal leaves the earlier
 * results in place. The QString overloads give the English of the Phrase ones.
 */
#include "recordreader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

QString directoryRefusal(const QString &path)
{
    return directoryRefusalPhrase(path).english();
}

Phrase directoryRefusalPhrase(const QString &path)
{
    // A path that does not exist is no directory either, so it gives the empty phrase and the
    // later open reports it.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return Phrase();
    return Phrase("Record", QT_TRANSLATE_NOOP("Record", "%1 is a directory, not a file")).arg(path);
}

Phrase RecordWarning::toPhrase() const
{
    // A warning with only its text set still prints, taken word for word.
    return Phrase("Record", QT_TRANSLATE_NOOP("Record", "line %1: %2"))
        .arg(line)
        .arg(phrase.isEmpty() ? Phrase::verbatim(text) : phrase);
}

void RecordReader::read(const QByteArray &contents)
{
    mLines.clear();
    mWarnings.clear();
    int number = 0;
    int at = 0;
    while (at < contents.size()) {
        // Counted before the blank-line test, so skipped blank lines keep the numbers in step with
        // an editor's.
        ++number;
        int end = contents.indexOf('\n', at);
        const bool torn = end < 0;
        if (torn)
            end = contents.size();
        const QByteArray text = contents.mid(at, end - at);
        // For "a\nb" the lines start at 0 and 2; the second has no newline, so end is 3, at
        // becomes 4 and the loop stops.
        at = end + 1;
        if (text.trimmed().isEmpty())
            continue;
        ExchangeRecord record;
        Phrase why;
        // A last line without its newline is still kept when it parses.
        if (parseRecordLine(text, &record, &why)) {
            mLines.append({number, record});
        } else {
            // A writer killed in the middle of a line leaves it without its newline.
            if (torn)
                why = Phrase("Record", QT_TRANSLATE_NOOP("Record", "cut off (%1)")).arg(why);
            mWarnings.append({number, why.english(), why});
        }
    }
}

bool RecordReader::readFile(const QString &path, QString *error)
{
    Phrase words;
    const bool read = readFile(path, &words);
    *error = words.english();
    return read;
}

bool RecordReader::readFile(const QString &path, Phrase *error)
{
    // Qt warns of an empty name on standard error before it refuses it.
    if (path.isEmpty()) {
        *error = Phrase("Record",
                        QT_TRANSLATE_NOOP("Record", "cannot read a record without a file name"));
        return false;
    }
    *error = directoryRefusalPhrase(path);
    if (!error->isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = Phrase("Record", QT_TRANSLATE_NOOP("Record", "cannot read the record %1: %2"))
                     .arg(path)
                     .arg(file.errorString());
        return false;
    }
    read(file.readAll());
    return true;
}

QStringList RecordReader::deviceNames() const
{
    QStringList names;
    for (const Line &line : mLines) {
        if (!names.contains(line.record.name))
            names << line.record.name;
    }
    return names;
}
