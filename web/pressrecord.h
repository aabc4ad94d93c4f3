#ifndef TARN57K_PRESSRECORD_H
#define TARN57K_PRESSRECORD_H

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The web panel's record on standard output, one line each: every press with who pressed, the
// device, the key and how the exchange ended; refused requests, dropped presses and the HTTP
// library's own messages, at most a few lines a second of each so that nobody can flood the
// journal; the start and the stop. Never a token, nor a piece of one.
// Any thread may write: a thread of its own does the writing, so that a standard output nobody
// reads (a stopped pager, a full pipe) holds up no press and no viewer; the lines it cannot take
// wait in a queue of bounded length, and those beyond it are counted and said later. An output
// that fails (a closed pipe) loses lines, counted and said on standard error at the stop.
// The trace on standard error (--trace) is written by one of its own, so that a standard error
// nobody reads holds up no exchange either.
class PressRecord
{
public:
    // Lines waiting for a standard output that does not take them, at most.
    static constexpr int MaxQueued = 4096;

    // What a record holds back for an output that does not take it, and what its own lines
    // call it ("record: 12 lines lost while standard output was not read").
    struct Queue
    {
        const char *name;
        const char *output;
        int maxLines;
        int maxBytes; // 0: lines only
    };
    static constexpr Queue Record{"record", "standard output", MaxQueued, 0};
    // A trace line holds a reply's hex, three bytes a byte: 48 KB for a reply of 16 KB, some
    // 120 bytes for the simulator's 84. A pipe's worth again, 64 KB, beside the pipe's own.
    static constexpr Queue Trace{"trace", "standard error", MaxQueued, 64 * 1024};
    // Lines of each limited kind written per second at most; the rest are counted.
    static constexpr int LimitedPerSecond = 5;

    // Milliseconds from any fixed start, never going back: what the limits count in.
    using Clock = std::function<qint64()>;
    static qint64 steadyMs();

    // The kinds of line that are written a few a second, each with a limit and a count of its
    // own, so that a flood of one kind neither hides nor is mistaken for the other.
    enum class Kind { Refusal, Drop, Message };

    explicit PressRecord(std::FILE *out = stdout, Clock clock = steadyMs, Queue queue = Record);
    // Writes what is queued, and the count of the lines lost if any were, waiting a little for a
    // slow reader but never for one that is gone.
    ~PressRecord();
    PressRecord(const PressRecord &) = delete;
    PressRecord &operator=(const PressRecord &) = delete;

    // The tokens whose every piece of 8 characters or more is hidden from the lines.
    void hideTokens(const QVector<QByteArray> &tokens);

    void line(const QString &text);
    // Written unless the last second already had its share of this kind, in which case it is
    // counted and the count written with the next one of the kind that gets through.
    void limited(Kind kind, const QString &text);

    // Until what is queued has been written, or a little while has passed: for output of the
    // program's own that must come after it.
    void flush();

    // The bytes written for text: the time, the text as one line of printable characters with
    // every token-like run hidden (recordtext.h), the line end.
    QByteArray written(const QString &text) const;

private:
    struct Limit
    {
        qint64 windowStartMs = 0;
        bool windowOpen = false;
        int inWindow = 0;
        int suppressed = 0;
    };

    // What the record shares with its writer thread (in the .cpp).
    struct Output;

    // Called with the output's lock held.
    void enqueue(const QString &text);

    const Clock mClock;
    const Queue mQueue;
    Limit mLimits[3];              // under the output's lock
    QSet<QByteArray> mTokenPieces; // under the output's lock
    std::shared_ptr<Output> mOutput;
    std::thread mWriter;
};

#endif
