// Whatever a record file holds (a torn line, a hand edit, another program's output): the reader
// must neither crash nor take a line it cannot read, and every line it takes must write back as a
// line that reads the same.
#include "recordreader.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray contents(reinterpret_cast<const char *>(data), int(size));
    RecordReader reader;
    reader.read(contents);
    if (reader.lines().size() + reader.warnings().size() > contents.count('\n') + 1)
        std::abort();
    for (const RecordReader::Line &line : reader.lines()) {
        const ExchangeRecord &record = line.record;
        ExchangeRecord again;
        QString why;
        const QByteArray written = recordLine(record);
        if (!written.endsWith('\n') || written.count('\n') != 1 ||
            !parseRecordLine(written.chopped(1), &again, &why))
            std::abort();
        if (again.reply() != record.reply() || again.chunks.size() != record.chunks.size() ||
            again.command != record.command || again.request != record.request ||
            again.outcome != record.outcome || again.verdict != record.verdict ||
            again.name != record.name || again.text != record.text || again.ms != record.ms)
            std::abort();
    }
    return 0;
}
