// Every verdict through every front end: the window's diagnostic line and its status bar,
// tarn57k-cli's exit code and line, and the terminal panel's status line, against the same
// faulty device. The tool's line after "tarn57k-cli: " is word for word the panel's status and
// the window's after their "last key" prefix.
#include "loopback.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "panelrun.h"
#include "programrun.h"
#include "simprocess.h"
#include "stdoutcapture.h"
#include "testsystem.h"
#include "workerwait.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QtTest>

#include <memory>

namespace {

// A cell of the table that cannot occur: the tool is never interrupted by a user, and a panel
// that was asked to stop shows nothing more.
const QString CannotOccur = QStringLiteral("(cannot occur)");

// The peer of a row: the simulator with these arguments, or nothing on a closed port.
struct Peer
{
    std::unique_ptr<SimProcess> sim;
    QString connection;
    QString address; // host:port, as the words name it

    bool start(const QStringList &simArgs)
    {
        if (simArgs == QStringList{QStringLiteral("closed")}) {
            const quint16 port = closedPort();
            address = QStringLiteral("127.0.0.1:%1").arg(port);
            connection = QStringLiteral("dev=%1;adr=127").arg(address);
            return port != 0;
        }
        sim = std::make_unique<SimProcess>(simArgs);
        if (!sim->start())
            return false;
        connection = sim->connectionString();
        address = sim->device();
        return true;
    }
};

struct WindowRun
{
    QString line;   // after "run"
    QString status; // the status bar's text once the exchange has ended
};

// The window's line after "run" and its status for one "<>" press, or for a press cut short by
// closing it.
WindowRun windowRun(const QString &connection, bool closeDuringExchange)
{
    StdoutCapture capture;
    WindowRun run;
    {
        MainWindow window;
        window.ui->lineEditConn->setText(connection);
        QTest::mouseClick(window.ui->pushButtonUD, Qt::LeftButton);
        if (closeDuringExchange) {
            QTest::qWait(300);
        } else {
            waitForExchange(window.mThread, 15000);
            QCoreApplication::processEvents();
            run.status = window.statusBar()->currentMessage();
        }
    }
    const QStringList lines = QString::fromLatin1(capture.take()).split(QLatin1Char('\n'));
    if (lines.value(0) != QLatin1String("run"))
        run.line = QStringLiteral("no run line: ") + lines.join(QLatin1Char('|'));
    else
        run.line = lines.value(1);
    return run;
}

struct CliRun
{
    int exitCode = -1;
    QString line;
};

CliRun cliRun(const QString &connection)
{
    const ProgramRun run = runProgram(
        QStringLiteral(TARN57K_CLI_PATH),
        {QStringLiteral("-c"), connection, QStringLiteral("--plain"), QStringLiteral("ud")});
    return {run.exitCode, run.err.trimmed()};
}

// The panel's status line after one "<>" press, from its "last key" prefix on.
QString panelStatus(const QString &connection)
{
    PanelRun panel;
    // Wide enough for the longest status line.
    if (!panel.start({QStringLiteral("-c"), connection}, {}, 160))
        return QStringLiteral("panel did not start");
    if (!panel.terminal.waitForText(QStringLiteral("ready: press a key")))
        return QStringLiteral("panel not ready: ") + panel.terminal.lastScreen;
    panel.terminal.keys({QStringLiteral("Enter")});
    const QString prefix = QStringLiteral("ready; last key \"<>\": ");
    if (!panel.terminal.waitForText(prefix, 15000))
        return QStringLiteral("no result: ") + panel.terminal.lastScreen;
    for (const QString &row : panel.terminal.lastScreen.split(QLatin1Char('\n'))) {
        const int at = row.indexOf(prefix);
        if (at >= 0) {
            panel.terminal.keys({QStringLiteral("q")});
            panel.waitForExit();
            return QStringLiteral("last key \"<>\": ") + row.mid(at + prefix.size()).trimmed();
        }
    }
    return QString();
}

QRegularExpression exactly(const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

} // namespace

class TestVerdicts : public QObject
{
    Q_OBJECT

private slots:
    void everyFrontEnd_data();
    void everyFrontEnd();
};

void TestVerdicts::everyFrontEnd_data()
{
    // The patterns take %1 for the device's host:port. Words: the tool's line after
    // "tarn57k-cli: ", the same as the panel's status after "last key "<>": ".
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("windowLine");
    QTest::addColumn<int>("cliExit");
    QTest::addColumn<QString>("words");

    QTest::newRow("screen") << QStringList() << QString() << 0
                            << QStringLiteral("\\d+ bytes in \\d+ ms");
    QTest::newRow("damaged: a CRC that fails")
        << QStringList{QStringLiteral("--reply-hex"), QStringLiteral("616263574930")}
        << QStringLiteral("ir=6, mCRC16=\\d+") << 4
        << QStringLiteral("reply of 6 bytes failed its CRC check");
    QTest::newRow("damaged: the device breaks off")
        << QStringList{QStringLiteral("--cut"), QStringLiteral("20")}
        << QStringLiteral("ir=20, mCRC16=\\d+") << 4
        << QStringLiteral("reply cut off after 20 bytes: %1 closed the connection");
    QTest::newRow("damaged: a serial server's text in place of a reply")
        << QStringList{QStringLiteral("--reply-hex"),
                       QString::fromLatin1(QByteArray("Port already in use\r\n").toHex()),
                       QStringLiteral("--cut"), QStringLiteral("21")}
        << QStringLiteral("ir=21, mCRC16=\\d+") << 4
        << QStringLiteral("the far end sent text, not a reply: \"Port already in use\"");
    QTest::newRow("no reply: closed before the first byte")
        << QStringList{QStringLiteral("--cut"), QStringLiteral("0")}
        << QStringLiteral("ir=0, mCRC16=47216") << 3
        << QStringLiteral("%1 closed the connection before replying");
    QTest::newRow("no reply: silence")
        << QStringList{QStringLiteral("--silent")} << QStringLiteral("ir=0, mCRC16=47216") << 3
        << QStringLiteral("no reply from %1 within 6\\.1 s");
    QTest::newRow("unreachable: refused")
        << QStringList{QStringLiteral("closed")} << QStringLiteral("ir=0, mCRC16=47216") << 5
        << QStringLiteral("connection to %1 refused");
    QTest::newRow("interrupted: the window closed during the exchange")
        << QStringList{QStringLiteral("--silent")} << QStringLiteral("ir=0, mCRC16=47216") << -1
        << CannotOccur;
}

void TestVerdicts::everyFrontEnd()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, windowLine);
    QFETCH(int, cliExit);
    QFETCH(QString, words);

    Peer peer;
    QVERIFY(peer.start(simArgs));
    const bool interrupted = words == CannotOccur;
    const QString address = QRegularExpression::escape(peer.address);

    const WindowRun window = windowRun(peer.connection, interrupted);
    if (windowLine.isEmpty())
        QVERIFY2(window.line.isEmpty(), qPrintable(window.line));
    else
        QVERIFY2(exactly(windowLine).match(window.line).hasMatch(), qPrintable(window.line));
    if (interrupted)
        return;

    const QString wordsHere = words.contains(QLatin1String("%1")) ? words.arg(address) : words;
    const QRegularExpression expected = exactly(wordsHere);
    // The window's status bar says the same words: after a failure first, with how old the
    // screen in view is (none came yet), and the key in its tool tip.
    const QString windowStatus = cliExit == 0
                                     ? QStringLiteral("ready; last key \"<>\": ") + wordsHere
                                     : wordsHere + QStringLiteral("; no screen yet");
    QVERIFY2(exactly(windowStatus).match(window.status).hasMatch(), qPrintable(window.status));
    const CliRun cli = cliRun(peer.connection);
    QCOMPARE(cli.exitCode, cliExit);
    if (cliExit != 0)
        QVERIFY2(cli.line.startsWith(QLatin1String("tarn57k-cli: ")) &&
                     expected.match(cli.line.mid(13)).hasMatch(),
                 qPrintable(cli.line));

    if (const char *why = noTerminalPanel())
        QSKIP(why);
    const QString status = panelStatus(peer.connection);
    const QString prefix = QStringLiteral("last key \"<>\": ");
    QVERIFY2(status.startsWith(prefix), qPrintable(status));
    QVERIFY2(expected.match(status.mid(prefix.size())).hasMatch(), qPrintable(status));
    if (cliExit != 0)
        QCOMPARE(status.mid(prefix.size()), cli.line.mid(13));
}

QTEST_MAIN(TestVerdicts)
#include "tst_verdicts.moc"
