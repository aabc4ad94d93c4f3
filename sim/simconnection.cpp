/*
 * Turns the bytes a client sends into timed replies from the device. Input collects until the
 * device finds requests in it, and a silence timer clears up what stays incomplete. Replies,
 * whether made or recorded, are cut into pieces with a wait before each and put in one outbox. The
 * pump alone empties it, in order, with a single pause timer, so replies to several requests never
 * mix.
 */
#include "simconnection.h"

#include "simdevice.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSim, "tarn57k.sim", QtInfoMsg)

namespace {

// The tool writes a request in one piece, so bytes that still make no request after this much
// silence never will; dropping them keeps them from spoiling the next request on a serial line.
constexpr int SilenceMs = 300;

QString byteCount(int n)
{
    return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n);
}

} // namespace

SimConnection::SimConnection(SimDevice *device, QObject *parent) : QObject(parent), mDevice(device)
{
    mSilence.setSingleShot(true);
    mSilence.setInterval(SilenceMs);
    connect(&mSilence, &QTimer::timeout, this, &SimConnection::endOfInput);
    mPause.setSingleShot(true);
    // Tests of the tool's time-outs put pauses just below or just above its 100 ms poll.
    mPause.setTimerType(Qt::PreciseTimer);
    connect(&mPause, &QTimer::timeout, this, &SimConnection::pump);
}

void SimConnection::received(const QByteArray &bytes)
{
    qCDebug(lcSim).noquote()
        << QStringLiteral("received %1: %2").arg(byteCount(bytes.size()), SimDevice::hex(bytes));
    // The clock for the log's times starts with the first byte of a new request, not with later
    // parts of it.
    if (mInput.isEmpty())
        mSinceRequest.start();
    mInput += bytes;
    const QList<SimReply> replies = mDevice->receiveReplies(mInput);
    for (const SimReply &reply : replies)
        send(reply);
    // What is left is an unfinished request; each arrival restarts the timer, so the silence
    // counts from the latest bytes.
    if (mInput.isEmpty())
        mSilence.stop();
    else
        mSilence.start();
}

void SimConnection::endOfInput()
{
    mSilence.stop();
    if (!mInput.isEmpty())
        qCDebug(lcSim).noquote()
            << QStringLiteral("%1 that make no request, dropped").arg(byteCount(mInput.size()));
    const QList<SimReply> replies = mDevice->receiveReplies(mInput, true);
    for (const SimReply &reply : replies)
        send(reply);
}

void SimConnection::send(const SimReply &made)
{
    if (made.replayed) {
        sendRecorded(made);
        return;
    }
    QByteArray reply = made.bytes;
    const SimFaults &faults = mDevice->faults();
    const bool cut = faults.cut >= 0;
    if (cut)
        reply.truncate(faults.cut);
    // At least 1, so that the loop below also advances for an empty reply.
    const int step = faults.chunk > 0 ? faults.chunk : qMax(1, reply.size());
    int wait = faults.delayMs;
    int at = 0;
    // The prefix goes out as a piece of its own and the rest follows after validPrefixMs. A reply
    // cut to the prefix or shorter is not split here.
    if (made.prefix > 0 && made.prefix < reply.size()) {
        mOutbox.enqueue({wait, reply.left(made.prefix), false});
        wait = faults.validPrefixMs;
        at = made.prefix;
    }
    // Runs at least once, so a reply cut to nothing still queues the hang-up. Ten bytes in chunks
    // of 4 go out as 4, 4 and 2, and only the last piece can hang up.
    do {
        const QByteArray piece = reply.mid(at, step);
        at += step;
        mOutbox.enqueue({wait, piece, cut && at >= reply.size()});
        wait = faults.chunkPauseMs;
    } while (at < reply.size());
    pump();
}

void SimConnection::sendRecorded(const SimReply &reply)
{
    // The recorded times count from the request; the outbox waits from one piece to the next.
    qint64 at = 0;
    for (int i = 0; i < reply.pieces.size(); ++i) {
        const SimReply::Piece &piece = reply.pieces.at(i);
        const bool last = i == reply.pieces.size() - 1;
        // Times of 50, 120 and 100 ms give waits of 50, 70 and 0: a piece stamped earlier than the
        // one before it follows at once.
        mOutbox.enqueue({int(qMax<qint64>(0, piece.atMs - at)), piece.bytes, last && reply.hangUp});
        at = qMax(at, piece.atMs);
    }
    // A recording may close the connection without sending a byte; an empty piece carries that.
    if (reply.pieces.isEmpty() && reply.hangUp)
        mOutbox.enqueue({0, QByteArray(), true});
    pump();
}

void SimConnection::pump()
{
    // A running pause belongs to the head piece, so a reply queued meanwhile must not start
    // sending.
    while (!mOutbox.isEmpty() && !mPause.isActive()) {
        if (mOutbox.head().waitMs > 0) {
            mPause.start(mOutbox.head().waitMs);
            // Cleared so that the piece is due when the timer calls back, instead of waiting
            // again.
            mOutbox.head().waitMs = 0;
            return;
        }
        const Piece piece = mOutbox.dequeue();
        if (!piece.bytes.isEmpty()) {
            qCDebug(lcSim).noquote()
                << QStringLiteral("%1 ms sent %2: %3")
                       .arg(mSinceRequest.elapsed())
                       .arg(byteCount(piece.bytes.size()), SimDevice::hex(piece.bytes));
            writeBytes(piece.bytes);
        }
        if (piece.hangUp) {
            qCDebug(lcSim).noquote()
                << QStringLiteral("%1 ms closed the connection").arg(mSinceRequest.elapsed());
            // Pieces queued behind the hang-up are dropped, which also ends the output where
            // hangUp itself does nothing, as on a pseudo-terminal.
            mOutbox.clear();
            hangUp();
        }
    }
}
