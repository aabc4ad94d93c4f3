#include "serialline.h"
#include "linktrace.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// When the last reply on each port ended early. A link lives for one press or a few, and the
// port's next link, in the same process, is the one that could meet that reply's late bytes.
struct EarlyEnds
{
    std::mutex lock;
    QHash<QString, Clock::time_point> at;
};

EarlyEnds &earlyEnds()
{
    static EarlyEnds ends;
    return ends;
}

// The ms since the last early end on port, which is forgotten; -1 when there was none.
qint64 takeEarlyEnd(const QString &port)
{
    EarlyEnds &ends = earlyEnds();
    std::lock_guard<std::mutex> guard(ends.lock);
    const auto found = ends.at.constFind(port);
    if (found == ends.at.constEnd())
        return -1;
    const Clock::duration since = Clock::now() - found.value();
    ends.at.erase(found);
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

} // namespace

void SerialLine::open(const QElapsedTimer &clock)
{
    mClock = &clock;
    mOpenError.clear();
    mSettingError.clear();
    const bool opened = openPort();
    if (!opened)
        mOpenError = errorString();
    // A port that did not open keeps the settings for later and takes any, so only an open one
    // can refuse. The rest are left unmade after a refusal: the exchange ends anyway.
    for (const Setting setting : {Setting::BaudRate, Setting::FlowControl, Setting::Parity,
                                  Setting::DataBits, Setting::StopBits}) {
        if ((mApply ? mApply(*this, setting, mBaud) : apply(setting, mBaud)) || !opened)
            continue;
        mSettingError = QStringLiteral("%1 refused: %2").arg(settingName(setting), errorString());
        break;
    }
    traceLazy(clock, [&] {
        if (!opened)
            return QStringLiteral("open serial port %1 failed: %2").arg(mName, mOpenError);
        if (!mSettingError.isEmpty())
            return QStringLiteral("open serial port %1: %2").arg(mName, mSettingError);
        return QStringLiteral("open serial port %1 at %2 baud, 8 data bits, no parity, "
                              "one stop bit, no flow control")
            .arg(mName)
            .arg(mBaud);
    });
}

LinkTransport::Readiness SerialLine::ready(int &polls)
{
    if (!isOpen())
        return {LinkOutcome::OpenFailed, mOpenError, "the port is not open"};
    if (!mSettingError.isEmpty())
        return {LinkOutcome::SettingRefused, mSettingError, "the port refused a setting"};
    const qint64 sinceMs = takeEarlyEnd(mName);
    qint64 stray = 0;
    if (sinceMs >= 0 && sinceMs < SettleMs) {
        stray = settle(SettleMs - sinceMs, polls);
        if (stray < 0)
            return {LinkOutcome::Interrupted, QString(), "interrupted"};
        if (mClock)
            traceLazy(*mClock, [&] {
                return QStringLiteral("the line settled: %1 ms of silence since the last reply "
                                      "ended early")
                    .arg(SettleMs);
            });
    }
    stray += discardInput();
    if (stray > 0 && mClock)
        traceLazy(*mClock, [&] {
            return stray == 1 ? QStringLiteral("discarded 1 stray byte")
                              : QStringLiteral("discarded %1 stray bytes").arg(stray);
        });
    return {};
}

qint64 SerialLine::settle(qint64 quietMs, int &polls)
{
    qint64 count = 0;
    char scratch[256];
    QElapsedTimer silence;
    silence.start();
    for (bool firstWait = true;; firstWait = false) {
        if (QThread::currentThread()->isInterruptionRequested())
            return -1;
        const qint64 leftMs = quietMs - silence.elapsed();
        // A line that never falls silent has the request go out when the time-out is spent, as
        // it would have without the wait: the reply then says what the line holds.
        if (leftMs <= 0 || (!firstWait && polls <= 0))
            return count;
        if (!firstWait)
            --polls;
        const qint64 n = read(scratch, sizeof scratch, int(std::min<qint64>(leftMs, PollMs)));
        if (n < 0)
            return count; // the port failed: the request's write or read will say so
        if (n > 0) {
            count += n;
            quietMs = SettleMs;
            silence.start();
        }
    }
}

void SerialLine::endedEarly()
{
    EarlyEnds &ends = earlyEnds();
    std::lock_guard<std::mutex> guard(ends.lock);
    ends.at.insert(mName, Clock::now());
}

int SerialLine::graceMs() const
{
    // 3.5 characters of 10 bits (start, 8 data, stop) in ms, rounded up.
    const qint64 baud = std::max(mBaud, 1);
    const qint64 charactersMs = (35000 + baud - 1) / baud;
    return int(std::max<qint64>(charactersMs, GraceFloorMs));
}

QString SerialLine::settingName(Setting setting) const
{
    switch (setting) {
    case Setting::BaudRate:
        return QStringLiteral("baud rate %1").arg(mBaud);
    case Setting::FlowControl:
        return QStringLiteral("no flow control");
    case Setting::Parity:
        return QStringLiteral("no parity");
    case Setting::DataBits:
        return QStringLiteral("8 data bits");
    case Setting::StopBits:
        return QStringLiteral("one stop bit");
    }
    return QString();
}
