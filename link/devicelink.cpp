/*
 * Carries one request to a device and collects its reply, over whichever line the settings name.
 * open() must come first, since it starts the clock and creates the line; exchange() then waits
 * for the line to be ready, writes, and gathers bytes in a single receive buffer. Each way out of
 * an exchange goes through finish(), which turns the buffer and the reason, chunks and times kept
 * in members into a result with its wording. Those members are reset as the next exchange begins.
 */
#include "devicelink.h"
#include "hostconnector.h"
#include "platform.h"
#include "showntext.h"

#include <QThread>

#include <algorithm>

Q_LOGGING_CATEGORY(lcLink, "tarn57k.link", QtInfoMsg)

namespace {

// Asks the thread that runs the exchange, so another thread can end it with requestInterruption();
// the flag is only noticed between waits.
bool stopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

// Gives the bytes 0x01 0xAB as "01 AB". fromRawData() wraps the caller's memory without copying,
// so data has to stay valid only until toHex() has made its own array.
QString hexBytes(const char *data, qint64 length)
{
    return QString::fromLatin1(QByteArray::fromRawData(data, int(length)).toHex(' ').toUpper());
}

} // namespace

DeviceLink::Lookup DeviceLink::systemLookup(const QString &host)
{
    return HostConnector::systemLookup(host);
}

DeviceLink::DeviceLink(const ConnectionSettings &settings) : mSettings(settings)
{
    mRxBuf[0] = 0;
}

DeviceLink::~DeviceLink() = default;

// The resolver and the setting applier are handed over here, which is why replacing either one
// later has no effect on this line. Nothing is returned: a failure shows up in the readiness that
// exchange() asks for.
void DeviceLink::open()
{
    mClock.start();
    mLine = LinkTransport::create(mSettings, mResolver, mApplySetting);
    mLine->open(mClock);
}

bool DeviceLink::applySetting(SerialLine &port, Setting setting, int baud)
{
    return port.apply(setting, baud);
}

// Builds the result from the first length bytes of the buffer and the members of the exchange
// under way. why goes only to the trace; the words for the user come from outcomePhrase().
LinkResult DeviceLink::finish(Outcome outcome, int length, const char *why, ReplyEnd end)
{
    // A full buffer has length 16383, and the array's one extra byte takes this NUL.
    mRxBuf[length] = 0;
    traceLazy(mClock, [&] {
        return QStringLiteral("reply ended after %1: %2")
            .arg(bytesText(length))
            .arg(QLatin1String(why));
    });
    LinkResult result;
    result.outcome = outcome;
    result.end = end;
    result.bytes = QByteArray(mRxBuf, length);
    result.chunks = mChunks;
    result.serial = mSettings.isSerial();
    result.peer = LinkTransport::peerName(mSettings);
    result.reason = mReason;
    result.reasonPhrase = mReasonWords;
    result.requestMs = mRequestMs;
    result.elapsedMs = elapsedMs();
    // The time the polls really allow, not the setting: rounding up to whole polls makes it longer
    // by at most one poll.
    result.timeoutSeconds = pollsFor(mSettings.timeoutMs()) * PollMs / 1000.0;
    // Has to follow the assignments above, because the wording reads the peer, reason, bytes and
    // time-out from the result.
    result.phrase = outcomePhrase(result);
    result.text = result.phrase.english();
    return result;
}

LinkResult DeviceLink::exchange(const QByteArray &request)
{
    mReason.clear();
    mReasonWords = Phrase();
    mChunks.clear();
    // Stays -1 in the result of an exchange that ends before the request is written.
    mRequestMs = -1;
    int polls = pollsFor(mSettings.timeoutMs());
    if (!mLine) {
        mReason = QStringLiteral("the link was not opened");
        return finish(Outcome::OpenFailed, 0, "the link was not opened");
    }
    const LinkTransport::Readiness readiness = mLine->ready(polls);
    mReason = readiness.reason;
    mReasonWords = readiness.words;
    if (readiness.outcome != Outcome::None)
        return finish(readiness.outcome, 0, readiness.why);

    if (!request.isEmpty()) {
        traceLazy(mClock, [&] {
            return QStringLiteral("request %1: %2")
                .arg(bytesText(request.size()))
                .arg(hexBytes(request.constData(), request.size()));
        });
        mLine->write(request);
    }
    // Set for an empty request too, since the chunk times below are counted from here.
    mRequestMs = elapsedMs();

    int fill = 0;
    const int gapMs = mSettings.gapMs();
    // With gap= the silence after the last byte is measured on this clock, and each wait is cut
    // to what is left of it, so that a reply ends within about a millisecond of the gap instead
    // of a whole poll later. No wait is longer than a poll, so a stop request is seen as soon.
    // Without it, once the bytes make a whole reply, the line's grace is measured the same way;
    // a byte within it ends the grace, and the reply is collected on as if none had begun.
    const bool wholeEnds = gapMs == 0 && bool(mIsWhole);
    const int graceMs = mLine->graceMs();
    bool whole = false;
    QElapsedTimer silence;
    for (;;) {
        if (stopRequested())
            return finish(Outcome::Interrupted, fill, "interrupted");
        int waitMs = PollMs;
        // Zero leaves the ending to the poll count: while the reply is not yet whole, or when the
        // line has no grace.
        const int silenceMs = gapMs > 0 ? gapMs : whole ? graceMs : 0;
        if (fill > 0 && silenceMs > 0) {
            const qint64 leftNs = qint64(silenceMs) * 1000000 - silence.nsecsElapsed();
            if (leftNs <= 0) {
                // With a gap, whole is never set, so a true value here means the grace has run
                // out.
                if (!whole)
                    return finish(Outcome::Reply, fill, "silence after the last byte",
                                  ReplyEnd::Silence);
                mLine->endedEarly();
                return finish(Outcome::Reply, fill, "a whole reply, then the grace of silence",
                              ReplyEnd::Whole);
            }
            // Rounded up, so that a remainder below a millisecond does not become a wait of 0 and
            // a busy loop. With a gap of 20 ms and 5.3 ms passed, 14.7 ms are left and the wait is
            // 15 ms.
            waitMs = int(std::min<qint64>((leftNs + 999999) / 1000000, PollMs));
        } else {
            if (polls <= 0)
                return fill > 0 ? finish(Outcome::Reply, fill, "silence after the last byte",
                                         ReplyEnd::Silence)
                                : finish(Outcome::NoReply, 0, "time-out");
            --polls;
        }
        const qint64 n = mLine->read(mRxBuf + fill, RxCapacity - fill, waitMs);
        if (n > 0) {
            traceLazy(mClock, [&] {
                return QStringLiteral("chunk %1: %2")
                    .arg(bytesText(int(n)))
                    .arg(hexBytes(mRxBuf + fill, n));
            });
            mChunks.append({int(n), elapsedMs() - mRequestMs});
            fill += int(n);
            // The first byte ends the time-out's budget; from here the polls only measure silence,
            // and each chunk renews them.
            polls = pollsFor(GapTimeoutMs);
            silence.start();
            // Judged afresh over all bytes so far, so a chunk arriving within the grace can make
            // the reply incomplete again.
            whole = wholeEnds && mIsWhole(mRxBuf, fill);
            // Checked before the next read, which would otherwise be given no room.
            if (fill >= RxCapacity)
                return finish(Outcome::BufferFull, fill, "buffer full");
        } else if (n < 0) {
            // Bytes received before the close still go into the result.
            mReason = mLine->errorString();
            return finish(Outcome::Closed, fill, "the peer closed the connection");
        }
    }
}

Phrase DeviceLink::outcomePhrase(const LinkResult &result) const
{
    const Phrase peer = shownPhrase(result.peer);
    const QString host = mSettings.hostPort().host();
    const int length = result.bytes.size();
    const auto words = [](const char *source) { return Phrase("Verdict", source); };
    // Has no default, so a compiler that checks enum switches can point out an outcome added
    // without words.
    switch (result.outcome) {
    case Outcome::None:
        return words(QT_TRANSLATE_NOOP("Verdict", "no exchange yet"));
    case Outcome::Reply:
        return words(QT_TRANSLATE_NOOP("Verdict", "reply of %1")).arg(bytesPhrase(length));
    case Outcome::BufferFull:
        return Phrase("Verdict",
                      QT_TRANSLATE_N_NOOP("Verdict",
                                          "reply filled the %n-byte buffer; the rest was not read"),
                      RxCapacity);
    case Outcome::NoReply:
        return words(QT_TRANSLATE_NOOP("Verdict", "no reply from %1 within %2 s"))
            .arg(peer)
            .arg(result.timeoutSeconds, 1);
    case Outcome::OpenFailed:
        return words(QT_TRANSLATE_NOOP("Verdict", "cannot open %1: %2"))
            .arg(peer)
            .arg(Platform::openFailureReason(result.peer, result.reason));
    // The line's own translatable words are preferred; without them the system's text is shown as
    // it came.
    case Outcome::SettingRefused:
        return words(QT_TRANSLATE_NOOP("Verdict", "cannot set up %1: %2"))
            .arg(peer)
            .arg(result.reasonPhrase.isEmpty() ? Phrase::verbatim(result.reason)
                                               : result.reasonPhrase);
    // An empty host leaves nothing to name, so the dev item is quoted as written.
    case Outcome::HostNotFound:
        return host.isEmpty() ? words(QT_TRANSLATE_NOOP("Verdict", "no host name in \"%1\""))
                                    .arg(mSettings.dev())
                              : words(QT_TRANSLATE_NOOP("Verdict", "host %1 not found")).arg(host);
    case Outcome::LookupFailed:
        return words(QT_TRANSLATE_NOOP("Verdict", "cannot look up host %1: %2"))
            .arg(host)
            .arg(result.reason);
    case Outcome::LookupTimedOut:
        return words(QT_TRANSLATE_NOOP("Verdict", "no answer looking up host %1 within %2 s"))
            .arg(host)
            .arg(result.timeoutSeconds, 1);
    case Outcome::Refused:
        return words(QT_TRANSLATE_NOOP("Verdict", "connection to %1 refused")).arg(peer);
    case Outcome::ConnectFailed:
        return words(QT_TRANSLATE_NOOP("Verdict", "cannot connect to %1: %2"))
            .arg(peer)
            .arg(result.reason);
    case Outcome::ConnectTimedOut:
        return words(QT_TRANSLATE_NOOP("Verdict", "no connection to %1 within %2 s"))
            .arg(peer)
            .arg(result.timeoutSeconds, 1);
    case Outcome::Closed:
        return result.closedPhrase();
    case Outcome::Interrupted:
        return words(QT_TRANSLATE_NOOP("Verdict", "exchange interrupted"));
    }
    return Phrase();
}
