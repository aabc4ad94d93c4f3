/*
 * Builds records from judged exchanges and appends them to an open file as lines. recordOf() joins
 * the device's identity with the result; append() formats that with recordLine() and appendLine()
 * writes it through RecordFile in a single call. open() must have succeeded before anything is
 * appended. The Phrase overloads do the work, and the QString ones pass on their English.
 */
#include "recordwriter.h"
#include "recordfile.h"
#include "recordreader.h"

#include <QCoreApplication>

RecordedDevice recordedDevice(const ConnectionSettings &settings)
{
    return {settings.name(), settings.dev(), settings.adr()};
}

ExchangeRecord recordOf(const RecordedDevice &device, const KeyResult &result,
                        const QDateTime &time)
{
    ExchangeRecord record;
    record.time = time.toUTC();
    record.name = device.name;
    record.dev = device.dev;
    record.adr = device.adr;
    record.command = result.command;
    record.request = result.request;
    // The result holds the reply in one piece and the chunks as sizes, so at walks through it:
    // sizes 3 and 5 take bytes 0 to 2, then 3 to 7.
    int at = 0;
    for (const LinkResult::Chunk &chunk : result.chunks) {
        record.chunks.append({result.reply.mid(at, chunk.size), chunk.ms});
        at += chunk.size;
    }
    record.outcome = result.outcome;
    record.end = result.end;
    record.verdict = result.verdict;
    record.text = result.text;
    record.ms = result.elapsedMs;
    return record;
}

RecordWriter::~RecordWriter()
{
    if (mFd >= 0)
        RecordFile::close(mFd);
}

bool RecordWriter::open(const QString &path, QString *error)
{
    Phrase words;
    const bool opened = open(path, &words);
    *error = words.english();
    return opened;
}

bool RecordWriter::open(const QString &path, Phrase *error)
{
    QString reason;
    const int fd = RecordFile::open(path, &reason);
    // The path is examined only after the open failed, to replace the system's reason with a
    // plainer one when it names a directory.
    if (fd < 0) {
        *error = directoryRefusalPhrase(path);
        if (error->isEmpty())
            *error = Phrase("Record", QT_TRANSLATE_NOOP("Record", "cannot open the record %1: %2"))
                         .arg(path)
                         .arg(reason);
        return false;
    }
    // The old file is closed only now that the new one is open, so a failed open() leaves the
    // writer on its previous file and path.
    if (mFd >= 0)
        RecordFile::close(mFd);
    mFd = fd;
    mPath = path;
    return true;
}

bool RecordWriter::append(const ExchangeRecord &record, QString *error)
{
    return appendLine(recordLine(record), error);
}

bool RecordWriter::append(const ExchangeRecord &record, Phrase *error)
{
    return appendLine(recordLine(record), error);
}

bool RecordWriter::appendLine(const QByteArray &line, QString *error)
{
    Phrase words;
    const bool written = appendLine(line, &words);
    // error may be null here, as it is by default in append(); on success it is left alone.
    if (error && !written)
        *error = words.english();
    return written;
}

bool RecordWriter::appendLine(const QByteArray &line, Phrase *error)
{
    QString reason;
    const qint64 written = RecordFile::write(mFd, line.constData(), line.size(), &reason);
    // Anything but the full count is a failure, including a short write, for which reason stays
    // empty and the message gives the counts instead.
    if (written == line.size())
        return true;
    // A short write to a regular file means the disk is full; what did go out is a torn line
    // that the reader skips, and finishing it later could only interleave with other writers.
    if (error) {
        *error =
            written < 0
                ? Phrase("Record", QT_TRANSLATE_NOOP("Record", "cannot write the record %1: %2"))
                      .arg(mPath)
                      .arg(reason)
                : Phrase("Record", QT_TRANSLATE_NOOP("Record", "cannot write the record %1: "
                                                               "only %2 of %3 bytes went out"))
                      .arg(mPath)
                      .arg(written)
                      .arg(line.size());
    }
    return false;
}
