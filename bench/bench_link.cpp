// Latency of one exchange with the simulator on loopback, from open() to exchange() returning,
// for the simulator's menu screen. The floor is the reply's arrival, as a plain socket sees it,
// plus the silence that ends the reply: one poll of 100 ms, or the gap= of the connection string.
// By address and by host name (looked up on every exchange), and with the trace off, as users
// run it.
#include "devicelink.h"
#include "keyframe.h"
#include "replyfloor.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<SimProcess> sim;

void BM_exchange(benchmark::State &state, bool byName, const char *items)
{
    QString dev = sim->connectionString() + QLatin1String(items);
    if (byName)
        dev.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    // Read once, as the tools read it: the link takes the settings, never the text again.
    const ConnectionSettings settings =
        ConnectionSettings::parse(dev, ConnectionSettings::Reading::Strict);
    if (!settings.isValid()) {
        state.SkipWithError(settings.errorString().toStdString().c_str());
        return;
    }
    int replyBytes = 0;
    double floorMs = 0;
    double overFloorMs = 0;
    for (auto _ : state) {
        DeviceLink link(settings);
        state.PauseTiming();
        const double silenceMs = settings.gapMs() > 0 ? settings.gapMs() : DeviceLink::PollMs;
        floorMs = replyArrivalMs(sim->connectionString(), Dw) + silenceMs;
        sim->takeLines();
        quint16 crc = 0;
        char request[KeyRequestSize];
        buildKeyRequest(crc, settings.adr(), Dw, request);
        const QByteArray requestBytes(request, KeyRequestSize);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        link.open();
        const LinkResult result = link.exchange(requestBytes);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        overFloorMs = took.count() * 1000 - floorMs;
        replyBytes = result.bytes.size();

        if (result.outcome != LinkOutcome::Reply ||
            !checkReply(crc, result.bytes.constData(), replyBytes)) {
            fprintf(stderr, "%s\n", qPrintable(result.text));
            state.SkipWithError("the reply was rejected");
            break;
        }
        sim->takeLines();
    }
    state.counters["reply_bytes"] = replyBytes;
    state.counters["floor_ms"] = floorMs;
    state.counters["over_floor_ms"] = overFloorMs;
}

} // namespace

// One exchange per repetition, so that the median is that of single exchanges.
BENCHMARK_CAPTURE(BM_exchange, by_address, false, "")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_exchange, by_host_name, true, "")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_exchange, by_address_gap_5, false, ";gap=5")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    sim = std::make_unique<SimProcess>();
    if (!sim->start()) {
        fprintf(stderr, "the simulator did not come up\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sim.reset();
    return 0;
}
