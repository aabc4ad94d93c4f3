// tarn57k-web over time: viewers coming and going while presses run, a flood of requests
// without a valid token, and clients without a token trying to lock the operator out. The server
// is the real program; its descriptors and memory are read from /proc.
#include "lockoutattacks.h"
#include "webtestkit.h"

#include <QTemporaryDir>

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
// Each lockout attack's length: TARN57K_LOCKOUT_SOAK_S seconds (scripts/test runs 30), 5 unless
// told.
int lockoutSoakMs()
{
    const int seconds = qEnvironmentVariableIntValue("TARN57K_LOCKOUT_SOAK_S");
    return (seconds > 0 ? qMin(seconds, 600) : 5) * 1000;
}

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
    void lockouts_data();
    void lockouts();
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

void tst_WebSoak::lockouts_data()
{
    QTest::addColumn<QString>("attack");
    QTest::addColumn<bool>("tls");
    QTest::newRow("slow readers, 6 addresses") << QStringLiteral("slow") << false;
    QTest::newRow("churn from 200 addresses, HTTP") << QStringLiteral("churn") << false;
    QTest::newRow("churn from 200 addresses, TLS") << QStringLiteral("churn") << true;
    QTest::newRow("viewers hanging up, --max-viewers 2") << QStringLiteral("hang-up") << false;
}

// Each attack for the soak's length while the operator presses every 250 ms: at least 99 % of the
// presses taken. Viewers hanging up: two viewers open and hang up over and over, and each pair
// finds both places free within 2 s of the last pair's hang-up.
void tst_WebSoak::lockouts()
{
    QFETCH(QString, attack);
    QFETCH(bool, tls);
    const int soakMs = lockoutSoakMs();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimProcess sim;
    QVERIFY(sim.start());
    QStringList args{QStringLiteral("-c"), sim.connectionString()};
    if (tls) {
        QVERIFY(makeCertificate(dir.path(), QStringLiteral("server")));
        args << QStringLiteral("--tls-cert") << dir.filePath(QStringLiteral("server.pem"))
             << QStringLiteral("--tls-key") << dir.filePath(QStringLiteral("server.key"));
    }
    if (attack == QLatin1String("hang-up"))
        args << QStringLiteral("--max-viewers") << QStringLiteral("2");
    WebProcess server(args);
    QVERIFY(server.start());

    if (attack == QLatin1String("hang-up")) {
        int rounds = 0;
        qint64 slowestMs = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < soakMs) {
            QElapsedTimer round;
            round.start();
            // A viewer as a page opens it, again after a refusal until the round's time is up.
            const auto join = [&] {
                auto viewer = std::make_unique<EventViewer>();
                while (viewer->open(server.port(), server.host(), server.viewerToken()) != 200 &&
                       round.elapsed() < 2000) {
                    viewer = std::make_unique<EventViewer>();
                    QThread::msleep(50);
                }
                return viewer;
            };
            const std::unique_ptr<EventViewer> first = join();
            const std::unique_ptr<EventViewer> second = join();
            QVERIFY2(round.elapsed() < 2000, "the places of the viewers gone were still taken");
            slowestMs = qMax(slowestMs, round.elapsed());
            QVERIFY(first->waitForStates(1));
            QVERIFY(second->waitForStates(1));
            ++rounds;
            server.lines();
        }
        qInfo("viewers hanging up for %d s: %d pairs got in, the slowest in %lld ms", soakMs / 1000,
              rounds, slowestMs);
        QVERIFY(rounds >= soakMs / 2000);
        return;
    }

    std::unique_ptr<lockout::Attack> attacker;
    if (attack == QLatin1String("slow"))
        attacker = std::make_unique<lockout::SlowReaders>(server.port(), server.host(), 6, 16);
    else
        attacker = std::make_unique<lockout::Churn>(server.port(), 200);
    attacker->start();
    QThread::msleep(1500);
    const lockout::Presses presses = lockout::pressDuring(server, tls, soakMs);
    attacker->stop();
    qInfo("%s for %d s (%d connections opened): %s", QTest::currentDataTag(), soakMs / 1000,
          attacker->opened(), qPrintable(presses.summary()));
    QVERIFY(presses.sent >= soakMs / 500);
    QVERIFY2(presses.share() >= 99.0, qPrintable(presses.summary()));
    QCOMPARE(server.terminate(), 0);
}

QTEST_GUILESS_MAIN(tst_WebSoak)

#include "tst_websoak.moc"
