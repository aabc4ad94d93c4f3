// The web panel with many viewers: the real tarn57k-web against the simulator on loopback, its
// viewers plain push-channel clients on sockets of their own, read with poll() so that each
// arrival is timed when it happens.
//
// - fanOut/N: from a press's request sent to the last of N viewers holding the new screen
//   (press_to_last), and from the first viewer to the last (spread): what the fan-out costs on
//   top of the exchange, whose floor is the link's silent poll of 100 ms.
// - idleCpu: the server's CPU time (utime + stime of /proc/PID/stat) over 5 s with 20 viewers
//   connected and nothing happening, as a share of one core.
// - memoryPerViewer: the server's VmRSS with 100 viewers connected, less that with none, per
//   viewer.
#include "webprocess.h"

#include <QCoreApplication>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<SimProcess> sim;
std::unique_ptr<WebProcess> server;

int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const QByteArray &bytes)
{
    qint64 sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n <= 0)
            return;
        sent += n;
    }
}

struct Viewer
{
    int fd = -1;
    HttpParser parser;
    int seenUpTo = 0; // where in the body a new state is looked for

    ~Viewer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Takes what has come; false when the connection is gone.
    bool take()
    {
        char buffer[16384];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n > 0)
            parser.add(QByteArray(buffer, int(n)));
        return true;
    }
    // A finished state (not busy, with a screen) since seenUpTo.
    bool hasNewScreen() const
    {
        const QByteArray &body = parser.reply().body;
        const int at = body.indexOf("\"busy\":false", seenUpTo);
        return at >= 0 && body.indexOf("\n\n", at) > 0;
    }
};

// Opens count viewers, each with its first state in.
std::vector<std::unique_ptr<Viewer>> openViewers(int count)
{
    std::vector<std::unique_ptr<Viewer>> viewers;
    const QByteArray ask = "GET /api/events HTTP/1.1\r\nHost: " + server->host() + "\r\n" +
                           bearer(server->viewerToken()) + "\r\n";
    for (int i = 0; i < count; ++i) {
        auto viewer = std::make_unique<Viewer>();
        viewer->fd = connectLoopback(server->port());
        if (viewer->fd < 0)
            return {};
        sendAll(viewer->fd, ask);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!viewer->parser.reply().body.contains("\n\n") && Clock::now() < deadline) {
            pollfd p{viewer->fd, POLLIN, 0};
            ::poll(&p, 1, 100);
            if (!viewer->take())
                return {};
        }
        if (viewer->parser.reply().status != 200)
            return {};
        viewers.push_back(std::move(viewer));
    }
    return viewers;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.at(size_t(share * double(values.size() - 1)));
}

void BM_fanOut(benchmark::State &state)
{
    auto viewers = openViewers(int(state.range(0)));
    if (viewers.empty()) {
        state.SkipWithError("the viewers could not connect");
        return;
    }
    std::vector<double> toLast;
    std::vector<double> spread;
    const QByteArray press = requestText("POST", "/api/press?device=0&key=up", server->host(),
                                         bearer(server->operatorToken()));
    for (auto _ : state) {
        for (auto &viewer : viewers) {
            viewer->take();
            viewer->seenUpTo = viewer->parser.reply().body.size();
        }
        const int pressFd = connectLoopback(server->port());
        const auto start = Clock::now();
        sendAll(pressFd, press);
        std::vector<pollfd> polls;
        for (auto &viewer : viewers)
            polls.push_back({viewer->fd, POLLIN, 0});
        size_t done = 0;
        std::vector<bool> has(viewers.size(), false);
        Clock::time_point first;
        Clock::time_point last;
        const auto deadline = start + std::chrono::seconds(10);
        while (done < viewers.size() && Clock::now() < deadline) {
            ::poll(polls.data(), nfds_t(polls.size()), 100);
            for (size_t i = 0; i < viewers.size(); ++i) {
                if (has[i] || !(polls[i].revents & POLLIN))
                    continue;
                viewers[i]->take();
                if (viewers[i]->hasNewScreen()) {
                    has[i] = true;
                    last = Clock::now();
                    if (done++ == 0)
                        first = last;
                }
            }
        }
        HttpParser answer;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(pressFd, buffer, sizeof buffer)) > 0)
            answer.add(QByteArray(buffer, int(n)));
        ::close(pressFd);
        if (done < viewers.size() || answer.reply().status != 202) {
            state.SkipWithError("a viewer did not get the new screen, or the press was refused");
            return;
        }
        const std::chrono::duration<double> took = last - start;
        state.SetIterationTime(took.count());
        toLast.push_back(took.count() * 1000);
        spread.push_back(std::chrono::duration<double>(last - first).count() * 1000);
    }
    state.counters["press_to_last_median_ms"] = percentile(toLast, 0.5);
    state.counters["press_to_last_worst_ms"] = percentile(toLast, 1.0);
    state.counters["spread_median_ms"] = percentile(spread, 0.5);
    state.counters["spread_worst_ms"] = percentile(spread, 1.0);
}

qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

void BM_idleCpu(benchmark::State &state)
{
    auto viewers = openViewers(20);
    if (viewers.empty()) {
        state.SkipWithError("the viewers could not connect");
        return;
    }
    constexpr int WindowMs = 5000;
    double percent = 0;
    for (auto _ : state) {
        const qint64 before = cpuTicks(server->pid());
        const auto start = Clock::now();
        QThread::msleep(WindowMs);
        const qint64 after = cpuTicks(server->pid());
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        percent = 100.0 * double(after - before) / double(::sysconf(_SC_CLK_TCK)) / took.count();
        for (auto &viewer : viewers)
            viewer->take(); // heartbeats
    }
    state.counters["cpu_percent_of_core"] = percent;
}

void BM_memoryPerViewer(benchmark::State &state)
{
    constexpr int Viewers = 100;
    double perViewer = 0;
    for (auto _ : state) {
        QThread::msleep(500);
        const qint64 none = residentKiBOf(server->pid());
        auto viewers = openViewers(Viewers);
        if (viewers.empty()) {
            state.SkipWithError("the viewers could not connect");
            return;
        }
        const qint64 many = residentKiBOf(server->pid());
        perViewer = double(many - none) / Viewers;
        state.counters["rss_none_kib"] = double(none);
        state.counters["rss_100_kib"] = double(many);
        viewers.clear();
        // Closed viewers are let go at the next change; one press makes it.
        server->press(0, "dw", server->operatorToken());
        QThread::msleep(1000);
    }
    state.counters["kib_per_viewer"] = perViewer;
}

} // namespace

BENCHMARK(BM_memoryPerViewer)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fanOut)->Arg(1)->Arg(10)->Arg(50)->Arg(100)->Iterations(20)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_idleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    server = std::make_unique<WebProcess>(QStringList{QStringLiteral("-c"), sim->connectionString(),
                                                      QStringLiteral("--max-viewers"),
                                                      QStringLiteral("200")});
    if (!server->start()) {
        fprintf(stderr, "tarn57k-web did not come up\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.reset();
    sim.reset();
    return 0;
}
