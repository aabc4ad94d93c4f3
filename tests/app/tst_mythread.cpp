/*
 * Runs MyThread without a window and checks the bytes it sends, the pages it emits and the text it
 * prints to standard output. A test sets mConnStr, calls startCommand, waits for the worker to
 * finish and only then reads the spy and the captured output. The other end is a simulator
 * process, a pseudo-terminal, a LoopbackDevice in the test's own thread, or a port where nothing
 * listens. Output is captured around each exchange because the worker writes there itself.
 */
#include "frames.h"
#include "handover.h"
#include "loopback.h"
#include "mythread.h"
#include "ptypair.h"
#include "simprocess.h"
#include "stdoutcapture.h"
#include "testsystem.h"
#include "workerwait.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// A page is this head, the translated reply body and PageTail, so an empty body gives exactly the
// two joined.
const QString PageHead = QStringLiteral("<html><head/><body><p align=center>");
const QString PageTail = QStringLiteral("</p></body></html>");

// A device on a loopback port that answers every five-byte request with the same reply and
// keeps what it received per connection.
class LoopbackDevice : public QTcpServer
{
public:
    // The device lives in the test's thread, so it accepts and answers only while that thread
    // processes events.
    explicit LoopbackDevice(QByteArray reply) : mReply(std::move(reply))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                mRequests.append(QByteArray());
                // The lambda keeps the index, not a reference to the entry, because later
                // connections make the list grow.
                const int index = mRequests.size() - 1;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] {
                    // TCP may deliver a request in pieces, so the bytes are gathered until the
                    // fifth has come and the reply is sent then.
                    mRequests[index] += socket->readAll();
                    if (mRequests[index].size() == KeyRequestSize)
                        socket->write(mReply);
                });
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++mClosed; });
            }
        });
    }

    QByteArray mReply;
    QList<QByteArray> mRequests; // one entry per connection
    // Counts closed connections, so a test can see that the worker lets go of each one.
    int mClosed = 0;
};

} // namespace

class tst_MyThread : public QObject
{
    Q_OBJECT

private slots:
    void exchange_data();
    void exchange();
    void connectionStringReachesLinkAsUtf8_data();
    void connectionStringReachesLinkAsUtf8();
    void eachPressOpensItsOwnConnection();
    void pressWhileRunningIsDropped();
    void stopRequestDoesNotOutliveItsExchange();
};

// Each row gives the text expected on standard output and the number of pages. The line with ir
// and mCRC16 belongs to <> exchanges that fail; < and > print only "run", and so does a <> that
// succeeds.
void tst_MyThread::exchange_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("page"); // when the page's text is known

    // The same five bytes as emptyBody but with the last two exchanged, so the only thing wrong
    // with this reply is the order of its CRC bytes.
    const QStringList swappedCrc = {"--reply-hex", "6162635749"};
    const QStringList emptyBody = {"--reply-hex", "6162634957"};

    // 47216 is 0xB870, the CRC at the end of the <> request, where it travels low byte first as 70
    // B8. With no reply, ir is 0.
    QTest::newRow("<> with nothing listening shows the request's CRC")
        << false << QStringList() << int(UD) << QByteArray("run\nir=0, mCRC16=47216\n") << 0
        << QString();
    QTest::newRow("< with nothing listening prints no diagnostic")
        << false << QStringList() << int(Dw) << QByteArray("run\n") << 0 << QString();
    QTest::newRow("> with nothing listening prints no diagnostic")
        << false << QStringList() << int(Up) << QByteArray("run\n") << 0 << QString();
    // Here ir is 5, the number of bytes in the reply.
    QTest::newRow("<> with swapped CRC bytes shows the reply's CRC")
        << true << swappedCrc << int(UD) << QByteArray("run\nir=5, mCRC16=43145\n") << 0
        << QString();
    QTest::newRow("> with swapped CRC bytes prints no diagnostic")
        << true << swappedCrc << int(Up) << QByteArray("run\n") << 0 << QString();
    QTest::newRow("empty body still makes a page")
        << true << emptyBody << int(UD) << QByteArray("run\n") << 1 << PageHead + PageTail;
    QTest::newRow("menu screen gives one page")
        << true << QStringList() << int(Up) << QByteArray("run\n") << 1 << QString();
}

void tst_MyThread::exchange()
{
    QFETCH(bool, listening);
    QFETCH(QStringList, simArgs);
    QFETCH(int, cmd);
    QFETCH(QByteArray, output);
    QFETCH(int, pages);
    QFETCH(QString, page);

    // Started only if the row wants something listening; otherwise it stays unused.
    SimProcess sim(simArgs);
    MyThread thread;
    if (listening) {
        QVERIFY(sim.start());
        thread.mConnStr = sim.connectionString();
    } else {
        const quint16 port = closedPort();
        // Port 0 would mean that no closed port was found.
        QVERIFY(port);
        thread.mConnStr = QStringLiteral("dev=127.0.0.1:%1;adr=127").arg(port);
    }
    // The spy records in the worker's thread when the signal is emitted, so its contents are read
    // only after the worker has finished.
    QSignalSpy responses(&thread, &MyThread::response);
    QVERIFY(responses.isValid());

    QByteArray printed;
    bool finished;
    {
        // The capture is limited to this block and the checks stand after it, so QtTest's own
        // reports are not swallowed. The output is taken after the wait, when the worker has
        // written all of it.
        StdoutCapture capture;
        thread.startCommand(cmd);
        finished = waitForExchange(thread);
        printed = capture.take();
    }
    QVERIFY(finished);
    QCOMPARE(printed, output);
    QCOMPARE(responses.count(), pages);
    if (pages == 1) {
        const QString shown = responses.at(0).at(0).toString();
        QVERIFY2(shown.startsWith(PageHead) && shown.endsWith(PageTail), qPrintable(shown));
        if (!page.isEmpty())
            QCOMPARE(shown, page);
        else
            QVERIFY2(shown.size() > PageHead.size() + PageTail.size(), qPrintable(shown));
    }
}

// A serial port whose path holds the letter: only its UTF-8 spelling names the pseudo-terminal.
void tst_MyThread::connectionStringReachesLinkAsUtf8_data()
{
    // U+00FC is the single byte FC in Latin-1 but C3 BC in UTF-8, so a wrong conversion names a
    // file that does not exist. The other two letters have no Latin-1 form at all.
    QTest::addColumn<QString>("letter");
    QTest::newRow("Latin-1 letter, a lone invalid byte in Latin-1") << QStringLiteral("\u00fc");
    QTest::newRow("letter outside Latin-1, a question mark in Latin-1") << QStringLiteral("\u20ac");
    QTest::newRow("Cyrillic letter") << QStringLiteral("\u0416");
}

void tst_MyThread::connectionStringReachesLinkAsUtf8()
{
    QFETCH(QString, letter);

    SKIP_WITHOUT_PSEUDO_TERMINALS();
    PtyPair pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString port = dir.filePath(QStringLiteral("port-") + letter);
    // The link gives the pseudo-terminal a path that contains the letter.
    QVERIFY(QFile::link(QString::fromLocal8Bit(pty.name()), port));

    MyThread thread;
    thread.mConnStr = QStringLiteral("dev=") + port + QStringLiteral(";adr=127");
    QSignalSpy responses(&thread, &MyThread::response);
    QVERIFY(responses.isValid());
    StdoutCapture quiet;
    thread.startCommand(Dw);

    // A request arriving here already proves that the worker opened the right path.
    const QByteArray request = pty.receive(KeyRequestSize, 10000);
    // Answering lets the worker finish at once and emit a page, instead of waiting for its
    // timeout.
    QVERIFY(pty.send(screenReply("ok")));
    QVERIFY(waitForExchange(thread));
    quiet.take();

    QCOMPARE(request.toHex(' '), QByteArray("7f 42 02 f1 79"));
    QCOMPARE(responses.count(), 1);
}

void tst_MyThread::eachPressOpensItsOwnConnection()
{
    LoopbackDevice device(screenReply("page"));
    // Port 0 lets the system choose a free port, which serverPort then reports.
    QVERIFY(device.listen(QHostAddress::LocalHost, 0));
    MyThread thread;
    thread.mConnStr = QStringLiteral("dev=127.0.0.1:%1;adr=1").arg(device.serverPort());
    QSignalSpy responses(&thread, &MyThread::response);
    QVERIFY(responses.isValid());

    StdoutCapture quiet;
    for (int press = 0; press < 2; ++press) {
        thread.startCommand(Dw);
        // The second press must wait for the first to end, or it would be dropped.
        QVERIFY(waitForExchange(thread));
    }
    // The worker can be done before this thread has handled the closing of its connection, so the
    // count is retried while events run.
    QTRY_COMPARE(device.mClosed, 2);
    quiet.take();

    // The address comes from the connection string, through the link, into the request.
    const QByteArray request("\x01\x42\x02\x91\x61", 5);
    // Two entries of one request each: a connection kept open for both presses would give a single
    // entry of ten bytes. The first byte is 01 because of adr=1.
    QCOMPARE(device.mRequests, QList<QByteArray>({request, request}));
    QCOMPARE(responses.count(), 2);
}

void tst_MyThread::pressWhileRunningIsDropped()
{
    SimProcess sim({"--delay", "300"});
    QVERIFY(sim.start());
    MyThread thread;
    thread.mConnStr = sim.connectionString();

    StdoutCapture capture;
    thread.startCommand(UD);
    thread.startCommand(Dw);
    // Read while the first exchange runs, since the question is whether the second call changed
    // the command in use.
    const int cmdWhileRunning = thread.mCmd;
    const bool finished = waitForExchange(thread);
    QTest::qWait(300); // room for a remembered press to show
    const bool idle = !thread.isRunning();
    // Taken after the extra wait, so a second "run" from a remembered press would be in it.
    const QByteArray printed = capture.take();

    QVERIFY(finished);
    QVERIFY(idle);
    QCOMPARE(cmdWhileRunning, int(UD));
    QCOMPARE(sim.takeLines().filter(QStringLiteral("request ")),
             QStringList{QStringLiteral("request 7F 42 00 70 B8")});
    QCOMPARE(printed, QByteArray("run\n"));
}

// The owner stops a running exchange with requestInterruption; the next start must run whole.
void tst_MyThread::stopRequestDoesNotOutliveItsExchange()
{
    SimProcess sim({"--delay", "300"});
    QVERIFY(sim.start());
    MyThread thread;
    thread.mConnStr = sim.connectionString();
    QSignalSpy responses(&thread, &MyThread::response);
    QVERIFY(responses.isValid());

    StdoutCapture quiet;
    thread.startCommand(Up);
    // The interruption has to meet an exchange that is waiting for its reply; the 300 ms delay
    // leaves time for that.
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 1));
    thread.requestInterruption();
    QVERIFY(waitForExchange(thread));
    const int pagesOfStopped = responses.count();
    thread.startCommand(Up);
    QVERIFY(waitForExchange(thread));
    quiet.take();

    // The stopped exchange emits no page although the simulator does answer later, and the one
    // page in the total comes from the second start.
    QCOMPARE(pagesOfStopped, 0);
    QCOMPARE(responses.count(), 1);
}

// No widgets are used, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(tst_MyThread)
#include "tst_mythread.moc"
