// LinkBenchSystem on Windows: no simulator of its own, the serial floor through the link's
// SerialLine (the build chooses this file).

#include "linkbenchsystem.h"
#include "serialline.h"

#include <QElapsedTimer>

QString LinkBenchSystem::startSimulator(QString &error)
{
    error = QStringLiteral("the simulator is not built for Windows: start one elsewhere and name "
                           "it in TARN57K_BENCH_DEV (host:port, or a COM port mapped to it)");
    return QString();
}

QString LinkBenchSystem::startPtySimulator(QString &error)
{
    error = QStringLiteral("Windows has no pseudo-terminals: map a COM port to one elsewhere and "
                           "name it in TARN57K_BENCH_DEV");
    return QString();
}

void LinkBenchSystem::drainSimulator() {}

void LinkBenchSystem::stopSimulator() {}

// The link's own serial line, opened and set up as the link does it: its reads wait for the
// first byte with a total time-out, woken by the driver, and take the rest from the queue, with
// no polling in them, so the floor is the reply's arrival without the silence that ends it.
LinkBenchSystem::SerialArrival LinkBenchSystem::serialReplyArrival(const QString &port,
                                                                   KeyCommand command)
{
    QElapsedTimer clock;
    clock.start();
    SerialLine line(port);
    line.open(clock);
    int polls = 0;
    if (line.ready(polls).outcome != LinkOutcome::None)
        return {};
    char request[KeyRequestSize];
    quint16 crc;
    buildKeyRequest(crc, 127, command, request);
    if (!line.write(QByteArray(request, KeyRequestSize)))
        return {};
    const qint64 writtenNs = clock.nsecsElapsed();
    QByteArray reply;
    for (;;) {
        char chunk[4096];
        const qint64 got = line.read(chunk, sizeof chunk, 5000);
        if (got <= 0)
            return {};
        reply.append(chunk, int(got));
        if (checkReply(crc, reply.constData(), reply.size())) {
            const qint64 arrivedNs = clock.nsecsElapsed();
            return {double(arrivedNs) / 1e6, double(arrivedNs - writtenNs) / 1e6};
        }
    }
}
