#include "simreplay.h"

#include "keyframe.h"
#include "recordreader.h"

SimReplay::SimReplay(const RecordReader &reader, const QString &name,
                     QVector<RecordWarning> *warnings)
{
    for (const RecordReader::Line &line : reader.lines()) {
        const ExchangeRecord &record = line.record;
        if (!name.isEmpty() && record.name != name)
            continue;
        const bool unreachable = record.verdict == Verdict::Unreachable;
        if (unreachable || (record.verdict == Verdict::Interrupted && record.chunks.isEmpty())) {
            warnings->append(
                {line.number, QStringLiteral("the device was %1, nothing to replay")
                                  .arg(unreachable ? QStringLiteral("not reached")
                                                   : QStringLiteral("interrupted before it "
                                                                    "answered"))});
            continue;
        }
        SimReply reply;
        reply.replayed = true;
        for (const ExchangeRecord::Chunk &chunk : record.chunks) {
            reply.pieces.append({chunk.ms, chunk.bytes});
            reply.bytes += chunk.bytes;
        }
        reply.hangUp = record.outcome == LinkOutcome::Closed;
        // No bytes and no close: the device kept silent.
        reply.silent = reply.pieces.isEmpty() && !reply.hangUp;
        mReplies[record.command].enqueue(reply);
        ++mSize;
    }
}

bool SimReplay::next(KeyCommand key, SimReply *reply)
{
    auto found = mReplies.find(key);
    if (found == mReplies.end() || found->isEmpty())
        return false;
    *reply = found->dequeue();
    return true;
}
