/*
 * Runs a thousand exchanges through one worker object against one simulator, over TCP and, where
 * the system has them, a pseudo-terminal, and checks that nothing is lost or leaked. Each round
 * starts a command, waits for the thread to end, then runs the event loop so that the queued page
 * is counted. Descriptors and resident memory are read after the warm-up and again at the end.
 * Failures inside the loop are only noted there, and asserted once standard output is restored.
 */
#include "keyframe.h"
#include "mythread.h"
#include "procstats.h"
#include "simprocess.h"
#include "testsystem.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Exchanges = 1000;
// Qt, the allocator and the first thread settle in during the first exchanges.
constexpr int WarmUp = 20;

int openDescriptors()
{
    return openDescriptorsOf(QCoreApplication::applicationPid());
}

qint64 residentKiB()
{
    return residentKiBOf(QCoreApplication::applicationPid());
}

// The worker writes a "run" line per exchange to fd 1; a thousand of them would bury the log.
// Qt Test logs to fd 1 as well, so nothing may be asserted while this lives.
class QuietStdout
{
public:
    QuietStdout()
    {
        // Text still buffered must go out before fd 1 changes, or it would end up in the null
        // device.
        std::fflush(stdout);
        mSaved = ::dup(STDOUT_FILENO);
        const int null = ::open(nullDevice(), O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~QuietStdout()
    {
        // Flushed while fd 1 is still the null device, so output buffered during the run does not
        // spill into the log.
        std::fflush(stdout);
        ::dup2(mSaved, STDOUT_FILENO);
        ::close(mSaved);
    }

private:
    int mSaved;
};

} // namespace

class tst_Soak : public QObject
{
    Q_OBJECT

private slots:
    void tcp();
    void pty();

private:
    void soak(const QStringList &simArgs);
};

void tst_Soak::tcp()
{
    soak({});
}

void tst_Soak::pty()
{
    SKIP_WITHOUT_PSEUDO_TERMINALS();
    soak({QStringLiteral("--pty")});
}

void tst_Soak::soak(const QStringList &simArgs)
{
    SimProcess sim(simArgs);
    QVERIFY(sim.start());
    MyThread thread;
    thread.mConnStr = sim.connectionString();
    int pages = 0;
    int malformed = 0;
    connect(&thread, &MyThread::response, this, [&](const QString &page) {
        ++pages;
        malformed += page.startsWith(QLatin1String("<html>")) ? 0 : 1;
    });

    int fdsBefore = -1;
    qint64 rssBefore = -1;
    int fdsAfter = -1;
    qint64 rssAfter = -1;
    int done = 0;
    int stuckAt = -1;
    int lostAt = -1;
    QElapsedTimer clock;
    clock.start();
    {
        QuietStdout quiet;
        for (int i = 0; i < Exchanges; ++i) {
            // Reached before exchange 20 starts, so exchanges 0 to 19 are behind it and 980 are
            // measured.
            if (i == WarmUp) {
                fdsBefore = openDescriptors();
                rssBefore = residentKiB();
            }
            // Three commands in turn: i = 0, 1, 2, 3 gives Dw, Dw + 1, Dw + 2, Dw.
            thread.startCommand(Dw + i % 3);
            if (!thread.wait(20000)) {
                stuckAt = i;
                break;
            }
            QCoreApplication::processEvents(); // the queued page
            // The total must match exactly, so a second page from one exchange stops the run just
            // as a missing one does.
            if (pages != i + 1) {
                lostAt = i;
                break;
            }
            ++done;
        }
        // Still inside, like the first count: the saved stdout holds a descriptor.
        fdsAfter = openDescriptors();
        rssAfter = residentKiB();
    }
    const qint64 elapsed = clock.elapsed();
    sim.waitForLines(QStringLiteral("request "), Exchanges);
    const int requests = sim.takeLines().filter(QStringLiteral("request ")).size();

    qInfo("%s: %d exchanges, %d pages, %d requests logged by the simulator",
          qPrintable(sim.device()), done, pages, requests);
    qInfo("open descriptors %d after %d exchanges, %d at the end", fdsBefore, WarmUp, fdsAfter);
    qInfo("resident memory %lld KiB after %d exchanges, %lld KiB at the end (%+lld KiB)", rssBefore,
          WarmUp, rssAfter, rssAfter - rssBefore);
    qInfo("elapsed %.1f s, %.1f ms per exchange", elapsed / 1000.0, double(elapsed) / Exchanges);

    QVERIFY2(stuckAt < 0, qPrintable(QStringLiteral("exchange %1 never ended").arg(stuckAt)));
    QVERIFY2(lostAt < 0, qPrintable(QStringLiteral("exchange %1 gave no page").arg(lostAt)));
    QCOMPARE(pages, Exchanges);
    QCOMPARE(malformed, 0);
    QCOMPARE(requests, Exchanges);
    QVERIFY(fdsBefore > 0 && rssBefore > 0 && rssAfter > 0);
    QVERIFY2(qAbs(fdsAfter - fdsBefore) <= descriptorNoise(),
             qPrintable(QStringLiteral("%1 open descriptors after %2 exchanges, %3 at the end")
                            .arg(fdsBefore)
                            .arg(WarmUp)
                            .arg(fdsAfter)));
    // Shrinking passes. Over the 980 measured exchanges the limit catches a steady growth of about
    // 1.05 KiB each, as 980 times 1.05 is 1029.
    QVERIFY2(rssAfter - rssBefore < 1024,
             qPrintable(QStringLiteral("grew by %1 KiB").arg(rssAfter - rssBefore)));
}

QTEST_GUILESS_MAIN(tst_Soak)
#include "tst_soak.moc"
