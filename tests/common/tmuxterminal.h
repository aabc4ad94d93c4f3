#ifndef TARN57K_TESTS_TMUXTERMINAL_H
#define TARN57K_TESTS_TMUXTERMINAL_H

// A real terminal emulator for tests of terminal programs: a tmux server of the test's own (a
// socket in a folder of its own, no configuration), one window of a given size running a shell
// command. Keys go in with send-keys; the screen comes back as tmux holds it, with its colours as
// SGR sequences (capture-pane -e), and tmux's view of the terminal's modes through its formats.

#include "programrun.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

class TmuxTerminal
{
public:
    // The server's socket lives in a folder of its own, which goes with the terminal.
    TmuxTerminal() : mSocket(mDir.filePath(QStringLiteral("tmux"))) {}
    ~TmuxTerminal() { tmux({QStringLiteral("kill-server")}); }
    TmuxTerminal(const TmuxTerminal &) = delete;
    TmuxTerminal &operator=(const TmuxTerminal &) = delete;

    // Where tmux is, or empty: scripts/common.sh installs it for the tests.
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("tmux")); }

    // A word for a POSIX shell command line.
    static QString quote(const QString &word)
    {
        QString quoted = word;
        quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }

    // Starts the server with one window of cols x rows running command in /bin/sh.
    bool start(const QString &command, int cols = 80, int rows = 24)
    {
        return tmux({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-x"),
                     QString::number(cols), QStringLiteral("-y"), QString::number(rows), command});
    }

    // Key names as tmux knows them ("Enter", "Left", "C-c", "Escape") or, literal, plain text.
    bool keys(const QStringList &names) { return tmux(QStringList{"send-keys"} + names); }
    bool text(const QString &literal) { return tmux({"send-keys", "-l", literal}); }

    // The screen as text, one line per row; with escapes, its colours and attributes as SGR
    // sequences.
    QString capture(bool escapes = false)
    {
        QStringList args{"capture-pane", "-p"};
        if (escapes)
            args << "-e";
        return output(args);
    }

    // One of tmux's formats for the pane, e.g. "#{alternate_on}".
    QString format(const QString &format)
    {
        return output({"display-message", "-p", format}).trimmed();
    }

    bool resize(int cols, int rows)
    {
        return tmux({"resize-window", "-x", QString::number(cols), "-y", QString::number(rows)});
    }

    // Polls the screen until test holds for it; false when it did not within msecs. The last
    // screen seen stays in lastScreen for the failure message.
    bool waitFor(const std::function<bool(const QString &)> &test, int msecs = 10000,
                 bool escapes = false)
    {
        QDeadlineTimer deadline(msecs);
        for (;;) {
            lastScreen = capture(escapes);
            if (test(lastScreen))
                return true;
            if (deadline.hasExpired())
                return false;
            QTest::qWait(20);
        }
    }
    bool waitForText(const QString &text, int msecs = 10000)
    {
        return waitFor([&](const QString &screen) { return screen.contains(text); }, msecs);
    }

    QString lastScreen;

private:
    QString output(const QStringList &args, bool *ok = nullptr)
    {
        const ProgramRun run =
            runProgram(program(), QStringList{"-S", mSocket, "-f", "/dev/null"} + args, 10000);
        if (ok)
            *ok = run.exitCode == 0;
        return QString::fromUtf8(run.out);
    }
    bool tmux(const QStringList &args)
    {
        bool ok = false;
        output(args, &ok);
        return ok;
    }

    QTemporaryDir mDir;
    QString mSocket;
};

#endif
