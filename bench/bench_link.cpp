// Latency of one exchange with the simulator, from open() to exchange() returning, for the
// simulator's menu screen, with the whole-reply check that runExchange gives the link. The floor
// is the reply's arrival, as a plain socket or a plain serial port sees it, plus the silence the
// link must wait after the last byte: the line's grace without gap= (2 ms over TCP, 3.5
// characters and at least 5 ms on a serial line), or the gap= of the connection string. Three
// settings side by side: the default (by_address, no gap=), gap=5 and gap=100 (the pure silence
// rule of 100 ms, what a press without gap= took before a whole reply ended it); by host name
// (looked up on every exchange); and over a pseudo-terminal at 115200 baud. The trace is off, as
// users run it.
// The simulator is one the benchmark starts on a free loopback port (and one on a
// pseudo-terminal), or one already running that TARN57K_BENCH_DEV names: "127.0.0.1:PORT" or a
// serial port ("/dev/pts/7", "COM7"), as scripts/windows-bench does to compare the Windows build
// with the Linux one.
#include "devicelink.h"
#include "keyframe.h"
#include "linkbenchsystem.h"
#include "replyfloor.h"

#include <QCoreApplication>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A line whose last reply ended early waits for the line to settle before the next request
// (LinkTransport::SettleMs), a serial port as a serial server behind TCP; exchanges spaced wider
// than that, as a person's presses are, time the exchange alone.
constexpr unsigned long SpacingMs = LinkTransport::SettleMs + 50;

void BM_exchange(benchmark::State &state, const QString &base, bool byName, const char *items)
{
    QString dev = base + QLatin1String(items);
    if (byName)
        dev.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    // Read once, as the tools read it: the link takes the settings, never the text again.
    const ConnectionSettings settings =
        ConnectionSettings::parse(dev, ConnectionSettings::Reading::Strict);
    if (!settings.isValid()) {
        state.SkipWithError(settings.errorString().toStdString().c_str());
        return;
    }
    const bool serial = settings.isSerial();
    const double silenceMs = endingSilenceMs(settings);
    const int address = settings.adr();
    int replyBytes = 0;
    for (auto _ : state) {
        DeviceLink link(settings);
        link.setWholeCheck([address](const char *data, int length) {
            return isWholeReply(address, data, length);
        });
        state.PauseTiming();
        QThread::msleep(SpacingMs);
        double arrivalMs = -1;
        double arrivalFromRequestMs = -1;
        if (serial) {
            const LinkBenchSystem::SerialArrival arrival =
                LinkBenchSystem::serialReplyArrival(settings.dev(), Dw);
            arrivalMs = arrival.fromOpenMs;
            arrivalFromRequestMs = arrival.fromRequestMs;
        } else {
            arrivalMs = replyArrivalMs(base, Dw);
        }
        const double floorMs = arrivalMs + silenceMs;
        LinkBenchSystem::drainSimulator();
        quint16 crc = 0;
        char request[KeyRequestSize];
        buildKeyRequest(crc, address, Dw, request);
        const QByteArray requestBytes(request, KeyRequestSize);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        link.open();
        const LinkResult result = link.exchange(requestBytes);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / 1000);
        replyBytes = result.bytes.size();

        if (arrivalMs < 0) {
            state.SkipWithError("the plain socket or port got no whole reply for the floor");
            break;
        }
        if (result.outcome != LinkOutcome::Reply ||
            !checkReply(crc, result.bytes.constData(), replyBytes) || result.chunks.isEmpty()) {
            fprintf(stderr, "%s\n", qPrintable(result.text));
            state.SkipWithError("the reply was rejected");
            break;
        }
        // One exchange per repetition: these are its own figures, aggregated over the
        // repetitions. The link's clock counts whole milliseconds, so its two figures are
        // read as means, over which the cut-off fractions even out.
        state.counters["floor_ms"] = floorMs;
        state.counters["over_floor_ms"] = took.count() - floorMs;
        state.counters["floor_ratio"] = took.count() / floorMs;
        const double requestToEndMs = double(result.elapsedMs - result.requestMs);
        state.counters["request_to_end_ms"] = requestToEndMs;
        state.counters["last_byte_to_end_ms"] = requestToEndMs - double(result.chunks.last().ms);
        if (serial)
            state.counters["request_floor_ms"] = arrivalFromRequestMs + silenceMs;
        LinkBenchSystem::drainSimulator();
    }
    state.counters["reply_bytes"] = replyBytes;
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
    QString connection;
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
    // A second simulator on a pseudo-terminal, where the system has them, for the serial line.
    QString ptyConnection;
    QString ptyError;
    if (outside.isEmpty())
        ptyConnection = LinkBenchSystem::startPtySimulator(ptyError);
    // One exchange per repetition, so that the median is that of single exchanges.
    const struct
    {
        const char *name;
        bool byName;
        bool pty;
        const char *items;
    } variants[] = {
        {"BM_exchange/by_address", false, false, ""},
        {"BM_exchange/by_address_gap_5", false, false, ";gap=5"},
        {"BM_exchange/by_address_silence_100", false, false, ";gap=100"},
        {"BM_exchange/by_host_name", true, false, ""},
        {"BM_exchange/pty_115200", false, true, ";baud=115200"},
    };
    for (const auto &variant : variants) {
        if (variant.byName && settings.isSerial()) {
            fprintf(stderr, "bench_link: %s not run: a serial line has no host name to look up\n",
                    variant.name);
            continue;
        }
        if (variant.pty && ptyConnection.isEmpty()) {
            fprintf(stderr, "bench_link: %s not run: %s\n", variant.name,
                    outside.isEmpty() ? qPrintable(ptyError)
                                      : "TARN57K_BENCH_DEV names the one device to use");
            continue;
        }
        benchmark::RegisterBenchmark(variant.name, BM_exchange,
                                     variant.pty ? ptyConnection : connection, variant.byName,
                                     variant.items)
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
