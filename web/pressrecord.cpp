#include "pressrecord.h"

#include "recordtext.h"

#include <QDateTime>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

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

// The queue and the output, shared by the record and its writer thread. The thread holds them
// too: a writer left stuck on an output nobody reads, once the record is gone, still has all it
// touches, and its own descriptor of the output, which whoever gave the output may close.
struct PressRecord::Output
{
    Output(std::FILE *out, const Queue &queue)
        : fd(out ? ::fcntl(::fileno(out), F_DUPFD_CLOEXEC, 0) : -1), kind(queue)
    {
    }
    ~Output()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    bool writeOut(const QByteArray &bytes);
    void writeLoop();

    // The line that says how many were lost while the output was not read.
    QByteArray lostLine() const
    {
        return stamped(
            QStringLiteral("%1: %2 lines lost while %3 was not read")
                .arg(QLatin1String(kind.name), QString::number(lost), QLatin1String(kind.output)));
    }

    const int fd;
    const Queue kind;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<QByteArray> queue;
    qint64 queuedBytes = 0;
    bool writing = false;
    bool stopping = false;
    bool finished = false;
    qint64 lost = 0;
    qint64 failed = 0;   // lines the output refused; only the writer's thread touches it
    int failedError = 0; // errno of the last refusal
};

PressRecord::PressRecord(std::FILE *out, Clock clock, Queue queue)
    : mClock(std::move(clock)), mQueue(queue), mOutput(std::make_shared<Output>(out, queue)),
      mWriter([output = mOutput] { output->writeLoop(); })
{
}

PressRecord::~PressRecord()
{
    std::unique_lock<std::mutex> lock(mOutput->mutex);
    // Said even with the queue full: the last line, and the one a reader most needs.
    if (mOutput->lost > 0) {
        mOutput->queue.push_back(mOutput->lostLine());
        mOutput->queuedBytes += mOutput->queue.back().size();
        mOutput->lost = 0;
    }
    mOutput->stopping = true;
    mOutput->wake.notify_all();
    const bool finished =
        mOutput->drained.wait_for(lock, DrainTime, [this] { return mOutput->finished; });
    lock.unlock();
    // A writer stuck on an output nobody reads cannot be called back: it ends with the process,
    // or when the output takes its line at last, and then lets the output go.
    if (finished)
        mWriter.join();
    else
        mWriter.detach();
}

void PressRecord::hideTokens(const QVector<QByteArray> &tokens)
{
    const QSet<QByteArray> pieces = RecordText::piecesOf(tokens);
    const std::lock_guard<std::mutex> lock(mOutput->mutex);
    mTokenPieces = pieces;
}

void PressRecord::flush()
{
    std::unique_lock<std::mutex> lock(mOutput->mutex);
    mOutput->drained.wait_for(lock, DrainTime,
                              [this] { return mOutput->queue.empty() && !mOutput->writing; });
}

QByteArray PressRecord::written(const QString &text) const
{
    return stamped(RecordText::withoutTokens(RecordText::clean(text, text.size()), mTokenPieces));
}

void PressRecord::enqueue(const QString &text)
{
    Output &output = *mOutput;
    QByteArray bytes = written(text);
    if (int(output.queue.size()) >= mQueue.maxLines ||
        (mQueue.maxBytes > 0 && output.queuedBytes + bytes.size() > mQueue.maxBytes)) {
        ++output.lost;
        return;
    }
    if (output.lost > 0) {
        output.queue.push_back(output.lostLine());
        output.queuedBytes += output.queue.back().size();
        output.lost = 0;
    }
    output.queuedBytes += bytes.size();
    output.queue.push_back(std::move(bytes));
    output.wake.notify_one();
}

void PressRecord::line(const QString &text)
{
    const std::lock_guard<std::mutex> lock(mOutput->mutex);
    enqueue(text);
}

void PressRecord::limited(Kind kind, const QString &text)
{
    const std::lock_guard<std::mutex> lock(mOutput->mutex);
    Limit &limit = mLimits[int(kind)];
    const qint64 now = mClock();
    if (!limit.windowOpen || now - limit.windowStartMs >= 1000) {
        limit.windowOpen = true;
        limit.windowStartMs = now;
        limit.inWindow = 0;
    }
    if (limit.inWindow >= LimitedPerSecond) {
        ++limit.suppressed;
        return;
    }
    ++limit.inWindow;
    if (limit.suppressed > 0) {
        const int n = limit.suppressed;
        switch (kind) {
        case Kind::Refusal:
            enqueue(QStringLiteral("refused %1 more %2, not written one by one")
                        .arg(n)
                        .arg(n == 1 ? QStringLiteral("request") : QStringLiteral("requests")));
            break;
        case Kind::Drop:
            enqueue(QStringLiteral("dropped %1 more %2, not written one by one")
                        .arg(n)
                        .arg(n == 1 ? QStringLiteral("press") : QStringLiteral("presses")));
            break;
        case Kind::Message:
            enqueue(QStringLiteral("held back %1 more %2 of the HTTP library, not written one "
                                   "by one")
                        .arg(n)
                        .arg(n == 1 ? QStringLiteral("message") : QStringLiteral("messages")));
            break;
        }
        limit.suppressed = 0;
    }
    enqueue(text);
}

// The whole of bytes, or false with errno set when the output refuses them. A write cut short
// by a signal or a non-blocking output goes on; only a real failure (a closed pipe, a full disk)
// gives up.
bool PressRecord::Output::writeOut(const QByteArray &bytes)
{
    if (fd < 0)
        return false;
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n > 0) {
            data += n;
            left -= size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{fd, POLLOUT, 0};
            ::poll(&writable, 1, 1000);
        } else {
            if (n == 0)
                errno = EIO;
            return false;
        }
    }
    return true;
}

void PressRecord::Output::writeLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return !queue.empty() || stopping; });
        if (queue.empty()) {
            // Stopping, all written: the lines the output refused are said where they can be.
            if (failed > 0) {
                const QByteArray said =
                    QStringLiteral("tarn57k-web: the %1 lost %2 lines: %3 failed (%4)\n")
                        .arg(QLatin1String(kind.name), QString::number(failed),
                             QLatin1String(kind.output),
                             QString::fromLocal8Bit(std::strerror(failedError)))
                        .toUtf8();
                lock.unlock();
                std::fwrite(said.constData(), 1, size_t(said.size()), stderr);
                std::fflush(stderr);
                lock.lock();
            }
            finished = true;
            drained.notify_all();
            return;
        }
        const QByteArray bytes = std::move(queue.front());
        queue.pop_front();
        queuedBytes -= bytes.size();
        writing = true;
        lock.unlock();
        // The count of what an earlier failure lost goes first, once the output takes lines
        // again.
        if (failed > 0 &&
            writeOut(stamped(QStringLiteral("%1: %2 lines lost: %3 failed (%4)")
                                 .arg(QLatin1String(kind.name), QString::number(failed),
                                      QLatin1String(kind.output),
                                      QString::fromLocal8Bit(std::strerror(failedError))))))
            failed = 0;
        if (!writeOut(bytes)) {
            failedError = errno;
            ++failed;
        }
        lock.lock();
        writing = false;
        if (queue.empty())
            drained.notify_all();
    }
}
