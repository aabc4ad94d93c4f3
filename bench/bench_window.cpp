// The window while a key press runs against the simulator: how long the GUI thread stalls, and
// how long a press takes until its page is in the view.
#include "benchmain.h"
#include "keyframe.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "linktransport.h"
#include "replyfloor.h"
#include "simprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int TickMs = 5;

QString replyHex(const QByteArray &body)
{
    QByteArray frame = QByteArray::fromHex("7F4200") + body;
    quint16 crc;
    crc16(crc, frame.constData(), frame.size());
    frame.append(char(crc & 0xFF)).append(char(crc >> 8));
    return QString::fromLatin1(frame.toHex());
}

// The largest screen the link takes: every byte a colour code or a letter.
QString fullScreenHex()
{
    QByteArray body;
    for (int i = 0; body.size() < 16383 - 5; ++i)
        body += (i % 8 == 0) ? char(1 + i / 8 % 5) : char(0xC0 + i % 64);
    return replyHex(body);
}

// The worker's "run" lines would break up the benchmark's table.
struct QuietStdout
{
    QuietStdout() : saved(::dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        std::FILE *null = std::fopen("/dev/null", "w");
        ::dup2(::fileno(null), STDOUT_FILENO);
        std::fclose(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
    int saved;
};

// items: what the press's connection string adds to the simulator's, such as ";gap=5"; none for
// the default, where a reply ends when it is whole and the line's grace has passed.
void pressToPage(benchmark::State &state, const QStringList &simArgs, const char *items)
{
    SimProcess sim(simArgs);
    if (!sim.start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    QuietStdout quiet;
    QTemporaryDir settings;
    MainWindow window(WindowStart{QString(), settings.filePath(QStringLiteral("tarn57k.conf"))});
    const QString connection = sim.connectionString() + QLatin1String(items);
    window.ui->lineEditConn->setText(connection);
    window.show();

    double worstStallMs = 0;
    double totalMs = 0;
    double replyMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Spaced as a person's presses are: past the settling after a reply that ended early.
        QThread::msleep(LinkTransport::SettleMs + 50);
        replyMs += replyArrivalMs(sim.connectionString(), Up);
        sim.takeLines();
        state.ResumeTiming();

        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(window.ui->textBrowser, &QTextBrowser::textChanged, &loop,
                         &QEventLoop::quit);
        // A 5 ms tick that is late shows how long the GUI thread was busy elsewhere.
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worstStallMs = std::max(worstStallMs, double(sinceTick.nsecsElapsed()) / 1e6 - TickMs);
            sinceTick.restart();
        });

        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        tick.start(TickMs);
        deadline.start(10000);
        window.ui->pushButtonUp->click();
        loop.exec();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        tick.stop();
        // The stall of the page being set into the view counts as well.
        worstStallMs = std::max(worstStallMs, double(sinceTick.nsecsElapsed()) / 1e6 - TickMs);
        if (!deadline.isActive()) {
            state.SkipWithError("no page arrived");
            break;
        }
        totalMs += ms;
        state.SetIterationTime(ms / 1000);
        window.mThread.wait();
    }
    const double n = double(state.iterations());
    state.counters["press_to_page_ms"] = totalMs / n;
    // A reply that fills the link's buffer ends at once, without a silence, and the rendering
    // dominates: the floor means something only for the others.
    if (!simArgs.contains(QStringLiteral("--reply-hex"))) {
        const double floorMs = replyMs / n + endingSilenceMs(connection);
        state.counters["floor_ms"] = floorMs;
        state.counters["over_floor_ms"] = totalMs / n - floorMs;
        state.counters["floor_ratio"] = totalMs / n / floorMs;
    }
    state.counters["worst_stall_ms"] = worstStallMs;
}

// From the end of an exchange on the worker (its run returned, QThread::finished emitted there)
// to the status bar saying what became of the press, on the GUI thread: for a screen (whose page
// is set into the view first) and for a failure (nothing listening).
void endToStatus(benchmark::State &state, bool screen)
{
    SimProcess sim;
    if (!sim.start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    QString connection = sim.connectionString();
    if (!screen) {
        sim.stop(); // nothing listens on its port now
    }
    QuietStdout quiet;
    QTemporaryDir settings;
    MainWindow window(WindowStart{connection, settings.filePath(QStringLiteral("tarn57k.conf"))});
    window.show();

    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> endedNs{0};
    QObject::connect(
        &window.mThread, &QThread::finished, &window.mThread,
        [&] { endedNs = clock.nsecsElapsed(); }, Qt::DirectConnection);
    double worstMs = 0;
    double totalMs = 0;
    for (auto _ : state) {
        QEventLoop loop;
        qint64 saidNs = 0;
        const auto said = QObject::connect(window.statusBar(), &QStatusBar::messageChanged,
                                           [&](const QString &message) {
                                               if (!message.startsWith(QLatin1String("busy "))) {
                                                   saidNs = clock.nsecsElapsed();
                                                   loop.quit();
                                               }
                                           });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        window.ui->pushButtonUp->click();
        loop.exec();
        QObject::disconnect(said);
        if (!saidNs) {
            state.SkipWithError("the status bar did not change");
            break;
        }
        const double ms = double(saidNs - endedNs) / 1e6;
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["end_to_status_ms"] = totalMs / double(state.iterations());
    state.counters["worst_ms"] = worstMs;
}

} // namespace

BENCHMARK_CAPTURE(endToStatus, screen, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(endToStatus, refused, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
// The default, gap=5, and the pure silence rule of 100 ms that a press without gap= followed
// before a whole reply ended it.
BENCHMARK_CAPTURE(pressToPage, menu_screen, QStringList(), "")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(pressToPage, menu_screen_gap_5, QStringList(), ";gap=5")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(pressToPage, menu_screen_silence_100, QStringList(), ";gap=100")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(pressToPage, full_16383_byte_screen, QStringList{"--reply-hex", fullScreenHex()},
                  "")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
