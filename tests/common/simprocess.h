#ifndef TARN57K_TESTS_SIMPROCESS_H
#define TARN57K_TESTS_SIMPROCESS_H

// Runs tarn57k-sim as a real peer for a test: on a free loopback port unless the arguments ask
// for something else, with the requests it receives read back from its standard output.

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

#ifndef TARN57K_SIM_PATH
#error "TARN57K_SIM_PATH must name the simulator executable"
#endif

// A test killed from outside (a CTest time-out) must not leave its simulator running.
class SimChildProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    }
};

class SimProcess
{
public:
    explicit SimProcess(QStringList args = {}) : mArgs(std::move(args))
    {
        if (!mArgs.contains(QStringLiteral("--pty")) && !mArgs.contains(QStringLiteral("--listen")))
            mArgs << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts the simulator and waits for its "ready" line. False if it did not come up.
    bool start(int msecs = 10000)
    {
        mProcess.start(QStringLiteral(TARN57K_SIM_PATH), mArgs);
        if (!mProcess.waitForStarted(msecs))
            return false;
        const QRegularExpression ready(QStringLiteral("connect with \"([^\"]*)\""));
        QDeadlineTimer deadline(msecs);
        while (!deadline.hasExpired()) {
            while (mProcess.canReadLine()) {
                const QString line = QString::fromUtf8(mProcess.readLine()).trimmed();
                const auto match = ready.match(line);
                if (match.hasMatch()) {
                    mConnection = match.captured(1);
                    return true;
                }
            }
            if (mProcess.state() != QProcess::Running)
                return false;
            mProcess.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        return false;
    }

    // The connection string the tool needs to reach this simulator, e.g.
    // "dev=127.0.0.1:40123;adr=127" or "dev=/dev/pts/7;adr=127".
    QString connectionString() const { return mConnection; }

    // The part after "dev=" of the connection string.
    QString device() const
    {
        const QRegularExpression dev(QStringLiteral("dev=([^;]*)"));
        return dev.match(mConnection).captured(1);
    }

    // Lines the simulator printed since the last call: "request 7F 42 02 F1 79" for each key
    // request it answered, "ignored ..." for each it did not.
    QStringList takeLines()
    {
        readAvailable();
        QStringList lines;
        lines.swap(mLines);
        return lines;
    }

    // Waits until at least count lines starting with prefix have been printed since the last
    // takeLines(); leaves them to be taken.
    bool waitForLines(const QString &prefix, int count, int msecs = 10000)
    {
        QDeadlineTimer deadline(msecs);
        for (;;) {
            readAvailable();
            int seen = 0;
            for (const QString &line : qAsConst(mLines))
                seen += line.startsWith(prefix) ? 1 : 0;
            if (seen >= count)
                return true;
            if (deadline.hasExpired() || mProcess.state() != QProcess::Running)
                return false;
            mProcess.waitForReadyRead(
                int(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime()))));
        }
    }

    void stop()
    {
        if (mProcess.state() == QProcess::NotRunning)
            return;
        mProcess.terminate();
        if (!mProcess.waitForFinished(5000)) {
            mProcess.kill();
            mProcess.waitForFinished(5000);
        }
    }

    QProcess &process() { return mProcess; }

private:
    void readAvailable()
    {
        while (mProcess.canReadLine())
            mLines << QString::fromUtf8(mProcess.readLine()).trimmed();
    }

    QStringList mArgs;
    SimChildProcess mProcess;
    QString mConnection;
    QStringList mLines;
};

#endif
