// What recording costs and how faithfully a replay keeps time. The writer formats a line and
// appends it in one write(), per exchange; an exchange with the device takes about 100 ms (its
// silent poll), so the line should cost well under 1 % of that, 1 ms. The replay of a recorded
// pause of 50 ms between two pieces is measured as a client sees it, on loopback.
#include "connectionsettings.h"
#include "keyframe.h"
#include "recordwriter.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

KeyResult typicalResult(int replyBytes)
{
    KeyResult result;
    result.command = Up;
    result.request = QByteArray::fromHex("7f4201b178");
    result.reply = QByteArray(replyBytes, '\x41');
    // The menu screen comes in one or two pieces; a large reply in pieces of a socket buffer.
    for (int at = 0, piece = 0; at < replyBytes; at += 4096, ++piece)
        result.chunks.append({qMin(4096, replyBytes - at), 3 + piece});
    result.verdict = Verdict::Screen;
    result.outcome = LinkOutcome::Reply;
    result.text = QStringLiteral("%1 bytes in 104 ms").arg(replyBytes);
    result.elapsedMs = 104;
    return result;
}

void BM_recordExchange(benchmark::State &state)
{
    QTemporaryDir dir;
    RecordWriter writer;
    QString error;
    if (!writer.open(dir.filePath(QStringLiteral("record.jsonl")), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const RecordedDevice device = recordedDevice(
        ConnectionSettings::parse(QStringLiteral("dev=127.0.0.1:10001;adr=127"),
                                  ConnectionSettings::Reading::Strict));
    const KeyResult result = typicalResult(int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray line = recordLine(recordOf(device, result));
        writer.appendLine(line);
        bytes = line.size();
    }
    state.counters["line_bytes"] = double(bytes);
}

std::unique_ptr<QTemporaryDir> dir;
std::unique_ptr<SimProcess> replaying;

// The pause a client sees between the two pieces of a reply recorded 50 ms apart.
void BM_replayPause(benchmark::State &state)
{
    const HostPort where = ConnectionSettings::parse(replaying->connectionString(),
                                                     ConnectionSettings::Reading::Strict)
                               .hostPort();
    const QByteArray request = QByteArray::fromHex("7f4201b178");
    double worst = 0;
    for (auto _ : state) {
        QTcpSocket socket;
        socket.connectToHost(where.host(), where.port());
        if (!socket.waitForConnected(5000)) {
            state.SkipWithError("no connection to the simulator");
            break;
        }
        socket.write(request);
        socket.waitForBytesWritten(1000);
        if (!socket.waitForReadyRead(5000)) {
            state.SkipWithError("no first piece");
            break;
        }
        const auto first = std::chrono::steady_clock::now();
        socket.readAll();
        if (!socket.waitForReadyRead(5000)) {
            state.SkipWithError("no second piece");
            break;
        }
        const std::chrono::duration<double> pause = std::chrono::steady_clock::now() - first;
        state.SetIterationTime(pause.count());
        worst = qMax(worst, qAbs(pause.count() * 1000 - 50));
        replaying->takeLines();
    }
    state.counters["worst_off_ms"] = worst;
}

} // namespace

BENCHMARK(BM_recordExchange)->Arg(84)->Arg(16 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_replayPause)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // A record of 30 presses of ">", each answered in two pieces 50 ms apart.
    dir = std::make_unique<QTemporaryDir>();
    const QString path = dir->filePath(QStringLiteral("pauses.jsonl"));
    {
        RecordWriter writer;
        QString error;
        if (!writer.open(path, &error)) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        KeyResult result = typicalResult(84);
        result.chunks = {{40, 2}, {44, 52}};
        for (int i = 0; i < 40; ++i)
            writer.append(recordOf(recordedDevice(ConnectionSettings::parse(
                                       QStringLiteral("dev=x"), ConnectionSettings::Reading::Strict)), result));
    }
    replaying = std::make_unique<SimProcess>(QStringList{"--replay", path});
    if (!replaying->start()) {
        fprintf(stderr, "the simulator did not come up\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    replaying.reset();
    return 0;
}
