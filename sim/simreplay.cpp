/*
 * Sorts a record's exchanges into one queue of replies per key and hands them out again. The
 * constructor does all the filtering and converting, so next() only takes the front of a queue,
 * and each recorded reply is played once.
 */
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
        // An interrupted exchange that already has chunks is kept: what had arrived is replayed.
        if (unreachable || (record.verdict == Verdict::Interrupted && record.chunks.isEmpty())) {
            // Said in the record's warnings, in the simulator's user's language.
            const Phrase why =
                unreachable
                    ? Phrase("SimReplay",
                             QT_TRANSLATE_NOOP("SimReplay", "the device was not reached, "
                                                            "nothing to replay"))
                    : Phrase("SimReplay",
                             QT_TRANSLATE_NOOP("SimReplay", "the device was interrupted before it "
                                                            "answered, nothing to replay"));
            warnings->append({line.number, why.english(), why});
            continue;
        }
        SimReply reply;
        reply.replayed = true;
        for (const ExchangeRecord::Chunk &chunk : record.chunks) {
            reply.pieces.append({chunk.ms, chunk.bytes});
            // Chunks "ab" and "c" stay two timed pieces, while bytes becomes "abc".
            reply.bytes += chunk.bytes;
        }
        reply.hangUp = record.outcome == LinkOutcome::Closed;
        // No bytes and no close: the device kept silent.
        reply.silent = reply.pieces.isEmpty() && !reply.hangUp;
        mReplies[record.command].enqueue(reply);
        // Counts the replies loaded; next() does not lower it.
        ++mSize;
    }
}

bool SimReplay::next(KeyCommand key, SimReply *reply)
{
    // find() rather than [], which would add an empty queue for an unrecorded key.
    auto found = mReplies.find(key);
    if (found == mReplies.end() || found->isEmpty())
        return false;
    *reply = found->dequeue();
    return true;
}
