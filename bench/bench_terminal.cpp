// The terminal panel: from a key to the reply's screen drawn, the CPU it takes while it waits,
// and the drawing of the largest screen. The panel writes to a pseudo-terminal whose other side
// a thread of the benchmark reads and discards, as a terminal emulator would.
#include "benchmain.h"
#include "frames.h"
#include "keyframe.h"
#include "linktransport.h"
#include "replyfloor.h"
#include "simprocess.h"
#include "terminalmodel.h"
#include "terminalscreen.h"
#include "terminalsession.h"
#include "terminalview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#ifndef TARN57K_CLI_PATH
#error "TARN57K_CLI_PATH must name tarn57k-cli"
#endif

namespace {

// Runs the event loop for ms milliseconds.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A pseudo-terminal of a given size whose output is read and dropped on a thread of its own, so
// that the program on the slave never waits for its writes.
class Pty
{
public:
    Pty(int cols, int rows)
    {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(cols);
        size.ws_row = static_cast<unsigned short>(rows);
        mValid = ::openpty(&mMaster, &mSlave, mName, nullptr, &size) == 0;
        if (!mValid)
            return;
        // Kept from the programs that the benchmark starts, so that the drain sees the end.
        ::fcntl(mMaster, F_SETFD, FD_CLOEXEC);
        ::fcntl(mSlave, F_SETFD, FD_CLOEXEC);
        mIn = ::fdopen(::fcntl(mSlave, F_DUPFD_CLOEXEC, 0), "r");
        mOut = ::fdopen(::fcntl(mSlave, F_DUPFD_CLOEXEC, 0), "w");
        mDrain = std::thread([this] {
            char chunk[65536];
            ssize_t n;
            while ((n = ::read(mMaster, chunk, sizeof chunk)) > 0)
                mDrained += n;
        });
    }
    ~Pty()
    {
        if (!mValid)
            return;
        // With every slave descriptor closed the master reads end, and so does the drain.
        std::fclose(mIn);
        std::fclose(mOut);
        ::close(mSlave);
        mDrain.join();
        ::close(mMaster);
    }

    bool isValid() const { return mValid; }
    void type(const char *keys) const
    {
        [[maybe_unused]] const ssize_t n = ::write(mMaster, keys, std::strlen(keys));
    }
    std::FILE *in() const { return mIn; }
    std::FILE *out() const { return mOut; }
    QString name() const { return QString::fromLocal8Bit(mName); }

private:
    bool mValid = false;
    int mMaster = -1;
    int mSlave = -1;
    char mName[256] = {};
    std::FILE *mIn = nullptr;
    std::FILE *mOut = nullptr;
    std::thread mDrain;
    std::atomic<qint64> mDrained{0};
};

TerminalScreen::Options screenOptions(const Pty &pty)
{
    TerminalScreen::Options options;
    options.in = pty.in();
    options.out = pty.out();
    options.term = "xterm-256color";
    return options;
}

// "<" and ">" in turn, each from the byte on the terminal's input to its screen drawn. items:
// what the panel's connection string adds to the simulator's, such as ";gap=5"; none for the
// default, where a reply ends when it is whole and the line's grace has passed.
void keyToScreenDrawn(benchmark::State &state, const char *items)
{
    SimProcess sim;
    Pty pty(80, 24);
    if (!sim.start() || !pty.isValid()) {
        state.SkipWithError("no simulator or no pseudo-terminal");
        return;
    }
    TerminalSession::Options options;
    options.connection = sim.connectionString() + QLatin1String(items);
    options.settings =
        ConnectionSettings::parse(options.connection, ConnectionSettings::Reading::Strict);
    options.screen = screenOptions(pty);
    TerminalSession panel(options);
    QString error;
    if (!panel.start(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }

    double totalMs = 0;
    double replyMs = 0;
    int presses = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Spaced as a person's presses are: past the settling after a reply that ended early.
        QThread::msleep(LinkTransport::SettleMs + 50);
        replyMs += replyArrivalMs(sim.connectionString(), Dw);
        sim.takeLines();
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&panel, &TerminalSession::screenDrawn, &loop, &QEventLoop::quit);
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        deadline.start(10000);
        pty.type(presses++ % 2 ? "<" : ">");
        loop.exec();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (!deadline.isActive()) {
            state.SkipWithError("no screen was drawn");
            break;
        }
        totalMs += ms;
        state.SetIterationTime(ms / 1000);
        // The worker's thread ends just after its result; the next press must find it idle.
        spin(5);
    }
    const double n = double(state.iterations());
    const double floorMs = replyMs / n + endingSilenceMs(options.connection);
    state.counters["key_to_screen_ms"] = totalMs / n;
    state.counters["floor_ms"] = floorMs;
    state.counters["over_floor_ms"] = totalMs / n - floorMs;
    state.counters["floor_ratio"] = totalMs / n / floorMs;
}

// CPU time of every thread of a process so far, in nanoseconds (schedstat's first field).
qint64 cpuNs(qint64 pid)
{
    qint64 total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + '/' + task + QStringLiteral("/schedstat"));
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// Starts the real tarn57k-cli -i as a process of its own on the pseudo-terminal.
void startPanel(QProcess &cli, const Pty &pty, const QString &connection)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    cli.setProcessEnvironment(env);
    cli.setStandardInputFile(pty.name());
    cli.setStandardOutputFile(pty.name());
    cli.setStandardErrorFile(pty.name());
    cli.start(QStringLiteral(TARN57K_CLI_PATH), {"-i", "-c", connection});
}

// tarn57k-cli -i on a pseudo-terminal: the share of one core it takes over a few seconds with
// nothing to do, and while an exchange waits for a silent device (a 6.1 s time-out).
void idleCpu(benchmark::State &state, bool exchangeRunning)
{
    SimProcess sim(exchangeRunning ? QStringList{"--silent"} : QStringList());
    Pty pty(80, 24);
    if (!sim.start() || !pty.isValid()) {
        state.SkipWithError("no simulator or no pseudo-terminal");
        return;
    }
    QProcess cli;
    startPanel(cli, pty, sim.connectionString());
    if (!cli.waitForStarted()) {
        state.SkipWithError("tarn57k-cli did not start");
        return;
    }
    spin(500); // past its start-up
    const qint64 pid = cli.processId();
    const int windowMs = exchangeRunning ? 4000 : 5000;
    double pct = 0;
    for (auto _ : state) {
        if (exchangeRunning) {
            pty.type("\r");
            if (!sim.waitForLines("request ", 1)) {
                state.SkipWithError("the press did not reach the simulator");
                break;
            }
            spin(300);
        }
        const qint64 before = cpuNs(pid);
        QElapsedTimer clock;
        clock.start();
        spin(windowMs);
        const qint64 used = cpuNs(pid) - before;
        pct = 100.0 * double(used) / double(clock.nsecsElapsed());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["cpu_pct_of_one_core"] = pct;
    pty.type("q");
    cli.waitForFinished(5000);
}

// tarn57k-cli -i quit with q while an exchange waits for a silent device: from the key to the
// process's end. The link looks at the stop request once a poll (100 ms).
void quitDuringExchange(benchmark::State &state)
{
    SimProcess sim({"--silent"});
    if (!sim.start()) {
        state.SkipWithError("no simulator");
        return;
    }
    double worstMs = 0;
    for (auto _ : state) {
        Pty pty(80, 24);
        QProcess cli;
        startPanel(cli, pty, sim.connectionString());
        sim.takeLines();
        spin(300);
        pty.type("\r");
        if (!cli.waitForStarted() || !sim.waitForLines("request ", 1)) {
            state.SkipWithError("the press did not reach the simulator");
            break;
        }
        spin(250);
        QElapsedTimer clock;
        clock.start();
        pty.type("q");
        if (!cli.waitForFinished(10000)) {
            state.SkipWithError("tarn57k-cli did not end");
            break;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        worstMs = std::max(worstMs, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["worst_ms"] = worstMs;
}

// A reply of the link's maximum size, 16,383 bytes: a colour code before every eighth letter,
// in lines of lineLength letters (0: one line).
QByteArray fullScreen(int lineLength, char first)
{
    QByteArray body;
    for (int i = 0; body.size() < 16383 - 5; ++i) {
        if (lineLength && i % lineLength == lineLength - 1)
            body += '\n';
        else
            body += (i % 8 == 0) ? char(1 + i / 8 % 5) : char(first + i % 32);
    }
    return screenReply(body);
}

// From the reply's bytes to the screen on the terminal: the cells built from the reply and every
// cell in view painted, two screens in turn so that each draw changes the whole view.
void drawLargestScreen(benchmark::State &state, int lineLength, int cols, int rows)
{
    Pty pty(cols, rows);
    TerminalScreen screen;
    QString error;
    if (!pty.isValid() || !screen.open(screenOptions(pty), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QByteArray replies[2] = {fullScreen(lineLength, char(0xC0)),
                                   fullScreen(lineLength, char(0xE0))};
    const TerminalView view(screen);
    TerminalModel model;
    int i = 0;
    for (auto _ : state) {
        const QByteArray &reply = replies[i++ % 2];
        model.setScreen(reply.constData(), reply.size());
        view.draw(model);
    }
    state.counters["reply_bytes"] = replies[0].size();
    screen.close();
}

} // namespace

// The default, gap=5, and the pure silence rule of 100 ms that a key without gap= followed before
// a whole reply ended it.
BENCHMARK_CAPTURE(keyToScreenDrawn, default, "")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(keyToScreenDrawn, gap_5, ";gap=5")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(keyToScreenDrawn, silence_100, ";gap=100")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(idleCpu, nothing_to_do, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(idleCpu, exchange_waiting_for_a_silent_device, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(quitDuringExchange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(drawLargestScreen, lines_of_80_on_80x24, 80, 80, 24)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(drawLargestScreen, lines_of_80_on_250x70, 80, 250, 70)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(drawLargestScreen, one_line_on_250x70, 0, 250, 70)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The panel's cells go out as UTF-8, as tarn57k-cli makes sure; the application takes its
    // locale from the environment.
    qputenv("LC_ALL", "C.UTF-8");
    return runBenchmarks(argc, argv);
}
