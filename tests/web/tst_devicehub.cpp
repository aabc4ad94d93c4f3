// DeviceHub against real peers: the simulator on free loopback ports, and pseudo-terminals for
// serial lines. Its threads end through the event loop (QThread::finished), so the tests spin it
// with QSignalSpy::wait and wait on the hub from threads of their own.
#include "devicehub.h"
#include "keyframe.h"
#include "ptypair.h"
#include "settings.h"
#include "simprocess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

// Drives a DeviceHub through key presses and checks which devices share a line, that a line
// carries one exchange at a time, and that state changes and stop() reach those who wait. Each
// test builds its own hub from connection strings, presses keys, then spins the event loop until
// exchangeEnded is recorded by a spy. The spy's three arguments are the operator's name, the
// device's index and a KeyResult, which needs the metatype declared here to be read back out of a
// QVariant. The pseudo-terminals and the link are shared by the tests and are set up once, before
// the first of them.
Q_DECLARE_METATYPE(KeyResult)

namespace {

// The one place a hub is made from its devices' connection strings.
std::unique_ptr<DeviceHub> makeHub(const QStringList &connections)
{
    // The order is kept, so the index given to press() is the position of the connection string in
    // the list.
    QVector<ConnectionSettings> read;
    for (const QString &text : connections)
        read << settings(text);
    return std::make_unique<DeviceHub>(read);
}

// Wide bounds: only a real fault crosses them.
constexpr int WaitMs = 10000;

// State and version come out of one snapshot() call, so the version belongs to exactly the state
// returned and can be handed to waitForChange(). An index past the end gives an empty object, in
// which no key is found.
QJsonObject deviceState(DeviceHub &hub, int device, quint64 *version = nullptr)
{
    quint64 seen = 0;
    const QJsonObject state = QJsonDocument::fromJson(hub.snapshot(&seen)).object();
    if (version)
        *version = seen;
    return state.value(QStringLiteral("devices")).toArray().at(device).toObject();
}

// A thread that waits on the hub for a change after seen.
class Waiter
{
public:
    // The hub is captured by reference and must outlive the waiter; the tests see to this by
    // declaring the waiter in an inner scope.
    Waiter(DeviceHub &hub, quint64 seen, int msecs)
        : mThread(QThread::create(
              [this, &hub, seen, msecs] { mChanged = hub.waitForChange(seen, msecs); }))
    {
        // Started here and not in the initialiser list, when both members are already constructed
        // and the thread may write mChanged.
        mThread->start();
    }
    // Joins without a limit of its own: when a check fails and the test returns early, this holds
    // until waitForChange() returns, so that the thread never writes to a destroyed object.
    ~Waiter() { mThread->wait(); }
    // False means that the thread is still waiting; it is not stopped. changed() tells something
    // only once this has returned true, since it reads false until then.
    bool finished(int msecs) { return mThread->wait(msecs); }
    bool changed() const { return mChanged; }

private:
    // Written by the waiting thread and read by the test's, hence atomic.
    std::atomic<bool> mChanged{false};
    std::unique_ptr<QThread> mThread;
};

} // namespace

// Qt Test runs initTestCase() first and then the other slots, taking the rows of each from the
// slot of the same name with _data. fill() and startSim() stand outside the slots section so that
// they are not run as tests.
class tst_DeviceHub : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lines_data();
    void lines();
    void oneLineTakesTurns_data();
    void oneLineTakesTurns();
    void linesSideBySide();
    void versionAndWaiters();
    void stopEndsAnExchange();

private:
    // Connections with %pty (a pseudo-terminal), %link (a symbolic link to it) and %other
    // (another pseudo-terminal) filled in.
    QStringList fill(QStringList connections) const;
    // Null when the simulator does not start; the caller has to check, as QVERIFY returns without
    // a value and so cannot be used in here.
    std::unique_ptr<SimProcess> startSim(const QStringList &args);

    PtyPair mPty;
    PtyPair mOtherPty;
    QTemporaryDir mDir;
    QString mLink;
};

void tst_DeviceHub::initTestCase()
{
    // Done before any spy is made, because a spy has to know the type of each argument it records.
    qRegisterMetaType<KeyResult>();
    QVERIFY(mPty.isValid());
    QVERIFY(mOtherPty.isValid());
    QVERIFY(mDir.isValid());
    mLink = mDir.filePath(QStringLiteral("ttyPanel"));
    // A failure in this slot makes Qt Test skip all the tests, so they may rely on both terminals
    // and the link.
    QVERIFY(QFile::link(QString::fromLocal8Bit(mPty.name()), mLink));
}

QStringList tst_DeviceHub::fill(QStringList connections) const
{
    // Works on the copy passed by value. A string without these placeholders comes back as it was;
    // %sim is not among them and has to be replaced before.
    for (QString &connection : connections) {
        connection.replace(QLatin1String("%pty"), QString::fromLocal8Bit(mPty.name()));
        connection.replace(QLatin1String("%link"), mLink);
        connection.replace(QLatin1String("%other"), QString::fromLocal8Bit(mOtherPty.name()));
    }
    return connections;
}

std::unique_ptr<SimProcess> tst_DeviceHub::startSim(const QStringList &args)
{
    auto sim = std::make_unique<SimProcess>(args);
    return sim->start() ? std::move(sim) : nullptr;
}

// No row opens a connection: lines() only compares how devices are grouped, so nothing needs to
// listen on these ports.
void tst_DeviceHub::lines_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("shared");
    QTest::newRow("one host and port, two addresses") << "dev=127.0.0.1:10001;adr=1;name=A"
                                                      << "dev=127.0.0.1:10001;adr=2;name=B" << true;
    QTest::newRow("one host and port, other settings")
        << "dev=127.0.0.1:10001;adr=1"
        << "dev=127.0.0.1:10001;adr=1;timeout=500;gap=5" << true;
    QTest::newRow("another port") << "dev=127.0.0.1:10001;adr=1"
                                  << "dev=127.0.0.1:10002;adr=1" << false;
    // As written: the hub does not look names up, so that a press never waits on a name server.
    QTest::newRow("the same machine by another name") << "dev=127.0.0.1:10001;adr=1"
                                                      << "dev=localhost:10001;adr=1" << false;
    QTest::newRow("one serial device file, two addresses") << "dev=%pty;adr=1"
                                                           << "dev=%pty;adr=2" << true;
    QTest::newRow("a symbolic link to the serial device file") << "dev=%pty;adr=1"
                                                               << "dev=%link;adr=2" << true;
    QTest::newRow("two serial device files") << "dev=%pty;adr=1"
                                             << "dev=%other;adr=1" << false;
    QTest::newRow("a serial file and a TCP port") << "dev=%pty;adr=1"
                                                  << "dev=127.0.0.1:10001;adr=1" << false;
}

void tst_DeviceHub::lines()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, shared);
    const QStringList connections = fill({first, second});
    // The grouping is checked twice, by the static function on the settings alone and then by the
    // line each device got in the hub, since the two must agree.
    QCOMPARE(DeviceHub::lineOf(settings(connections.at(0))) ==
                 DeviceHub::lineOf(settings(connections.at(1))),
             shared);
    const auto hub = makeHub(connections);
    QCOMPARE(hub->devices().size(), 2);
    QCOMPARE(hub->devices().at(0).line == hub->devices().at(1).line, shared);
    QCOMPARE(hub->devices().at(0).settings.dev(), settings(connections.at(0)).dev());
}

void tst_DeviceHub::oneLineTakesTurns_data()
{
    // In both rows the exchange lasts long enough for the presses that must be dropped to fall
    // within it: by the simulator's delay in the first, by the time-out in the second.
    QTest::addColumn<QStringList>("simArgs"); // empty: no simulator, a silent pseudo-terminal
    QTest::addColumn<QStringList>("connections");
    QTest::addColumn<int>("verdict");
    // The simulator answers address 127 only, so both devices are it, by two names.
    QTest::newRow("TCP: one host and port")
        << QStringList{QStringLiteral("--delay"), QStringLiteral("800")}
        << QStringList{QStringLiteral("%sim;name=A"), QStringLiteral("%sim;name=B")}
        << int(Verdict::Screen);
    // Nobody answers on the pseudo-terminal, so the exchange ends by its time-out of 800 ms and
    // the verdict is NoReply.
    QTest::newRow("serial: the device file and a link to it")
        << QStringList()
        << QStringList{QStringLiteral("dev=%pty;adr=1;timeout=800;name=A"),
                       QStringLiteral("dev=%link;adr=2;timeout=800;name=B")}
        << int(Verdict::NoReply);
}

void tst_DeviceHub::oneLineTakesTurns()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, connections);
    QFETCH(int, verdict);
    // Declared before the hub and so destroyed after it. It stays null in the serial row, which is
    // what the check of the request lines goes by.
    std::unique_ptr<SimProcess> sim;
    if (!simArgs.isEmpty()) {
        sim = startSim(simArgs);
        QVERIFY(sim);
        connections.replaceInStrings(QStringLiteral("%sim"), sim->connectionString());
    }
    const auto hub = makeHub(fill(connections));
    QCOMPARE(hub->devices().at(0).line, hub->devices().at(1).line);
    // Connected before the first press, so that the counts below cover every exchange of this hub.
    QSignalSpy ended(hub.get(), &DeviceHub::exchangeEnded);
    QVERIFY(ended.isValid());

    QString dropped;
    QCOMPARE(hub->press(0, Up, QStringLiteral("first operator"), &dropped),
             DeviceHub::Press::Started);
    QCOMPARE(hub->press(1, Up, QStringLiteral("second operator"), &dropped),
             DeviceHub::Press::Dropped);
    QCOMPARE(dropped, QStringLiteral("(key \">\" dropped): its line is busy with \"A\""));
    // The other device's status line is not touched by a press that never started there.
    QVERIFY(!deviceState(*hub, 1).value(QStringLiteral("busy")).toBool());
    // The same device again gives another reason than a press on its neighbour: it is itself
    // waiting, and this drop, unlike the neighbour's, is added to its status line.
    QCOMPARE(hub->press(0, Dw, QStringLiteral("first operator"), &dropped),
             DeviceHub::Press::Dropped);
    QCOMPARE(dropped, QStringLiteral("(key \"<\" dropped): waiting for the device"));
    const QJsonObject busy = deviceState(*hub, 0);
    QVERIFY(busy.value(QStringLiteral("busy")).toBool());
    QVERIFY2(busy.value(QStringLiteral("status"))
                 .toString()
                 .endsWith(QLatin1String("(key \"<\" dropped)")),
             qPrintable(busy.value(QStringLiteral("status")).toString()));

    // The event loop runs only in here. A count of 1 after three presses shows that the two
    // dropped ones started no exchange that ended.
    QVERIFY(ended.wait(WaitMs));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toString(), QStringLiteral("first operator"));
    QCOMPARE(ended.at(0).at(1).toInt(), 0);
    QCOMPARE(int(ended.at(0).at(2).value<KeyResult>().verdict), verdict);
    // Still Up: the Dw dropped meanwhile neither replaced the key under way nor was queued behind
    // it.
    QCOMPARE(ended.at(0).at(2).value<KeyResult>().command, int(Up));
    QVERIFY(!deviceState(*hub, 0).value(QStringLiteral("busy")).toBool());

    // The line is free again: the other device's turn.
    QCOMPARE(hub->press(1, UD, QStringLiteral("second operator"), &dropped),
             DeviceHub::Press::Started);
    QVERIFY(ended.wait(WaitMs));
    QCOMPARE(ended.count(), 2);
    QCOMPARE(ended.at(1).at(0).toString(), QStringLiteral("second operator"));
    QCOMPARE(ended.at(1).at(1).toInt(), 1);
    QCOMPARE(int(ended.at(1).at(2).value<KeyResult>().verdict), verdict);
    QCOMPARE(ended.at(1).at(2).value<KeyResult>().command, int(UD));
    // Four presses were made and two were dropped, so exactly two requests may have reached the
    // simulator.
    if (sim) {
        QCOMPARE(sim->takeLines().filter(QRegularExpression(QStringLiteral("^request "))).size(),
                 2);
    }
    // Device 1 has had one exchange, so its state shows that one alone: a screen and no failure in
    // the TCP row, a failure and no screen in the serial one.
    const QJsonObject state = deviceState(*hub, 1);
    QCOMPARE(state.contains(QStringLiteral("screen")), verdict == int(Verdict::Screen));
    QCOMPARE(state.value(QStringLiteral("failed")).toBool(), verdict != int(Verdict::Screen));
    QVERIFY2(state.value(QStringLiteral("status"))
                 .toString()
                 .startsWith(QLatin1String("ready; last key \"<>\": ")),
             qPrintable(state.value(QStringLiteral("status")).toString()));
}

void tst_DeviceHub::linesSideBySide()
{
    // Silent devices with a long time-out: each request reaches its simulator only if its line
    // does not wait for the other's exchange.
    const auto first = startSim({QStringLiteral("--silent")});
    const auto second = startSim({QStringLiteral("--silent")});
    QVERIFY(first && second);
    const auto hub =
        makeHub({first->connectionString() + QStringLiteral(";timeout=60000;name=A"),
                 second->connectionString() + QStringLiteral(";timeout=60000;name=B")});
    QVERIFY(hub->devices().at(0).line != hub->devices().at(1).line);
    QSignalSpy ended(hub.get(), &DeviceHub::exchangeEnded);
    QVERIFY(ended.isValid());
    QString dropped;
    QCOMPARE(hub->press(0, Up, QString(), &dropped), DeviceHub::Press::Started);
    QCOMPARE(hub->press(1, Dw, QString(), &dropped), DeviceHub::Press::Started);
    // Neither simulator answers, so a line that waited for the other would be held for 60 s; both
    // requests within 10 s each show that neither was.
    QVERIFY(first->waitForLines(QStringLiteral("request "), 1, WaitMs));
    QVERIFY(second->waitForLines(QStringLiteral("request "), 1, WaitMs));
    QVERIFY(deviceState(*hub, 0).value(QStringLiteral("busy")).toBool());
    QVERIFY(deviceState(*hub, 1).value(QStringLiteral("busy")).toBool());
    hub->stop();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, WaitMs);
    // Either exchange may end first, so the indexes are compared as a set; one device reported
    // twice would give a set of one and fail.
    QCOMPARE(QSet<int>({ended.at(0).at(1).toInt(), ended.at(1).at(1).toInt()}), QSet<int>({0, 1}));
}

void tst_DeviceHub::versionAndWaiters()
{
    const auto sim = startSim({});
    QVERIFY(sim);
    const auto hub = makeHub({sim->connectionString()});
    QSignalSpy ended(hub.get(), &DeviceHub::exchangeEnded);
    QVERIFY(ended.isValid());
    quint64 before = 0;
    QVERIFY(!deviceState(*hub, 0, &before).contains(QStringLiteral("screen")));
    // With no time to wait this is a plain question, whether anything changed after the version
    // given.
    QCOMPARE(hub->waitForChange(before, 0), false);

    // A waiter wakes on a press, and on the exchange's end.
    quint64 seen = before;
    {
        // The wait of 60 s is far longer than the 10 s allowed to finish, so a waiter that merely
        // timed out cannot pass for one that was woken.
        Waiter waiter(*hub, seen, 60000);
        QThread::msleep(100); // let it wait first; it wakes either way
        QString dropped;
        QCOMPARE(hub->press(0, Up, QString(), &dropped), DeviceHub::Press::Started);
        QVERIFY(waiter.finished(WaitMs));
        QVERIFY(waiter.changed());
    }
    // Moves seen on to the busy state, so that the next waiter is not woken by the press again but
    // only by what follows it.
    const QJsonObject busy = deviceState(*hub, 0, &seen);
    QVERIFY(seen != before);
    QVERIFY(busy.value(QStringLiteral("busy")).toBool());
    {
        // The wait has to be on another thread: this one must spin the event loop for the exchange
        // to end, and would block it by waiting on the hub itself.
        Waiter waiter(*hub, seen, 60000);
        QVERIFY(ended.wait(WaitMs));
        QVERIFY(waiter.finished(WaitMs));
        QVERIFY(waiter.changed());
    }
    // Kept aside because the next call overwrites seen.
    const quint64 busyVersion = seen;
    const QJsonObject done = deviceState(*hub, 0, &seen);
    QVERIFY(seen != busyVersion);
    QVERIFY(!done.value(QStringLiteral("busy")).toBool());
    QVERIFY(done.contains(QStringLiteral("screen")));
    // Nothing changed: the same version, and a waiter's time runs out.
    quint64 again = 0;
    // Taking a snapshot must not count as a change, or each reader would wake the others.
    hub->snapshot(&again);
    QCOMPARE(again, seen);
    QCOMPARE(hub->waitForChange(seen, 50), false);

    // stop() wakes a waiter for good, with nothing new to see.
    {
        Waiter waiter(*hub, seen, 60000);
        QThread::msleep(100);
        QVERIFY(!hub->stopped());
        hub->stop();
        QVERIFY(waiter.finished(WaitMs));
        QVERIFY(!waiter.changed());
    }
    QVERIFY(hub->stopped());
    QElapsedTimer clock;
    clock.start();
    // A wait begun after stop() must return at once as well; the clock tells this from a wait that
    // ran its 60 s, as both return false.
    QCOMPARE(hub->waitForChange(seen, 60000), false);
    QVERIFY(clock.elapsed() < WaitMs);
}

void tst_DeviceHub::stopEndsAnExchange()
{
    const auto sim = startSim({QStringLiteral("--silent")});
    QVERIFY(sim);
    const auto hub = makeHub({sim->connectionString() + QStringLiteral(";timeout=60000")});
    QSignalSpy ended(hub.get(), &DeviceHub::exchangeEnded);
    QVERIFY(ended.isValid());
    QString dropped;
    QCOMPARE(hub->press(0, UD, QStringLiteral("operator"), &dropped), DeviceHub::Press::Started);
    // Makes sure that stop() meets an exchange under way, with the request already sent and no
    // answer to come.
    QVERIFY(sim->waitForLines(QStringLiteral("request "), 1, WaitMs));

    // Within a poll of the link, 100 ms; the bound is far wider, and half the minute of time-out.
    QElapsedTimer clock;
    clock.start();
    hub->stop();
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    // Only stop() itself is timed above; the signal comes through the event loop, which this line
    // spins.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, WaitMs);
    QCOMPARE(ended.at(0).at(0).toString(), QStringLiteral("operator"));
    QCOMPARE(ended.at(0).at(1).toInt(), 0);
    const KeyResult result = ended.at(0).at(2).value<KeyResult>();
    // Interrupted and not NoReply: the exchange was cut short by stop() and did not run into its
    // time-out.
    QCOMPARE(int(result.verdict), int(Verdict::Interrupted));
    QCOMPARE(result.command, int(UD));

    // The exchange has ended by now, so the line is not busy and the press is refused for the stop
    // alone.
    QCOMPARE(hub->press(0, Up, QStringLiteral("operator"), &dropped), DeviceHub::Press::Dropped);
    QCOMPARE(dropped, QStringLiteral("(key \">\" dropped): the server is stopping"));
}

// Makes a QCoreApplication, which gives the tests their event loop without needing a display.
QTEST_GUILESS_MAIN(tst_DeviceHub)
#include "tst_devicehub.moc"
