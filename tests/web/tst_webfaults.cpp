// The web panel's smaller faults, each as it was met: a trace on a standard error that nobody
// reads, and "%1" in values that the server writes into its lines.
#include "recordwriter.h"
#include "webprocess.h"
#include "webtestkit.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Presses, each answered 202 and seen to its end in the record before the next.
bool pressOneByOne(WebProcess &server, int count, QString *failure)
{
    for (int i = 0; i < count; ++i) {
        const HttpReply reply = server.press(0, i % 2 ? "up" : "dw", server.operatorToken());
        if (reply.status != 202) {
            *failure = QStringLiteral("press %1 answered %2: %3")
                           .arg(QString::number(i), QString::number(reply.status),
                                QString::fromUtf8(reply.body));
            return false;
        }
        if (!server.waitForLine(QStringLiteral(" press "), 10000)) {
            *failure = QStringLiteral("press %1 did not end").arg(i);
            return false;
        }
        server.takeLines();
    }
    return true;
}

// All that the descriptor holds now.
QByteArray drain(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return bytes;
        bytes.append(buffer, int(n));
    }
}

} // namespace

class tst_WebFaults : public QObject
{
    Q_OBJECT

private slots:
    void traceNobodyReads_data();
    void traceNobodyReads();
    void placeMarkersInNames_data();
    void placeMarkersInNames();
    void placeMarkerInRecordPath();
};

void tst_WebFaults::traceNobodyReads_data()
{
    QTest::addColumn<bool>("readAgain");
    QTest::newRow("never read: the presses and the stop go on") << false;
    QTest::newRow("read again: the lost lines are counted there") << true;
}

// --trace with standard error a pipe that nobody reads: once the pipe and the trace's queue are
// full, its lines are dropped, never an exchange (every press was answered "waiting for the
// device" once the pipe was full) nor the stop (SIGTERM waited for the pipe to be drained).
void tst_WebFaults::traceNobodyReads()
{
    QFETCH(bool, readAgain);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("stderr"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });
    // The smallest pipe there is, one page, fills with fewer presses than the usual 64 KB.
    const int pipeSize = ::fcntl(reader, F_SETPIPE_SZ, 4096);
    QVERIFY(pipeSize > 0);

    SimProcess sim;
    QVERIFY(sim.start());
    WebProcess server({QStringLiteral("-c"), sim.connectionString(), QStringLiteral("--trace")});
    server.process().setStandardErrorFile(fifo);
    QVERIFY(server.start());

    QString failure;
    QVERIFY2(pressOneByOne(server, 200, &failure), qPrintable(failure));
    int held = 0;
    QCOMPARE(::ioctl(reader, FIONREAD, &held), 0);
    // Full: a line that does not fit waits whole, so the pipe may hold a little less.
    QVERIFY2(held > pipeSize / 2, qPrintable(QString::number(held)));

    QByteArray said;
    if (readAgain) {
        said = drain(reader);
        // The writer takes its queue out as the pipe is read; the next trace line comes after
        // the count of those it could not hold.
        QElapsedTimer reading;
        reading.start();
        while (!said.contains(" lines lost while standard error was not read") &&
               reading.elapsed() < 20000) {
            QVERIFY2(pressOneByOne(server, 1, &failure), qPrintable(failure));
            QTest::qWait(50);
            said += drain(reader);
        }
        const QRegularExpression counted(
            QStringLiteral("\\d\\S+Z trace: (\\d+) lines lost while standard error was not read"));
        const QRegularExpressionMatch count = counted.match(QString::fromUtf8(said));
        QVERIFY2(count.hasMatch(), said.right(2000).constData());
        QVERIFY(count.captured(1).toInt() > 0);
    }

    QElapsedTimer stopping;
    stopping.start();
    server.process().terminate();
    // Stops in the record's and the trace's time for their last lines, 2 s each, not forever.
    QVERIFY2(server.process().waitForFinished(30000), "SIGTERM did not end the server");
    QVERIFY2(stopping.elapsed() < 30000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
    QVERIFY(server.lines().filter(QStringLiteral(" stop")).size() == 1);
    if (readAgain)
        QVERIFY(!(said + drain(reader)).contains("tarn57k-web: the trace lost"));
}

void tst_WebFaults::placeMarkersInNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("%1") << "boiler %1";
    QTest::newRow("%2") << "a%2b";
    QTest::newRow("%5, the last marker of the line") << "%5";
    QTest::newRow("%%") << "100%% %1%2";
}

// A device's name with place markers in it is written as it is in the start line, which fills
// its markers from the port and the names together.
void tst_WebFaults::placeMarkersInNames()
{
    QFETCH(QString, name);
    SimProcess sim;
    QVERIFY(sim.start());
    WebProcess server(
        {QStringLiteral("-c"), sim.connectionString() + QStringLiteral(";name=") + name});
    QVERIFY(server.start());
    const QStringList start = server.lines().filter(QStringLiteral(" start: serving "));
    QCOMPARE(start.size(), 1);
    QVERIFY2(
        start.constFirst().endsWith(QStringLiteral(":%1/: \"%2\" (%3)")
                                        .arg(QString::number(server.port()), name, sim.device())),
        qPrintable(start.constFirst()));

    // --allow-host names the links, which are written with their markers filled in turn.
    const ProgramRun refused = runWeb(
        {QStringLiteral("-c"), sim.connectionString(), QStringLiteral("--allow-host"), name});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains(QStringLiteral("--allow-host takes a host name")),
             qPrintable(refused.err));
}

// A record file whose name holds "%1": the message for a write cut short (a full disk; here a
// limit on the file's size) names the file as it is.
void tst_WebFaults::placeMarkerInRecordPath()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a%1b%2%%c.jsonl"));
    RecordWriter writer;
    QString error;
    QVERIFY2(writer.open(path, &error), qPrintable(error));
    const qint64 size = QFileInfo(path).size();

    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = rlim_t(size + 10);
    const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writer.appendLine(QByteArray(99, 'x') + '\n', &error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);

    QVERIFY(!written);
    QCOMPARE(error,
             QStringLiteral("cannot write the record %1: only 10 of 100 bytes went out").arg(path));
}

QTEST_GUILESS_MAIN(tst_WebFaults)
#include "tst_webfaults.moc"
