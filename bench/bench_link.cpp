// Latency of one exchange with the simulator, from open() to exchange() returning, for the
// simulator's menu screen. The floor is the reply's arrival, as a plain socket or a plain serial
// port sees it, plus the silence that ends the reply: one poll of 100 ms, or the gap= of the
// connection string. By address and by host name (looked up on every exchange), and with the
// trace off, as users run it.
// The simulator is one the benchmark starts on a free loopback port, or one already running
// that TARN57K_BENCH_DEV names: "127.0.0.1:PORT" or a serial port ("/dev/pts/7", "COM7"), as
// scripts/windows-bench does to compare the Windows build with the Linux one.
#include "devicelink.h"
#include "keyframe.h"
#include "linkbenchsystem.h"
#include "replyfloor.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

QString connection;

void BM_exchange(benchmark::State &state, bool byName, const char *items)
{
    QString dev = connection + QLatin1String(items);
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
        const double arrivalMs = settings.isSerial()
                                     ? LinkBenchSystem::serialReplyArrivalMs(settings.dev(), Dw)
                                     : replyArrivalMs(connection, Dw);
        floorMs = arrivalMs + silenceMs;
        LinkBenchSystem::drainSimulator();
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

        if (arrivalMs < 0) {
            state.SkipWithError("the plain socket or port got no whole reply for the floor");
            break;
        }
        if (result.outcome != LinkOutcome::Reply ||
            !checkReply(crc, result.bytes.constData(), replyBytes)) {
            fprintf(stderr, "%s\n", qPrintable(result.text));
            state.SkipWithError("the reply was rejected");
            break;
        }
        LinkBenchSystem::drainSimulator();
    }
    state.counters["reply_bytes"] = replyBytes;
    state.counters["floor_ms"] = floorMs;
    state.counters["over_floor_ms"] = overFloorMs;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // 40 repetitions unless --benchmark_repetitions says otherwise.
    std::vector<char *> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=40";
    if (std::none_of(args.begin(), args.end(), [](const char *arg) {
            return std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
        }))
        args.push_back(repetitions);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    const QString outside = qEnvironmentVariable("TARN57K_BENCH_DEV");
    if (outside.isEmpty()) {
        QString error;
        connection = LinkBenchSystem::startSimulator(error);
        if (connection.isEmpty()) {
            fprintf(stderr, "bench_link: %s\n", qPrintable(error));
            return 2;
        }
    } else {
        connection = QStringLiteral("dev=%1;adr=127").arg(outside);
    }
    const ConnectionSettings settings =
        ConnectionSettings::parse(connection, ConnectionSettings::Reading::Strict);
    if (!settings.isValid()) {
        fprintf(stderr, "bench_link: TARN57K_BENCH_DEV=%s: %s\n", qPrintable(outside),
                qPrintable(settings.errorString()));
        return 3;
    }
    // One exchange per repetition, so that the median is that of single exchanges.
    const struct
    {
        const char *name;
        bool byName;
        const char *items;
    } variants[] = {
        {"BM_exchange/by_address", false, ""},
        {"BM_exchange/by_host_name", true, ""},
        {"BM_exchange/by_address_gap_5", false, ";gap=5"},
    };
    for (const auto &variant : variants) {
        if (variant.byName && settings.isSerial()) {
            fprintf(stderr, "bench_link: %s not run: a serial line has no host name to look up\n",
                    variant.name);
            continue;
        }
        benchmark::RegisterBenchmark(variant.name, BM_exchange, variant.byName, variant.items)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(1)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    LinkBenchSystem::stopSimulator();
    return 0;
}
