#ifndef TARN57K_PRESSRECORD_H
#define TARN57K_PRESSRECORD_H

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The web panel's record on standard output, one line each: every press with who pressed, the
// device, the key and how the exchange ended; refused requests and dropped presses, at most a few
// lines a second so that nobody can flood the journal; the start and the stop. Never a token.
// Any thread may write: a thread of its own does the writing, so that a standard output nobody
// reads (a stopped pager, a full pipe) holds up no press and no viewer; the lines it cannot take
// wait in a queue of bounded length, and those beyond it are counted and said later.
class PressRecord
{
public:
    // Lines waiting for a standard output that does not take them, at most.
    static constexpr int MaxQueued = 4096;

    // Milliseconds from any fixed start, never going back: what the limit of refusals counts in.
    using Clock = std::function<qint64()>;
    static qint64 steadyMs();

    explicit PressRecord(std::FILE *out = stdout, Clock clock = steadyMs);
    // Writes what is queued, waiting a little for a slow reader but never for one that is gone.
    ~PressRecord();
    PressRecord(const PressRecord &) = delete;
    PressRecord &operator=(const PressRecord &) = delete;

    void line(const QString &text);
    // A refused request or a dropped press: written unless the last second already had its
    // share, in which case it is counted and the count written with the next one that gets
    // through.
    void limited(const QString &text);

    // Until what is queued has been written, or a little while has passed: for output of the
    // program's own that must come after it.
    void flush();

    // Text from the network, fit for one line of the record: no control characters, not too long.
    static QString clean(const QString &text, int maxLength = 200);

private:
    void enqueue(const QString &text);
    void writeLoop();

    std::FILE *mOut;
    const Clock mClock;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDrained;
    std::deque<QByteArray> mQueue;
    bool mWriting = false;
    bool mStopping = false;
    qint64 mLost = 0;
    qint64 mWindowStartMs = 0;
    bool mWindowOpen = false;
    int mInWindow = 0;
    int mSuppressed = 0;
    std::thread mWriter;
};

#endif
