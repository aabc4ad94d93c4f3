#ifndef TARN57K_TESTS_PROGRAMRUN_H
#define TARN57K_TESTS_PROGRAMRUN_H

// Runs a program to its end for a test: its arguments, maybe bytes on its standard input, a
// deadline; what it printed and how it ended.

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

struct ProgramRun
{
    // The program's exit code; -1 when it did not start or did not end before the deadline (it
    // is then killed), -2 when it crashed.
    int exitCode = -1;
    QByteArray out;
    QString err; // as UTF-8

    QStringList errLines() const { return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// The event loop runs while the program does, so that peers the test serves in-process (a
// loopback server, a name server) answer it. A null input leaves standard input open and
// unwritten, as a terminal nobody types on; any other is written and then closed.
inline ProgramRun
runProgram(const QString &program, const QStringList &args, int msecs = 20000,
           const QByteArray &input = QByteArray(),
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     [&] {
                         ended = true;
                         loop.quit();
                     });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(msecs);
    process.start(program, args);
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    // A program that cannot be run may be known as such at once, before the loop could hear it.
    if (process.error() != QProcess::FailedToStart)
        loop.exec();

    ProgramRun run;
    if (!ended) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

#endif
