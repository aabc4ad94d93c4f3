#ifndef TARN57K_TESTS_PANELRUN_H
#define TARN57K_TESTS_PANELRUN_H

// The terminal panel, tarn57k-cli -i, in a real terminal emulator for a test.

#include "tmuxterminal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifndef TARN57K_CLI_PATH
#error "TARN57K_CLI_PATH must name tarn57k-cli"
#endif

// The panel in a tmux window, run from a shell that notes the terminal's settings before and
// after it and its exit code, then stays, so that the terminal can be inspected afterwards.
class PanelRun
{
public:
    // env: extra VAR=value for the panel; TERM is tmux's own unless given.
    bool start(const QStringList &args, const QStringList &env = {}, int cols = 80, int rows = 24)
    {
        if (TmuxTerminal::program().isEmpty()) {
            qWarning("tmux is not installed (scripts/common.sh installs it)");
            return false;
        }
        if (!mDir.isValid())
            return false;
        QStringList words{"env", "-u", "COLORTERM", "-u", "NO_COLOR", "TERM=tmux-256color"};
        words << env << QStringLiteral(TARN57K_CLI_PATH) << args;
        for (QString &word : words)
            word = TmuxTerminal::quote(word);
        const QString dir = TmuxTerminal::quote(mDir.path());
        const QString command =
            QStringLiteral("stty -g > %1/before; %2; echo $? > %1/exit.new; "
                           "stty -g > %1/after; mv %1/exit.new %1/exit; exec sleep 3600")
                .arg(dir, words.join(QLatin1Char(' ')));
        return terminal.start(command, cols, rows);
    }

    // The panel's exit code once it has ended, or -1 if it has not within msecs.
    int waitForExit(int msecs = 10000)
    {
        QDeadlineTimer deadline(msecs);
        while (!QFile::exists(mDir.filePath("exit")) && !deadline.hasExpired())
            QTest::qWait(10);
        QFile file(mDir.filePath("exit"));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        return file.readAll().trimmed().toInt();
    }

    QByteArray sttyBefore() const { return read("before"); }
    QByteArray sttyAfter() const { return read("after"); }

    // The panel's process: the child of the window's shell.
    qint64 pid()
    {
        const QString shell = terminal.format(QStringLiteral("#{pane_pid}"));
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &entry : entries) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (comm) state ppid ...
            const QString line = QString::fromLatin1(stat.readAll());
            const QStringList after =
                line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
            if (after.size() > 1 && after.at(1) == shell &&
                line.contains(QLatin1String("(tarn57k-cli)")))
                return entry.toLongLong();
        }
        return -1;
    }

    TmuxTerminal terminal;

private:
    QByteArray read(const char *name) const
    {
        QFile file(mDir.filePath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir mDir;
};

#endif
