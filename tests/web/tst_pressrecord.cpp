// PressRecord, the web panel's record on standard output: whole stamped lines from any thread,
// refusals at most five a second with a count of the rest, a bounded queue in front of an output
// nobody reads with a count of what it lost, and every line written cleaned to one line with
// tokens hidden (the text functions themselves: tst_recordtext).
#include "pressrecord.h"
#include "recordtext.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// A pipe as the record's standard output, and what came out of it, line by line. The read end is
// drained by a thread of its own once reading() starts; until then nobody reads.
class OutputPipe
{
public:
    explicit OutputPipe(int capacity = 0)
    {
        if (::pipe2(mFds, O_CLOEXEC) != 0)
            return;
        if (capacity > 0)
            ::fcntl(mFds[1], F_SETPIPE_SZ, capacity);
        mOut = ::fdopen(mFds[1], "w");
    }
    ~OutputPipe()
    {
        if (mOut)
            std::fclose(mOut);
        else if (mFds[1] >= 0)
            ::close(mFds[1]);
        mStop = true;
        if (mReader.joinable())
            mReader.join();
        if (mFds[0] >= 0)
            ::close(mFds[0]);
    }
    OutputPipe(const OutputPipe &) = delete;
    OutputPipe &operator=(const OutputPipe &) = delete;

    std::FILE *out() const { return mOut; }
    int capacity() const { return ::fcntl(mFds[1], F_GETPIPE_SZ); }

    void startReading()
    {
        mReader = std::thread([this] {
            QByteArray pending;
            pollfd readable{mFds[0], POLLIN, 0};
            while (!mStop) {
                if (::poll(&readable, 1, 20) <= 0)
                    continue;
                char buffer[4096];
                const ssize_t n = ::read(mFds[0], buffer, sizeof buffer);
                if (n <= 0)
                    return;
                pending.append(buffer, int(n));
                int end;
                while ((end = pending.indexOf('\n')) >= 0) {
                    const std::lock_guard<std::mutex> lock(mMutex);
                    mLines << QString::fromUtf8(pending.left(end));
                    pending.remove(0, end + 1);
                }
            }
        });
    }
    QStringList lines()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    // Until a line ending in text has come out.
    bool waitFor(const QString &text, int msecs = 30000)
    {
        QDeadlineTimer deadline(msecs);
        while (!deadline.hasExpired()) {
            const QStringList seen = lines();
            if (!seen.isEmpty() && seen.last().endsWith(text))
                return true;
            QTest::qSleep(10);
        }
        return false;
    }

private:
    int mFds[2] = {-1, -1};
    std::FILE *mOut = nullptr;
    std::thread mReader;
    std::atomic<bool> mStop{false};
    std::mutex mMutex;
    QStringList mLines;
};

// The record's lines without their time, after checking that each has one.
QStringList texts(const QStringList &lines)
{
    const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z (.*)$"));
    QStringList texts;
    for (const QString &line : lines) {
        const auto match = stamped.match(line);
        texts << (match.hasMatch() ? match.captured(1) : QStringLiteral("UNSTAMPED ") + line);
    }
    return texts;
}

const QRegularExpression
    LostLine(QStringLiteral("^record: (\\d+) lines lost while standard output was not read$"));

} // namespace

class TestPressRecord : public QObject
{
    Q_OBJECT

private slots:
    void linesFromManyThreadsComeOutWhole();
    void refusalsAtMostFiveASecond_data();
    void refusalsAtMostFiveASecond();
    void outputNobodyReadsCostsBoundedMemory();
    void stoppingDoesNotWaitForAStuckReader();
    void lostCountSaidAtTheStop_data();
    void lostCountSaidAtTheStop();
    void dropsCountedApartFromRefusals();
    void linesWrittenCleanAndHidden();
};

// Each line is stamped and written in one piece, whichever thread wrote it, and each thread's
// lines keep their order.
void TestPressRecord::linesFromManyThreadsComeOutWhole()
{
    OutputPipe pipe;
    QVERIFY(pipe.out());
    pipe.startReading();
    const int threads = 4;
    const int each = 500;
    {
        PressRecord record(pipe.out());
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&record, t] {
                for (int i = 0; i < each; ++i)
                    record.line(QStringLiteral("press from writer %1, number %2").arg(t).arg(i));
            });
        }
        for (std::thread &writer : writers)
            writer.join();
        record.line(QStringLiteral("end"));
        QVERIFY(pipe.waitFor(QStringLiteral(" end")));
    }
    const QStringList lines = texts(pipe.lines());
    QCOMPARE(lines.size(), threads * each + 1);
    const QRegularExpression press(QStringLiteral("^press from writer (\\d), number (\\d+)$"));
    QVector<int> next(threads, 0);
    for (const QString &line : lines.mid(0, threads * each)) {
        const auto match = press.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const int writer = match.captured(1).toInt();
        QCOMPARE(match.captured(2).toInt(), next[writer]++);
    }
    QCOMPARE(next, QVector<int>(threads, each));
}

void TestPressRecord::refusalsAtMostFiveASecond_data()
{
    QTest::addColumn<int>("burst");
    QTest::addColumn<QStringList>("expected");

    const QStringList five{"refused 0", "refused 1", "refused 2", "refused 3", "refused 4"};
    // After the burst, one more refusal comes just within the second and is counted too.
    QTest::newRow("five: all written")
        << 5
        << five + QStringList{"refused 1 more request, not written one by one", "refused later"};
    QTest::newRow("six: the sixth counted")
        << 6
        << five + QStringList{"refused 2 more requests, not written one by one", "refused later"};
    QTest::newRow("a flood of 1000: five and the count")
        << 1000
        << five + QStringList{"refused 996 more requests, not written one by one", "refused later"};
}

// A burst of refusals within a second writes five and counts the rest; the count comes out
// before the next refusal that gets through, a second later. Presses are never held back. The
// record's clock is the test's, so the burst is "within a second" however slow the machine.
void TestPressRecord::refusalsAtMostFiveASecond()
{
    QFETCH(int, burst);
    QFETCH(QStringList, expected);

    OutputPipe pipe;
    QVERIFY(pipe.out());
    pipe.startReading();
    std::atomic<qint64> nowMs{1'000'000};
    PressRecord record(pipe.out(), [&nowMs] { return nowMs.load(); });
    for (int i = 0; i < burst; ++i) {
        record.limited(PressRecord::Kind::Refusal, QStringLiteral("refused %1").arg(i));
        record.line(QStringLiteral("press %1").arg(i));
        if (i % 100 == 99)
            nowMs += 1; // time passes within the burst, but less than a second of it
    }
    nowMs += 999 - burst / 100;
    record.limited(PressRecord::Kind::Refusal, QStringLiteral("refused within the second"));
    nowMs += 1;
    record.limited(PressRecord::Kind::Refusal, QStringLiteral("refused later"));
    QVERIFY(pipe.waitFor(QStringLiteral(" refused later")));

    const QStringList lines = texts(pipe.lines());
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^refused "))), expected);
    const QStringList presses = lines.filter(QRegularExpression(QStringLiteral("^press ")));
    QCOMPARE(presses.size(), burst);
    QCOMPARE(presses.last(), QStringLiteral("press %1").arg(burst - 1));
}

// Nobody reads standard output: the writer is stuck, presses go on without waiting, the queue
// stops growing at its bound and counts what it turns away. Once the output is read again,
// what was kept comes out in order, and the count before the next line.
void TestPressRecord::outputNobodyReadsCostsBoundedMemory()
{
    OutputPipe pipe(4096);
    QVERIFY(pipe.out());
    const int lineCount = PressRecord::MaxQueued + 2000;
    PressRecord record(pipe.out());
    for (int i = 0; i < lineCount; ++i)
        record.line(QStringLiteral("line %1").arg(i));

    pipe.startReading();
    // The pipe holds at most about a hundred lines, so this many read means the writer has taken
    // lines off the queue since the flood, and the next line finds room.
    QTRY_VERIFY_WITH_TIMEOUT(pipe.lines().size() >= 1000, 60000);
    record.line(QStringLiteral("after"));
    QVERIFY(pipe.waitFor(QStringLiteral(" after"), 60000));

    const QStringList lines = texts(pipe.lines());
    QCOMPARE(lines.last(), QStringLiteral("after"));
    QVERIFY2(LostLine.match(lines.value(lines.size() - 2)).hasMatch(),
             qPrintable(lines.value(lines.size() - 2)));
    int written = 0;
    qint64 lost = 0;
    int previous = -1;
    const QRegularExpression numbered(QStringLiteral("^line (\\d+)$"));
    for (const QString &line : lines.mid(0, lines.size() - 1)) {
        const auto lostMatch = LostLine.match(line);
        if (lostMatch.hasMatch()) {
            lost += lostMatch.captured(1).toLongLong();
            continue;
        }
        const auto match = numbered.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const int number = match.captured(1).toInt();
        QVERIFY2(number > previous, qPrintable(line));
        previous = number;
        ++written;
    }
    QCOMPARE(lines.first(), QStringLiteral("line 0"));
    QCOMPARE(written + lost, qint64(lineCount));
    // Kept: the queue, what the pipe took while it had room (lines of at least 32 bytes), and
    // the one the writer was writing.
    const int pipeLines = pipe.capacity() / 32;
    QVERIFY2(written <= PressRecord::MaxQueued + pipeLines + 2,
             qPrintable(QStringLiteral("%1 written, %2 lost").arg(written).arg(lost)));
}

// A writer stuck on an output nobody will ever read is left behind when the record stops: the
// server's stop waits a little for it, not forever.
void TestPressRecord::stoppingDoesNotWaitForAStuckReader()
{
    // The stuck writer stays blocked in write() until the process ends, so the pipe and its
    // stream must outlive this test; unbuffered, the stream leaves exit() nothing to flush into
    // the full pipe.
    static int fds[2] = {-1, -1};
    QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    std::FILE *out = ::fdopen(fds[1], "w");
    QVERIFY(out);
    QCOMPARE(std::setvbuf(out, nullptr, _IONBF, 0), 0);

    QElapsedTimer took;
    {
        PressRecord record(out);
        for (int i = 0; i < 1000; ++i)
            record.line(QStringLiteral("line %1").arg(i));
        took.start();
    }
    QVERIFY2(took.elapsed() < 60000, qPrintable(QString::number(took.elapsed())));
}

void TestPressRecord::lostCountSaidAtTheStop_data()
{
    QTest::addColumn<bool>("trace");
    QTest::newRow("the record: its bound in lines") << false;
    QTest::newRow("the trace: its bound in bytes") << true;
}

// Lines lost to an output nobody read, and no line after them: the count is the last line
// written at the stop, once the output is read again; the trace keeps no more bytes than its
// bound.
void TestPressRecord::lostCountSaidAtTheStop()
{
    QFETCH(bool, trace);
    const PressRecord::Queue queue = trace ? PressRecord::Trace : PressRecord::Record;
    OutputPipe pipe(4096);
    QVERIFY(pipe.out());
    const int lineCount = PressRecord::MaxQueued + 2000;
    // 100 bytes with the time and the line end, in short words: a long run is hidden as a token.
    const QString filler = QStringLiteral("ab ").repeated(23);
    {
        PressRecord record(pipe.out(), PressRecord::steadyMs, queue);
        for (int i = 0; i < lineCount; ++i)
            record.line(QStringLiteral("%1 ").arg(i, 5, 10, QLatin1Char('0')) + filler);
        pipe.startReading();
    }
    const QString name = QLatin1String(queue.name);
    const QString output = QLatin1String(queue.output);
    QVERIFY(pipe.waitFor(QStringLiteral(" lines lost while %1 was not read").arg(output)));
    const QStringList lines = texts(pipe.lines());
    const QRegularExpression lost(
        QStringLiteral("^%1: (\\d+) lines lost while %2 was not read$").arg(name, output));
    QVERIFY2(lost.match(lines.last()).hasMatch(), qPrintable(lines.last()));
    // A writer that got to the pipe once more while the lines came freed room in the queue, and
    // so said a count before the end too: every line is either written or counted, once.
    qint64 written = 0;
    qint64 counted = 0;
    for (const QString &line : lines) {
        const auto count = lost.match(line);
        if (count.hasMatch())
            counted += count.captured(1).toLongLong();
        else
            ++written;
    }
    QCOMPARE(written + counted, qint64(lineCount));
    if (trace)
        QVERIFY2(written * 100 <= queue.maxBytes + pipe.capacity() + 100,
                 qPrintable(QString::number(written)));
}

// Refusals and dropped presses in one burst: each kind has its own five a second and its own
// count, said in its own words, singular for one.
void TestPressRecord::dropsCountedApartFromRefusals()
{
    OutputPipe pipe;
    QVERIFY(pipe.out());
    pipe.startReading();
    std::atomic<qint64> nowMs{1'000'000};
    PressRecord record(pipe.out(), [&nowMs] { return nowMs.load(); });
    for (int i = 0; i < 8; ++i) {
        record.limited(PressRecord::Kind::Refusal, QStringLiteral("refused %1").arg(i));
        if (i < 6)
            record.limited(PressRecord::Kind::Drop, QStringLiteral("dropped %1").arg(i));
    }
    nowMs += 1000;
    record.limited(PressRecord::Kind::Drop, QStringLiteral("dropped later"));
    record.limited(PressRecord::Kind::Refusal, QStringLiteral("refused later"));
    QVERIFY(pipe.waitFor(QStringLiteral(" refused later")));

    const QStringList lines = texts(pipe.lines());
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^refused "))),
             (QStringList{"refused 0", "refused 1", "refused 2", "refused 3", "refused 4",
                          "refused 3 more requests, not written one by one", "refused later"}));
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^dropped "))),
             (QStringList{"dropped 0", "dropped 1", "dropped 2", "dropped 3", "dropped 4",
                          "dropped 1 more press, not written one by one", "dropped later"}));
}

namespace {

const QByteArray KnownToken = "Qx3vT9_kLm2-Zp8RwYb5NcHd7JfGs1UaEo4Ki6Ty0Vq";

} // namespace

// Every line, whoever wrote it, comes out as one line of printable characters without a piece of
// a known token.
void TestPressRecord::linesWrittenCleanAndHidden()
{
    OutputPipe pipe;
    QVERIFY(pipe.out());
    pipe.startReading();
    {
        PressRecord record(pipe.out());
        record.hideTokens({KnownToken});
        record.line(QStringLiteral("press ") + QChar(0x85) + QStringLiteral("x ") +
                    QString::fromLatin1(KnownToken.mid(20, 9)) + QChar(0x2028) +
                    QStringLiteral("end"));
        record.limited(PressRecord::Kind::Refusal,
                       RecordText::refusal(QStringLiteral("127.0.0.1"), "GET",
                                           "/#" + KnownToken + "\n" + QByteArray(300, 'a'),
                                           QStringLiteral("no such page"), 404));
        record.line(QStringLiteral("last"));
        QVERIFY(pipe.waitFor(QStringLiteral(" last")));
    }
    QCOMPARE(texts(pipe.lines()), (QStringList{"press \\u0085x [hidden]\\u2028end",
                                               "refused 127.0.0.1 GET /#[hidden]\\u000a" +
                                                   QString(34, 'a') + "...: no such page (404)",
                                               "last"}));
}

QTEST_GUILESS_MAIN(TestPressRecord)
#include "tst_pressrecord.moc"
