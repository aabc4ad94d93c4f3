#ifndef TARN57K_TESTS_CHILDPROCESS_H
#define TARN57K_TESTS_CHILDPROCESS_H

// A program a test runs beside itself, the simulator or the web panel: a child that ends with
// the test, its standard output read line by line.

#include "testsystem.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

class ChildProcess
{
public:
    ChildProcess(QString program, QStringList args)
        : mProgram(std::move(program)), mArgs(std::move(args))
    {
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // The lines printed since the last takeLines(), without their line ends.
    QStringList lines()
    {
        readAvailable();
        return mLines;
    }
    // The same, and forgets them.
    QStringList takeLines()
    {
        readAvailable();
        QStringList lines;
        lines.swap(mLines);
        return lines;
    }

    // Waits until at least count lines holding text have been printed since the last
    // takeLines(); leaves them to be taken. False if they did not come within msecs or the
    // program ended first.
    bool waitForLines(const QString &text, int count, int msecs = 10000)
    {
        QDeadlineTimer deadline(msecs);
        for (;;) {
            readAvailable();
            if (mLines.filter(text).size() >= count)
                return true;
            if (deadline.hasExpired() || mProcess.state() != QProcess::Running)
                return false;
            mProcess.waitForReadyRead(
                int(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime()))));
        }
    }
    bool waitForLine(const QString &text, int msecs = 10000)
    {
        return waitForLines(text, 1, msecs);
    }

    // SIGTERM, then waits for the end; the exit code, -1 if it did not end in msecs, -2 if it
    // crashed. Only where the system can ask a program to stop (noStopRequest()).
    int terminate(int msecs = 10000)
    {
        mProcess.terminate();
        if (!mProcess.waitForFinished(msecs))
            return -1;
        readAvailable();
        return mProcess.exitStatus() == QProcess::NormalExit ? mProcess.exitCode() : -2;
    }
    // Ends the program if it still runs: asked to stop (SIGTERM), then killed.
    void stop()
    {
        if (mProcess.state() == QProcess::NotRunning)
            return;
        mProcess.askToStop();
        if (!mProcess.waitForFinished(5000)) {
            mProcess.kill();
            mProcess.waitForFinished(5000);
        }
    }

    qint64 pid() const { return mProcess.processId(); }
    QProcess &process() { return mProcess; }

protected:
    bool startProgram(int msecs)
    {
        mProcess.start(mProgram, mArgs);
        return mProcess.waitForStarted(msecs);
    }

    void readAvailable()
    {
        // Takes what the pipe holds now, so that a test busy elsewhere never leaves it full.
        while (mProcess.state() == QProcess::Running && mProcess.waitForReadyRead(0)) {
        }
        while (mProcess.canReadLine())
            mLines << QString::fromUtf8(mProcess.readLine()).trimmed();
    }

    QString mProgram;
    QStringList mArgs;
    TiedProcess mProcess;
    QStringList mLines;
};

#endif
