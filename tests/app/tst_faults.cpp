#include "loopback.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "ptypair.h"
#include "simprocess.h"
#include "testsystem.h"
#include "workerwait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

namespace {

// The real window with its real worker, driven as a user would, and watched from outside: the
// pages the worker emitted, what the view shows, and how long the GUI thread went without
// running its event loop.
class Panel
{
public:
    Panel() : mPages(&mWindow.mThread, &MyThread::response)
    {
        QObject::connect(&mTick, &QTimer::timeout,
                         [this] { mLongestStall = qMax(mLongestStall, mSinceTick.restart()); });
        mTick.start(10);
        mSinceTick.start();
    }

    bool spyValid() const { return mPages.isValid(); }

    void setConnection(const QString &connection) { mWindow.ui->lineEditConn->setText(connection); }

    void press(const char *button = "pushButtonUD")
    {
        QTest::mouseClick(mWindow.findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
    }

    // Until the worker's run has returned and the page it posted, if any, is in the view.
    bool waitIdle(int msecs = 20000)
    {
        const bool idle = waitForExchange(mWindow.mThread, msecs);
        QCoreApplication::processEvents();
        return idle;
    }

    // Pages emitted since the last call.
    QStringList takePages()
    {
        QStringList pages;
        for (const QList<QVariant> &arguments : qAsConst(mPages))
            pages << arguments.at(0).toString();
        mPages.clear();
        return pages;
    }

    // The view's document as it would be after setHtml(page), for comparing with toHtml().
    QString rendered(const QString &page) const
    {
        QTextDocument document;
        document.setDefaultFont(view()->document()->defaultFont());
        document.setHtml(page);
        return document.toHtml();
    }

    qint64 takeLongestStall()
    {
        QCoreApplication::processEvents();
        const qint64 longest = qMax(mLongestStall, mSinceTick.elapsed());
        mLongestStall = 0;
        mSinceTick.restart();
        return longest;
    }

    QTextBrowser *view() const { return mWindow.ui->textBrowser; }
    MainWindow &window() { return mWindow; }

private:
    MainWindow mWindow;
    QSignalSpy mPages;
    QTimer mTick;
    QElapsedTimer mSinceTick;
    qint64 mLongestStall = 0;
};

int requestCount(SimProcess &sim)
{
    return sim.takeLines().filter(QRegularExpression(QStringLiteral("^request "))).size();
}

// A loopback port that refuses connections: free a moment ago, nothing listens there now.
QString refusedConnection()
{
    const quint16 port = closedPort();
    return port ? QStringLiteral("dev=127.0.0.1:%1;adr=127").arg(port) : QString();
}

// A GUI thread that waited for the device itself would stall for the 6.1 s of a silent device;
// laying out even the largest page takes well under a second.
constexpr int StallBoundMs = 5000;

} // namespace

class tst_Faults : public QObject
{
    Q_OBJECT

private slots:
    void replyFault_data();
    void replyFault();
    void serialDeviceVanishes_data();
    void serialDeviceVanishes();
    void burstDuringExchangeIsDropped();
};

void tst_Faults::replyFault_data()
{
    QTest::addColumn<QStringList>("simArgs"); // empty: a refused connection
    QTest::addColumn<bool>("pageShown");

    QTest::newRow("silent device") << QStringList{"--silent"} << false;
    QTest::newRow("corrupted CRC") << QStringList{"--bad-crc"} << false;
    QTest::newRow("connection closed mid-reply") << QStringList{"--cut", "10"} << false;
    QTest::newRow("connection closed right after a whole reply")
        << QStringList{"--cut", "100000"} << true;
    QTest::newRow("pause longer than a poll inside a reply")
        << QStringList{"--chunk", "8", "--chunk-pause", "300"} << false;
    QTest::newRow("pieces closer than a poll")
        << QStringList{"--chunk", "8", "--chunk-pause", "30"} << true;
    QTest::newRow("reply longer than the link takes")
        << QStringList{"--oversize", "20000"} << false;
    QTest::newRow("reply trickling byte by byte") << QStringList{"--trickle", "20"} << true;
    QTest::newRow("reply starting late, within the time-out")
        << QStringList{"--delay", "3000"} << true;
    QTest::newRow("largest reply, all attribute codes") << QStringList{"--codes", "16378"} << true;
    QTest::newRow("connection refused") << QStringList() << false;
}

void tst_Faults::replyFault()
{
    QFETCH(QStringList, simArgs);
    QFETCH(bool, pageShown);

    SimProcess healthy;
    QVERIFY(healthy.start());
    Panel panel;
    QVERIFY(panel.spyValid());
    panel.setConnection(healthy.connectionString());
    panel.press();
    QVERIFY(panel.waitIdle());
    QCOMPARE(panel.takePages().size(), 1);
    const QString shownHtml = panel.view()->toHtml();
    const QString shownText = panel.view()->toPlainText();
    QVERIFY(!shownText.trimmed().isEmpty());

    SimProcess faulty(simArgs);
    if (simArgs.isEmpty()) {
        const QString refused = refusedConnection();
        QVERIFY(!refused.isEmpty());
        panel.setConnection(refused);
    } else {
        QVERIFY(faulty.start());
        panel.setConnection(faulty.connectionString());
    }
    panel.takeLongestStall();
    panel.press();
    QVERIFY(panel.window().mThread.isRunning());
    QVERIFY2(panel.waitIdle(), "the exchange never ended");
    const qint64 stall = panel.takeLongestStall();
    QVERIFY2(stall < StallBoundMs,
             qPrintable(QStringLiteral("GUI thread stalled %1 ms").arg(stall)));
    if (!simArgs.isEmpty())
        QCOMPARE(requestCount(faulty), 1);

    const QStringList pages = panel.takePages();
    if (pageShown) {
        QCOMPARE(pages.size(), 1);
        QCOMPARE(panel.view()->toHtml(), panel.rendered(pages.at(0)));
    } else {
        QCOMPARE(pages.size(), 0);
        QCOMPARE(panel.view()->toHtml(), shownHtml);
        QCOMPARE(panel.view()->toPlainText(), shownText);
    }
    // The status bar says what became of the press; after a failure, with the age of the
    // screen still in view.
    QCoreApplication::processEvents();
    const QString status = panel.window().statusBar()->currentMessage();
    const QRegularExpression said(QRegularExpression::anchoredPattern(
        pageShown ? QStringLiteral("ready; last key \"<>\": \\d+ bytes in \\d+ ms")
                  : QStringLiteral(".+; screen \\d+ s old")));
    QVERIFY2(said.match(status).hasMatch(), qPrintable(status));

    // The tool carries nothing of the fault into the next exchange.
    panel.setConnection(healthy.connectionString());
    requestCount(healthy);
    panel.press();
    QVERIFY(panel.waitIdle());
    QCOMPARE(requestCount(healthy), 1);
    const QStringList next = panel.takePages();
    QCOMPARE(next.size(), 1);
    QCOMPARE(panel.view()->toHtml(), panel.rendered(next.at(0)));
    QVERIFY(!panel.view()->toPlainText().trimmed().isEmpty());
}

void tst_Faults::serialDeviceVanishes_data()
{
    QTest::addColumn<bool>("duringExchange");

    QTest::newRow("between presses") << false;
    QTest::newRow("while a reply is awaited") << true;
}

// A USB serial adapter pulled out: the simulator's pseudo-terminal goes away with it.
void tst_Faults::serialDeviceVanishes()
{
    SKIP_WITHOUT_PSEUDO_TERMINALS();
    QFETCH(bool, duringExchange);

    Panel panel;
    QVERIFY(panel.spyValid());
    {
        SimProcess first({"--pty"});
        QVERIFY(first.start());
        panel.setConnection(first.connectionString());
        panel.press();
        QVERIFY(panel.waitIdle());
        QCOMPARE(panel.takePages().size(), 1);
    }
    const QString shownHtml = panel.view()->toHtml();

    SimProcess doomed({"--pty", "--delay", "2000"});
    QVERIFY(doomed.start());
    panel.setConnection(doomed.connectionString());
    // The pseudo-terminal's name goes with the simulator that holds its other side, and is not
    // given to another test's terminal meanwhile, which a press would write to and read from.
    const PtyNameHold held(doomed.device());
    QVERIFY(held.isValid());
    if (duringExchange) {
        panel.press();
        QVERIFY(doomed.waitForLines(QStringLiteral("request "), 1));
        doomed.stop();
    } else {
        doomed.stop();
        panel.press();
    }
    QCOMPARE(doomed.process().state(), QProcess::NotRunning);
    QVERIFY2(panel.waitIdle(), "the exchange never ended");
    QCOMPARE(panel.takePages().size(), 0);
    QCOMPARE(panel.view()->toHtml(), shownHtml);

    SimProcess replacement({"--pty"});
    QVERIFY(replacement.start());
    panel.setConnection(replacement.connectionString());
    panel.press();
    QVERIFY(panel.waitIdle());
    QCOMPARE(requestCount(replacement), 1);
    const QStringList pages = panel.takePages();
    QCOMPARE(pages.size(), 1);
    QCOMPARE(panel.view()->toHtml(), panel.rendered(pages.at(0)));
}

void tst_Faults::burstDuringExchangeIsDropped()
{
    SimProcess sim({"--delay", "3000"});
    QVERIFY(sim.start());
    Panel panel;
    QVERIFY(panel.spyValid());
    panel.setConnection(sim.connectionString());

    panel.press();
    const char *const buttons[] = {"pushButtonDw", "pushButtonUp", "pushButtonUD"};
    for (int i = 0; i < 1000; ++i)
        panel.press(buttons[i % 3]);
    // Otherwise the burst outlasted the exchange and proves nothing.
    QVERIFY(panel.window().mThread.isRunning());

    QVERIFY(panel.waitIdle());
    QTest::qWait(300); // room for a remembered press to start
    QVERIFY(!panel.window().mThread.isRunning());
    QCOMPARE(sim.takeLines().filter(QStringLiteral("request ")),
             QStringList{QStringLiteral("request 7F 42 00 70 B8")});
    const QStringList pages = panel.takePages();
    QCOMPARE(pages.size(), 1);
    QCOMPARE(panel.view()->toHtml(), panel.rendered(pages.at(0)));
}

QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
