#include "pressrecord.h"

#include "screenrenderer.h"

#include <QDateTime>

#include <chrono>

namespace {

// Refusals and drops written per second at most; the rest are counted.
constexpr int LimitedPerSecond = 5;
// How long the last lines may take to go out when the server stops.
constexpr auto DrainTime = std::chrono::seconds(2);

QByteArray stamped(const QString &text)
{
    return (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + text +
            QLatin1Char('\n'))
        .toUtf8();
}

} // namespace

qint64 PressRecord::steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PressRecord::PressRecord(std::FILE *out, Clock clock)
    : mOut(out), mClock(std::move(clock)), mWriter([this] { writeLoop(); })
{
}

PressRecord::~PressRecord()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mStopping = true;
    mWake.notify_all();
    const bool drained =
        mDrained.wait_for(lock, DrainTime, [this] { return mQueue.empty() && !mWriting; });
    lock.unlock();
    // A writer stuck on an output nobody reads cannot be called back: it ends with the process.
    if (drained)
        mWriter.join();
    else
        mWriter.detach();
}

void PressRecord::flush()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mDrained.wait_for(lock, DrainTime, [this] { return mQueue.empty() && !mWriting; });
}

QString PressRecord::clean(const QString &text, int maxLength)
{
    QString shown = displayable(text.left(maxLength));
    if (text.size() > maxLength)
        shown += QStringLiteral("...");
    return shown;
}

// Called with mMutex held.
void PressRecord::enqueue(const QString &text)
{
    if (int(mQueue.size()) >= MaxQueued) {
        ++mLost;
        return;
    }
    if (mLost > 0) {
        mQueue.push_back(stamped(QStringLiteral("record: %1 lines lost while standard output was "
                                                "not read")
                                     .arg(mLost)));
        mLost = 0;
    }
    mQueue.push_back(stamped(text));
    mWake.notify_one();
}

void PressRecord::line(const QString &text)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    enqueue(text);
}

void PressRecord::limited(const QString &text)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    const qint64 now = mClock();
    if (!mWindowOpen || now - mWindowStartMs >= 1000) {
        mWindowOpen = true;
        mWindowStartMs = now;
        mInWindow = 0;
    }
    if (mInWindow >= LimitedPerSecond) {
        ++mSuppressed;
        return;
    }
    ++mInWindow;
    if (mSuppressed > 0) {
        enqueue(
            QStringLiteral("refused %1 more requests, not written one by one").arg(mSuppressed));
        mSuppressed = 0;
    }
    enqueue(text);
}

void PressRecord::writeLoop()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return !mQueue.empty() || mStopping; });
        if (mQueue.empty()) {
            mDrained.notify_all();
            if (mStopping)
                return;
            continue;
        }
        const QByteArray bytes = std::move(mQueue.front());
        mQueue.pop_front();
        mWriting = true;
        lock.unlock();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), mOut);
        std::fflush(mOut);
        lock.lock();
        mWriting = false;
        if (mQueue.empty())
            mDrained.notify_all();
    }
}
