#include "pressrecord.h"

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
// A token's length, and the shortest piece of a known one that is hidden.
constexpr int TokenLength = 43;
constexpr int PieceLength = 8;
// Paths in refused lines: enough to tell what was asked for.
constexpr int PathShown = 80;

QByteArray stamped(const QString &text)
{
    return (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + text +
            QLatin1Char('\n'))
        .toUtf8();
}

bool inAlphabet(uint c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// What a terminal shows as a glyph or a space: not a control, not a format character (which
// reorders or hides text), not a line or paragraph separator, not half a surrogate pair, not a
// code point without a character.
bool printable(uint codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

QString escaped(uint codePoint)
{
    return codePoint > 0xFFFF ? QStringLiteral("\\U%1").arg(codePoint, 8, 16, QLatin1Char('0'))
                              : QStringLiteral("\\u%1").arg(codePoint, 4, 16, QLatin1Char('0'));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One pass of percent-decoding as a browser or a server reads it: '%' and two hex digits; any
// other '%' stays. (QByteArray::fromPercentEncoding takes any two characters after a '%', and so
// would read "%eQx3v" as something else than the "Qx3v" a reader sees.)
QByteArray percentDecoded(const QByteArray &text)
{
    QByteArray decoded;
    decoded.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == '%' && i + 2 < text.size() && hexValue(text.at(i + 1)) >= 0 &&
            hexValue(text.at(i + 2)) >= 0) {
            decoded += char(hexValue(text.at(i + 1)) * 16 + hexValue(text.at(i + 2)));
            i += 2;
        } else {
            decoded += text.at(i);
        }
    }
    return decoded;
}

bool holdsPieceIn(const QByteArray &text, const QSet<QByteArray> &known)
{
    int start = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && inAlphabet(uchar(text.at(i))))
            continue;
        for (int at = start; at + PieceLength <= i; ++at) {
            if (known.contains(text.mid(at, PieceLength)))
                return true;
        }
        start = i + 1;
    }
    return false;
}

// Whether a run of the alphabet and '%' holds a piece of a known token, as it stands or read
// through percent-encoding at any depth.
bool holdsPiece(const QString &run, const QSet<QByteArray> &known)
{
    if (known.isEmpty() || run.size() < PieceLength)
        return false;
    QByteArray decoded = run.toLatin1();
    // Each pass that decodes something is shorter, so this ends.
    for (;;) {
        if (holdsPieceIn(decoded, known))
            return true;
        const QByteArray again = percentDecoded(decoded);
        if (again == decoded)
            return false;
        decoded = again;
    }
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
    explicit Output(std::FILE *out) : fd(out ? ::fcntl(::fileno(out), F_DUPFD_CLOEXEC, 0) : -1) {}
    ~Output()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    bool writeOut(const QByteArray &bytes);
    void writeLoop();

    const int fd;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<QByteArray> queue;
    bool writing = false;
    bool stopping = false;
    bool finished = false;
    qint64 lost = 0;
    qint64 failed = 0;   // lines the output refused; only the writer's thread touches it
    int failedError = 0; // errno of the last refusal
};

PressRecord::PressRecord(std::FILE *out, Clock clock)
    : mClock(std::move(clock)), mOutput(std::make_shared<Output>(out)),
      mWriter([output = mOutput] { output->writeLoop(); })
{
}

PressRecord::~PressRecord()
{
    std::unique_lock<std::mutex> lock(mOutput->mutex);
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
    const QSet<QByteArray> pieces = piecesOf(tokens);
    const std::lock_guard<std::mutex> lock(mOutput->mutex);
    mTokenPieces = pieces;
}

void PressRecord::flush()
{
    std::unique_lock<std::mutex> lock(mOutput->mutex);
    mOutput->drained.wait_for(lock, DrainTime,
                              [this] { return mOutput->queue.empty() && !mOutput->writing; });
}

QString PressRecord::clean(const QString &text, int maxLength)
{
    int cut = qMin(text.size(), qMax(0, maxLength));
    // Not half a pair at the cut.
    if (cut < text.size() && cut > 0 && text.at(cut - 1).isHighSurrogate() &&
        text.at(cut).isLowSurrogate())
        --cut;
    QString shown;
    shown.reserve(cut);
    for (int i = 0; i < cut; ++i) {
        uint codePoint = text.at(i).unicode();
        int units = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < cut && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        if (printable(codePoint))
            shown += text.midRef(i, units);
        else
            shown += escaped(codePoint);
        i += units - 1;
    }
    if (cut < text.size())
        shown += QStringLiteral("...");
    return shown;
}

QSet<QByteArray> PressRecord::piecesOf(const QVector<QByteArray> &tokens)
{
    QSet<QByteArray> pieces;
    for (const QByteArray &token : tokens) {
        for (int at = 0; at + PieceLength <= token.size(); ++at)
            pieces.insert(token.mid(at, PieceLength));
    }
    return pieces;
}

QString PressRecord::withoutTokens(const QString &text, const QSet<QByteArray> &known)
{
    // A token percent-encoded, however deep, is a run of the alphabet and '%' at least as long
    // as the token: such runs are hidden whole, whatever they decode to.
    QString shown;
    shown.reserve(text.size());
    int start = 0;
    for (int i = 0; i <= text.size(); ++i) {
        const uint c = i < text.size() ? text.at(i).unicode() : 0;
        if (i < text.size() && (inAlphabet(c) || c == '%'))
            continue;
        const QString run = text.mid(start, i - start);
        if (run.size() >= TokenLength || holdsPiece(run, known))
            shown += QLatin1String(Hidden);
        else
            shown += run;
        if (i < text.size())
            shown += text.at(i);
        start = i + 1;
    }
    return shown;
}

QString PressRecord::refusal(const QString &client, const QByteArray &method,
                             const QByteArray &path, const QString &why, int status)
{
    return QStringLiteral("refused %1 %2 %3: %4 (%5)")
        .arg(client, clean(QString::fromLatin1(method), 16),
             clean(QString::fromUtf8(path), PathShown), why)
        .arg(status);
}

QByteArray PressRecord::written(const QString &text) const
{
    return stamped(withoutTokens(clean(text, text.size()), mTokenPieces));
}

void PressRecord::enqueue(const QString &text)
{
    Output &output = *mOutput;
    if (int(output.queue.size()) >= MaxQueued) {
        ++output.lost;
        return;
    }
    if (output.lost > 0) {
        output.queue.push_back(stamped(QStringLiteral("record: %1 lines lost while standard "
                                                      "output was not read")
                                           .arg(output.lost)));
        output.lost = 0;
    }
    output.queue.push_back(written(text));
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
                    QStringLiteral("tarn57k-web: the record lost %1 lines: standard output "
                                   "failed (%2)\n")
                        .arg(failed)
                        .arg(QString::fromLocal8Bit(std::strerror(failedError)))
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
        writing = true;
        lock.unlock();
        // The count of what an earlier failure lost goes first, once the output takes lines
        // again.
        if (failed > 0 &&
            writeOut(stamped(QStringLiteral("record: %1 lines lost: standard output failed (%2)")
                                 .arg(failed)
                                 .arg(QString::fromLocal8Bit(std::strerror(failedError))))))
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
