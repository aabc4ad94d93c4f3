// The terminal panel's worker: one exchange per start, the reply and the link's outcome handed
// back after finished(), presses refused while it runs, and a stop that does not wait out the
// device's time-out.
#include "frames.h"
#include "keythread.h"
#include "loopback.h"
#include "settings.h"
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

namespace {

// finished() as the owner sees it: queued to the test's thread, as the terminal panel gets it. A
// QSignalSpy would record it on the worker's thread, in a race with the test reading it.
class EndWatch : public QObject
{
public:
    explicit EndWatch(KeyThread &thread)
    {
        // The context object lives on the test's thread while finished() is emitted on the
        // worker's, so Qt queues the call and one thread alone touches mEnds. The tests declare
        // the watch after the KeyThread, so it is destroyed first.
        connect(&thread, &QThread::finished, this, [this] { ++mEnds; });
    }
    // ends is a running total since construction, not a number of further ends: a second exchange
    // is awaited with wait(2). A total already reached returns at once.
    bool wait(int ends, int msecs = 15000)
    {
        QDeadlineTimer deadline(msecs);
        // qWait() runs the event loop that delivers the queued finished(); a plain sleep would
        // leave mEnds unchanged until the deadline.
        while (mEnds < ends && !deadline.hasExpired())
            QTest::qWait(5);
        return mEnds >= ends;
    }

private:
    int mEnds = 0;
};

} // namespace

class TestKeyThread : public QObject
{
    Q_OBJECT

private slots:
    void exchange_data();
    void exchange();
    void startWhileRunningIsRefused();
    void stopDoesNotWaitOutTheTimeout();
    void judge_data();
    void judge();
};

void TestKeyThread::exchange_data()
{
    QTest::addColumn<QStringList>("simArgs"); // empty: nothing listens
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("outcome");
    // exchange() fills %1 with the address for the closed port, and with the reply's length for
    // the simulator's rows.
    QTest::addColumn<QString>("text");

    const QByteArray reply = screenReply("\x01Menu");
    QTest::newRow("accepted reply")
        << QStringList{"--reply-hex", QString::fromLatin1(reply.toHex())} << true
        << int(LinkOutcome::Reply) << QStringLiteral("reply of %1 bytes");
    QTest::newRow("damaged reply: its bytes all the same")
        << QStringList{"--bad-crc"} << false << int(LinkOutcome::Reply)
        << QStringLiteral("reply of %1 bytes");
    QTest::newRow("damaged reply in pieces 150 ms apart")
        << QStringList{"--bad-crc", "--chunk", "30", "--chunk-pause", "150"} << false
        << int(LinkOutcome::Reply) << QStringLiteral("reply of %1 bytes");
    QTest::newRow("refused") << QStringList() << false << int(LinkOutcome::Refused)
                             << QStringLiteral("connection to %1 refused");
}

void TestKeyThread::exchange()
{
    QFETCH(QStringList, simArgs);
    QFETCH(bool, accepted);
    QFETCH(int, outcome);
    QFETCH(QString, text);

    SimProcess sim(simArgs);
    QString connection;
    if (simArgs.isEmpty()) {
        const quint16 port = closedPort();
        QVERIFY(port);
        connection = QStringLiteral("dev=127.0.0.1:%1;adr=127").arg(port);
        // Filled here, so the later check for %1 finds nothing left to replace with a byte count.
        text = text.arg(QStringLiteral("127.0.0.1:%1").arg(port));
    } else {
        QVERIFY(sim.start());
        connection = sim.connectionString();
    }

    KeyThread thread;
    EndWatch finished(thread);
    QVERIFY(thread.startKey(Up, settings(connection)));
    QVERIFY(finished.wait(1));
    QVERIFY(!thread.isRunning());

    const KeyResult result = thread.result();
    QCOMPARE(result.command, int(Up));
    QCOMPARE(result.accepted(), accepted);
    QCOMPARE(int(result.outcome), outcome);
    // The length is known only now: a 37-byte reply would make this "reply of 37 bytes".
    if (text.contains(QLatin1String("%1")))
        text = text.arg(result.reply.size());
    QCOMPARE(result.outcomeText, text);
    QVERIFY(result.elapsedMs >= 0 && result.elapsedMs < 10000);
    if (!simArgs.isEmpty()) {
        // An empty reply would satisfy the sum below with no chunks at all, so the simulator's
        // rows must bring bytes.
        QVERIFY(result.reply.size() > 5);
        // The whole list is compared, so a repeated request fails as surely as a wrong one.
        QCOMPARE(sim.takeLines().filter("request "),
                 QStringList{"request " + hexBytes(keyRequest(127, Up))});
    }
    if (accepted)
        QCOMPARE(result.reply, screenReply("\x01Menu"));
    // The request as sent, and the reply's pieces adding up to it in the order they came.
    QCOMPARE(result.request, keyRequest(127, Up));
    int total = 0;
    qint64 last = 0;
    for (const LinkResult::Chunk &chunk : result.chunks) {
        // Equal times pass, since two pieces can arrive within one millisecond; an empty piece
        // does not.
        QVERIFY(chunk.size > 0 && chunk.ms >= last);
        total += chunk.size;
        last = chunk.ms;
    }
    QCOMPARE(total, result.reply.size());
}

void TestKeyThread::startWhileRunningIsRefused()
{
    SimProcess sim({"--delay", "500"});
    QVERIFY(sim.start());
    KeyThread thread;
    EndWatch finished(thread);

    QVERIFY(thread.startKey(Dw, settings(sim.connectionString())));
    // A different key from the running one, so that a refused start which still overwrote the
    // command would show in the result as UD instead of Dw.
    QVERIFY(!thread.startKey(UD, settings(sim.connectionString())));
    QVERIFY(finished.wait(1));
    QCOMPARE(thread.result().command, int(Dw));
    QVERIFY(thread.result().accepted());

    // Free again once it has ended.
    QVERIFY(thread.startKey(UD, settings(sim.connectionString())));
    QVERIFY(finished.wait(2));
    QCOMPARE(thread.result().command, int(UD));
    // Three starts, one of them refused: two request lines are due. A third would mean the refused
    // key reached the device.
    QVERIFY(sim.waitForLines("request ", 2));
    QCOMPARE(sim.takeLines().filter("request ").size(), 2);
}

void TestKeyThread::stopDoesNotWaitOutTheTimeout()
{
    SimProcess sim({"--silent"});
    QVERIFY(sim.start());
    KeyThread thread;
    QVERIFY(thread.startKey(UD, settings(sim.connectionString() + ";timeout=60000")));
    // Interrupt only once the request has arrived, so the stop falls in the wait for a reply and
    // not in the connecting.
    QVERIFY(sim.waitForLines("request ", 1));

    QElapsedTimer clock;
    clock.start();
    thread.requestInterruption();
    QVERIFY(thread.wait(10000));
    // The device's time-out is a minute; the link looks at the request every 100 ms poll.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    // wait() has already seen the worker end, so the result is read without running the event loop
    // to deliver finished().
    QCOMPARE(int(thread.result().outcome), int(LinkOutcome::Interrupted));
}

// The rows fix an order of precedence: an accepted reply is a Screen whatever the outcome;
// otherwise bytes received make it Damaged; only with length 0 does the outcome choose. So
// Interrupted gives Screen when accepted, Damaged with 20 bad bytes and Interrupted with none.
void TestKeyThread::judge_data()
{
    using O = LinkOutcome;
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("verdict");

    QTest::newRow("a screen, however the link ended after it")
        << true << 20 << int(O::Closed) << int(Verdict::Screen);
    QTest::newRow("a screen though interrupted after it")
        << true << 20 << int(O::Interrupted) << int(Verdict::Screen);
    QTest::newRow("bytes whose CRC fails") << false << 37 << int(O::Reply) << int(Verdict::Damaged);
    QTest::newRow("cut off by the device")
        << false << 20 << int(O::Closed) << int(Verdict::Damaged);
    QTest::newRow("cut off by an interruption")
        << false << 20 << int(O::Interrupted) << int(Verdict::Damaged);
    QTest::newRow("a full buffer whose CRC fails")
        << false << 16383 << int(O::BufferFull) << int(Verdict::Damaged);
    QTest::newRow("silence") << false << 0 << int(O::NoReply) << int(Verdict::NoReply);
    QTest::newRow("closed before the first byte")
        << false << 0 << int(O::Closed) << int(Verdict::NoReply);
    for (const O outcome : {O::OpenFailed, O::SettingRefused, O::HostNotFound, O::LookupFailed,
                            O::LookupTimedOut, O::Refused, O::ConnectFailed, O::ConnectTimedOut})
        QTest::addRow("unreachable: outcome %d", int(outcome))
            << false << 0 << int(outcome) << int(Verdict::Unreachable);
    QTest::newRow("interrupted before anything came")
        << false << 0 << int(O::Interrupted) << int(Verdict::Interrupted);
}

void TestKeyThread::judge()
{
    QFETCH(bool, accepted);
    QFETCH(int, length);
    QFETCH(int, outcome);
    QFETCH(int, verdict);
    // The leading :: picks the free function; inside this class the bare name would find the slot,
    // which takes no arguments. The enums travel as int because the columns are int.
    QCOMPARE(int(::judge(accepted, length, LinkOutcome(outcome))), verdict);
}

QTEST_GUILESS_MAIN(TestKeyThread)

#include "tst_keythread.moc"
