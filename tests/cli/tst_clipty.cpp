// tarn57k-cli on a pseudo-terminal: one it may not open as its serial port, one as its standard
// output. Linux only: Windows has no pseudo-terminals.

#include "frames.h"
#include "programrun.h"
#include "ptypair.h"
#include "screenrenderer.h"
#include "simprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TARN57K_CLI_PATH
#error "TARN57K_CLI_PATH must name tarn57k-cli"
#endif

class TestCliPty : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serialPortWithoutPermission();
    void htmlOnATerminalShowsControlsAsQuestionMarks();
};

// The tool speaks its user's language and inherits the test's environment: the tests read its
// English, whatever language the machine running them has.
void TestCliPty::initTestCase()
{
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        qunsetenv(name);
    qputenv("LANG", "C");
}

void TestCliPty::serialPortWithoutPermission()
{
    PtyPair pty;
    QVERIFY2(pty.isValid(), "openpty failed");
    const char *name = pty.name();
    struct stat info
    {
    };
    QCOMPARE(::stat(name, &info), 0);
    const QString group = QString::fromLocal8Bit(getgrgid(info.st_gid)->gr_name);

    // Root may open anything, so root runs the tool as nobody; anyone else takes the right away
    // from the owner. The group may read and write the device, so the hint names the group.
    QStringList args{QStringLiteral("-c"), QStringLiteral("dev=%1").arg(QLatin1String(name)),
                     QStringLiteral("ud")};
    QTemporaryDir dir;
    ProgramRun run;
    if (::geteuid() == 0) {
        QCOMPARE(::chmod(name, 0660), 0);
        // The build tree may not be open to nobody: a copy of the tool in a folder that is.
        const QString copy = dir.filePath(QStringLiteral("tarn57k-cli"));
        QVERIFY(QFile::copy(QStringLiteral(TARN57K_CLI_PATH), copy));
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
        run = runProgram(QStringLiteral("setpriv"),
                         QStringList{QStringLiteral("--reuid=nobody"),
                                     QStringLiteral("--regid=nogroup"),
                                     QStringLiteral("--clear-groups"), copy} +
                             args);
    } else {
        QCOMPARE(::chmod(name, 0060), 0);
        run = runProgram(QStringLiteral(TARN57K_CLI_PATH), args);
    }
    QCOMPARE(run.err, QStringLiteral("tarn57k-cli: cannot open %1: Permission denied (is your user "
                                     "in the group %2?)\n")
                          .arg(QLatin1String(name), group));
    QCOMPARE(run.exitCode, 5);
}

void TestCliPty::htmlOnATerminalShowsControlsAsQuestionMarks()
{
    const QByteArray reply = screenReply("A\x1b]0;pwned\x1b\\B\x1b[2J\x7f\x01"
                                         "C");
    SimProcess sim({QStringLiteral("--reply-hex"), QString::fromLatin1(reply.toHex())});
    QVERIFY(sim.start());

    // The program's standard output is the slave of a pseudo-terminal: a terminal.
    PtyPair pty;
    QVERIFY2(pty.isValid(), "openpty failed");
    QProcess cli;
    cli.setStandardOutputFile(QString::fromLocal8Bit(pty.name()));
    cli.start(QStringLiteral(TARN57K_CLI_PATH), {QStringLiteral("-c"), sim.connectionString(),
                                                 QStringLiteral("--html"), QStringLiteral("ud")});
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), 0);
    QByteArray seen;
    char chunk[4096];
    pollfd readable{pty.master(), POLLIN, 0};
    while (::poll(&readable, 1, 200) > 0) {
        const ssize_t n = ::read(pty.master(), chunk, sizeof chunk);
        if (n <= 0)
            break;
        seen.append(chunk, int(n));
    }

    QString expected = screenToHtml(reply.constData(), reply.size());
    expected.replace(QChar(0x1b), QLatin1Char('?')).replace(QChar(0x7f), QLatin1Char('?'));
    // The terminal's line discipline turns the line feed into CR LF.
    QCOMPARE(QString::fromUtf8(seen), expected + QStringLiteral("\r\n"));
    QVERIFY(!seen.contains('\x1b'));
}

QTEST_GUILESS_MAIN(TestCliPty)
#include "tst_clipty.moc"
