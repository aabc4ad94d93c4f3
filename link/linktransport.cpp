#include "linktransport.h"
#include "connectionsettings.h"
#include "linktrace.h"
#include "serialline.h"
#include "tcpline.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// When the last reply on each line ended early. A link lives for one press or a few, and the
// line's next link, in the same process, is the one that could meet that reply's late bytes.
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

// The ms since the last early end on the line, which is forgotten; -1 when there was none.
qint64 takeEarlyEnd(const QString &line)
{
    EarlyEnds &ends = earlyEnds();
    std::lock_guard<std::mutex> guard(ends.lock);
    const auto found = ends.at.constFind(line);
    if (found == ends.at.constEnd())
        return -1;
    const Clock::duration since = Clock::now() - found.value();
    ends.at.erase(found);
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

} // namespace

std::unique_ptr<LinkTransport> LinkTransport::create(const ConnectionSettings &settings,
                                                     const HostResolver &resolver,
                                                     const SettingApplier &applier)
{
    if (settings.isSerial())
        return std::make_unique<SerialLine>(settings.dev(), settings.baud(), applier);
    return std::make_unique<TcpLine>(settings.hostPort(), resolver);
}

QString LinkTransport::peerName(const ConnectionSettings &settings)
{
    return settings.isSerial() ? settings.dev() : settings.hostPort().toString();
}

void LinkTransport::endedEarly()
{
    EarlyEnds &ends = earlyEnds();
    std::lock_guard<std::mutex> guard(ends.lock);
    ends.at.insert(lineName(), Clock::now());
}

qint64 LinkTransport::settle(int &polls, const QElapsedTimer *clock)
{
    const qint64 sinceMs = takeEarlyEnd(lineName());
    if (sinceMs < 0 || sinceMs >= SettleMs)
        return 0;
    qint64 quietMs = SettleMs - sinceMs;
    qint64 count = 0;
    char scratch[256];
    QElapsedTimer silence;
    silence.start();
    for (bool firstWait = true;; firstWait = false) {
        if (QThread::currentThread()->isInterruptionRequested())
            return -1;
        const qint64 leftMs = quietMs - silence.elapsed();
        if (leftMs <= 0 || (!firstWait && polls <= 0))
            break;
        if (!firstWait)
            --polls;
        const qint64 n = read(scratch, sizeof scratch, int(std::min<qint64>(leftMs, PollMs)));
        if (n < 0)
            break; // the line went away: the request's write or read will say so
        if (n > 0) {
            count += n;
            quietMs = SettleMs;
            silence.start();
        }
    }
    if (clock)
        traceLazy(*clock, [&] {
            return QStringLiteral("the line settled: %1 ms of silence since the last reply "
                                  "ended early")
                .arg(SettleMs);
        });
    return count;
}

void LinkTransport::traceStray(qint64 count, const QElapsedTimer *clock)
{
    if (count <= 0 || !clock)
        return;
    traceLazy(*clock, [&] {
        return count == 1 ? QStringLiteral("discarded 1 stray byte")
                          : QStringLiteral("discarded %1 stray bytes").arg(count);
    });
}
