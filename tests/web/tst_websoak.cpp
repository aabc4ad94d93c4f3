// tarn57k-web over time: viewers coming and going while presses run, and a flood of requests
// without a valid token. The server is the real program; its descriptors and memory are read
// from /proc.
#include "webprocess.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <deque>
#include <memory>

namespace {

constexpr int SoakMs = 60 * 1000;
constexpr int WarmUpMs = 10 * 1000;
constexpr int ViewersAtOnce = 12;
constexpr int Refusals = 10000;

// The server's descriptors once every viewer that left has been let go: a stream notices its
// viewer gone at the next change or heartbeat.
int settledDescriptors(WebProcess &server, int ceiling)
{
    QDeadlineTimer deadline(3 * 10 * 1000);
    int fds = openDescriptorsOf(server.pid());
    while (fds > ceiling && !deadline.hasExpired()) {
        QThread::msleep(200);
        fds = openDescriptorsOf(server.pid());
    }
    return fds;
}

} // namespace

class tst_WebSoak : public QObject
{
    Q_OBJECT

private slots:
    void viewersComeAndGo();
    void refusedFlood();
};

void tst_WebSoak::viewersComeAndGo()
{
    SimProcess sim;
    QVERIFY(sim.start());
    WebProcess server({QStringLiteral("-c"), sim.connectionString()});
    QVERIFY(server.start());
    const int fdsAtStart = openDescriptorsOf(server.pid());
    QVERIFY(fdsAtStart > 0);

    EventViewer steady;
    QCOMPARE(steady.open(server.port(), server.host(), server.viewerToken()), 200);
    std::deque<std::unique_ptr<EventViewer>> viewers;
    qint64 rssAfterWarmUp = -1;
    int joined = 0;
    int accepted = 0;
    int dropped = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < SoakMs) {
        auto viewer = std::make_unique<EventViewer>();
        const QByteArray &token = joined % 2 ? server.viewerToken() : server.operatorToken();
        QCOMPARE(viewer->open(server.port(), server.host(), token), 200);
        QVERIFY(viewer->waitForStates(1));
        viewers.push_back(std::move(viewer));
        ++joined;
        if (viewers.size() > ViewersAtOnce)
            viewers.pop_front(); // leaves without a word, as a closed tab does

        const int status = server.press(0, joined % 3 ? ">" : "<", server.operatorToken()).status;
        QVERIFY2(status == 202 || status == 409, qPrintable(QString::number(status)));
        (status == 202 ? accepted : dropped) += 1;
        steady.readAvailable();
        sim.takeLines();
        // The record goes to a pipe that must be read: a full one stops the server's writers.
        server.lines();
        if (rssAfterWarmUp < 0 && clock.elapsed() > WarmUpMs)
            rssAfterWarmUp = residentKiBOf(server.pid());
        QThread::msleep(20);
    }
    QVERIFY(server.waitForLines(QStringLiteral(" press "), accepted, 20000));
    viewers.clear();
    const qint64 rssAtEnd = residentKiBOf(server.pid());
    // The steady viewer and the listening socket are still open; everything else is let go.
    const int fdsAtEnd = settledDescriptors(server, fdsAtStart + 1);
    qInfo("%d viewers joined and left, %d presses started, %d dropped; descriptors %d at the "
          "start, %d at the end; VmRSS %lld KiB after %d s, %lld KiB at the end",
          joined, accepted, dropped, fdsAtStart, fdsAtEnd, rssAfterWarmUp, WarmUpMs / 1000,
          rssAtEnd);
    QVERIFY(joined > 200);
    QVERIFY(accepted > 100);
    QVERIFY(steady.waitForStates(accepted / 4));
    QVERIFY2(fdsAtEnd <= fdsAtStart + 1, qPrintable(QString::number(fdsAtEnd)));
    QVERIFY2(rssAtEnd - rssAfterWarmUp < 8 * 1024, qPrintable(QString::number(rssAtEnd)));
    QCOMPARE(server.terminate(), 0);
}

// Someone without a link tries everything, fast: every request refused, no exchange, and the
// record stays a few lines a second.
void tst_WebSoak::refusedFlood()
{
    SimProcess sim;
    QVERIFY(sim.start());
    WebProcess server({QStringLiteral("-c"), sim.connectionString()});
    QVERIFY(server.start());
    const QByteArray wrong(43, 'A');
    const QByteArray attempts[] = {
        requestText("POST", "/api/press?device=0&key=dw", server.host()),
        requestText("POST", "/api/press?device=0&key=dw", server.host(), bearer(wrong)),
        requestText("POST", "/api/press?device=0&key=up", server.host(),
                    bearer(server.viewerToken())),
        requestText("GET", "/api/state", server.host(), bearer(server.operatorToken().left(42))),
        requestText("POST", "/api/press?device=0&key=dw", "evil.example",
                    bearer(server.operatorToken())),
        requestText("GET", "/api/events", server.host()),
    };
    int refused = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Refusals; ++i) {
        const int status = httpExchange(server.port(), attempts[i % 6]).status;
        if (status != 401 && status != 403)
            QFAIL(qPrintable(QStringLiteral("request %1 answered %2").arg(i).arg(status)));
        ++refused;
    }
    const qint64 elapsedMs = clock.elapsed();
    // One more after the last window has closed, which writes that window's count.
    QThread::msleep(1100);
    QCOMPARE(httpExchange(server.port(), attempts[0]).status, 401);
    QVERIFY(server.waitForLine(QStringLiteral(" refused 127.0.0.1 POST /api/press: no valid "
                                              "token (401)")));
    QThread::msleep(200);

    const QRegularExpression more(QStringLiteral(" refused (\\d+) more requests?,"));
    int written = 0;
    int counted = 0;
    QHash<QString, int> perSecond; // lines by their time's whole second
    for (const QString &line : server.lines()) {
        const auto match = more.match(line);
        if (match.hasMatch()) {
            counted += match.captured(1).toInt();
        } else if (line.contains(QLatin1String(" refused 127.0.0.1 "))) {
            ++written;
            ++perSecond[line.left(19)];
        }
    }
    int busiest = 0;
    for (const int n : qAsConst(perSecond))
        busiest = qMax(busiest, n);
    qInfo("%d requests refused in %lld ms; %d refusals written, %d counted, at most %d lines in "
          "a second",
          refused, elapsedMs, written, counted, busiest);
    QCOMPARE(written + counted, Refusals + 1);
    QVERIFY(written <= 5 * (elapsedMs / 1000 + 3));
    // Five per window of a second, and a second of the clock can hold parts of two windows.
    QVERIFY(busiest <= 10);
    QVERIFY(sim.takeLines().filter(QStringLiteral("request ")).isEmpty());
    QVERIFY(server.lines().filter(QStringLiteral(" press ")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_WebSoak)

#include "tst_websoak.moc"
