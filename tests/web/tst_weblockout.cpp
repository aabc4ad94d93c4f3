// Clients without a token try to lock the operator out of tarn57k-web for a few seconds each:
// page loads read slowly, connections that open and drop from many addresses (over HTTP and
// TLS), and push channels whose viewers have gone. The operator, pressing meanwhile, must have
// every press taken; a new viewer must find the places of those gone.
#include "lockoutattacks.h"
#include "webtestkit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Long enough for the attack to take every place before the first press.
constexpr int WarmUpMs = 1500;
constexpr int PressingMs = 6000;

} // namespace

class tst_WebLockout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void slowReaders();
    void churn_data();
    void churn();
    void closedChannels();

private:
    QTemporaryDir mDir;
    std::unique_ptr<SimProcess> mSim;
};

void tst_WebLockout::initTestCase()
{
    QVERIFY(mDir.isValid());
    QVERIFY(makeCertificate(mDir.path(), QStringLiteral("server")));
    mSim = std::make_unique<SimProcess>();
    QVERIFY(mSim->start());
}

// 96 connections from 6 addresses, each asking for the script 300 times and reading 64 KB every
// 2 s through a receive buffer of 1 KB: before, they held every place and no press got in.
void tst_WebLockout::slowReaders()
{
    WebProcess server({QStringLiteral("-c"), mSim->connectionString()});
    QVERIFY(server.start());
    lockout::SlowReaders attack(server.port(), server.host(), 6, 16);
    attack.start();
    QThread::msleep(WarmUpMs);
    const lockout::Presses presses = lockout::pressDuring(server, false, PressingMs);
    attack.stop();
    qInfo("slow readers (%d connections opened): %s", attack.opened(),
          qPrintable(presses.summary()));
    QVERIFY(attack.opened() >= 96);
    QVERIFY(presses.sent >= lockout::MinPresses);
    QVERIFY2(presses.answered == presses.sent, qPrintable(presses.summary()));
    QVERIFY(server.waitForLines(QStringLiteral(" press "), 1, 10000));
    QCOMPARE(server.terminate(), 0);
}

void tst_WebLockout::churn_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("holdMs"); // each connection held for half of it to all of it
    QTest::newRow("HTTP, 7 addresses") << false << 7 << 150;
    QTest::newRow("HTTP, 200 addresses") << false << 200 << 150;
    QTest::newRow("TLS, 7 addresses") << true << 7 << 150;
    QTest::newRow("TLS, 200 addresses") << true << 200 << 150;
}

// Connections that open, say nothing and drop a moment later: before, over TLS the operator's
// own connection was closed for a newcomer during its handshake.
void tst_WebLockout::churn()
{
    QFETCH(bool, tls);
    QFETCH(int, addresses);
    QFETCH(int, holdMs);
    QStringList args{QStringLiteral("-c"), mSim->connectionString()};
    if (tls)
        args << QStringLiteral("--tls-cert") << mDir.filePath(QStringLiteral("server.pem"))
             << QStringLiteral("--tls-key") << mDir.filePath(QStringLiteral("server.key"));
    WebProcess server(args);
    QVERIFY(server.start());
    lockout::Churn attack(server.port(), addresses, 16, 256, holdMs);
    attack.start();
    QThread::msleep(WarmUpMs);
    const lockout::Presses presses = lockout::pressDuring(server, tls, PressingMs);
    attack.stop();
    qInfo("churn from %d addresses over %s (%d connections opened): %s", addresses,
          tls ? "TLS" : "HTTP", attack.opened(), qPrintable(presses.summary()));
    QVERIFY(attack.opened() >= 200);
    QVERIFY(presses.sent >= lockout::MinPresses);
    QVERIFY2(presses.answered == presses.sent, qPrintable(presses.summary()));
    // Nothing here makes an answer slow by design: one after a second waited in the backlog.
    QVERIFY2(presses.late == 0, qPrintable(presses.summary()));
    QCOMPARE(server.terminate(), 0);
}

// Both viewers' places, with --max-viewers 2, are free soon after they hang up, with nothing
// changing on the device: before, only a failed heartbeat, 10 to 20 s later, let them go.
void tst_WebLockout::closedChannels()
{
    WebProcess server({QStringLiteral("-c"), mSim->connectionString(),
                       QStringLiteral("--max-viewers"), QStringLiteral("2")});
    QVERIFY(server.start());
    {
        EventViewer first;
        EventViewer second;
        QCOMPARE(first.open(server.port(), server.host(), server.viewerToken()), 200);
        QCOMPARE(second.open(server.port(), server.host(), server.viewerToken()), 200);
        QVERIFY(first.waitForStates(1));
        QVERIFY(second.waitForStates(1));
        EventViewer third;
        QCOMPARE(third.open(server.port(), server.host(), server.viewerToken()), 503);
    }
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    int tries = 0;
    while (clock.elapsed() < 4000) {
        EventViewer next;
        status = next.open(server.port(), server.host(), server.viewerToken());
        ++tries;
        if (status == 200)
            break;
        QThread::msleep(100);
    }
    qInfo("a new viewer got %d after %lld ms and %d tries", status, clock.elapsed(), tries);
    QCOMPARE(status, 200);
    QCOMPARE(server.terminate(), 0);
}

QTEST_GUILESS_MAIN(tst_WebLockout)

#include "tst_weblockout.moc"
