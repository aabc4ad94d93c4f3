#include "frames.h"
#include "keyframe.h"
#include "panelrun.h"
#include "programrun.h"
#include "recordreader.h"
#include "webprocess.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

ProgramRun runCli(const QStringList &args)
{
    return runProgram(QStringLiteral(TARN57K_CLI_PATH), args);
}

QVector<ExchangeRecord> readRecord(const QString &path)
{
    RecordReader reader;
    QString error;
    QVector<ExchangeRecord> records;
    if (!reader.readFile(path, &error) || !reader.warnings().isEmpty())
        return records;
    for (const RecordReader::Line &line : reader.lines())
        records << line.record;
    return records;
}

// The verdict's words without what differs from run to run: the peer and the time taken.
QString stableText(const ExchangeRecord &record)
{
    QString text = record.text;
    text.replace(record.dev, QStringLiteral("PEER"));
    text.replace(QRegularExpression(QStringLiteral("\\d+ ms")), QStringLiteral("N ms"));
    return text;
}

// A reply the tool accepts: the device's header, a body, its CRC.
QByteArray validReply(unsigned char key, const QByteArray &body)
{
    QByteArray reply = QByteArray("\x7f\x42") + char(key) + body;
    quint16 crc = 0;
    crc16(crc, reply.constData(), reply.size());
    return reply + char(crc & 0xFF) + char(crc >> 8);
}

QByteArray lineFor(const QString &name, KeyCommand command, const QByteArray &reply,
                   const char *outcome, const char *verdict)
{
    ExchangeRecord record;
    record.time = QDateTime::currentDateTimeUtc();
    record.name = name;
    record.dev = QStringLiteral("127.0.0.1:10001");
    record.adr = 127;
    record.command = command;
    record.request = QByteArray::fromHex("7f4202f179");
    if (!reply.isEmpty())
        record.chunks = {{reply, 5}};
    outcomeFromName(QLatin1String(outcome), &record.outcome);
    verdictFromName(QLatin1String(verdict), &record.verdict);
    return recordLine(record);
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Until the file holds count lines, or msecs have passed.
bool waitForLines(const QString &path, int count, int msecs = 15000)
{
    QDeadlineTimer deadline(msecs);
    for (;;) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().count('\n') >= count)
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
}

} // namespace

class TestReplay : public QObject
{
    Q_OBJECT

private slots:
    void replayGivesBackTheRecordedExchanges_data();
    void replayGivesBackTheRecordedExchanges();
    void brokenLinesPlayWhatTheyCan();
    void recordOfSeveralDevicesNeedsOneChosen();
    void unopenableRecordStopsTheToolFirst_data();
    void unopenableRecordStopsTheToolFirst();
    void panelRecordsAPress();
    void panelRecordsTheExchangeItsQuitCutShort();
    void panelSaysAFailedRecordAtOnceAndEndsWithIt();
    void webPanelRecordsAPress();

private:
    QTemporaryDir mDir;
};

// A silent device is given up on after a second rather than the default six, before and in the
// replay alike. A reply ends after half a second of silence rather than one poll, so that a
// simulator or a reader held up on a loaded machine does not cut a reply in pieces short.
const QString Quick = QStringLiteral(";timeout=1000;gap=500");

void TestReplay::replayGivesBackTheRecordedExchanges_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("pieceBytes");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("pieces with pauses") << QStringList{"--chunk", "30", "--chunk-pause", "60"} << 30
                                        << 60 << QStringList{"up", "up", "dw"} << "screen";
    QTest::newRow("bad CRC") << QStringList{"--bad-crc"} << 0 << 0 << QStringList{"ud"}
                             << "damaged";
    QTest::newRow("cut off") << QStringList{"--cut", "20"} << 0 << 0 << QStringList{"up"}
                             << "damaged";
    QTest::newRow("closed before a byte")
        << QStringList{"--cut", "0"} << 0 << 0 << QStringList{"dw"} << "no-reply";
    QTest::newRow("silent") << QStringList{"--silent"} << 0 << 0 << QStringList{"up"} << "no-reply";
}

// The pauses are judged by what the simulator was asked to do, never by how a reader on a loaded
// machine happened to see the pieces: a reader can be late but never early. The first simulator
// was asked to send its last piece (pieces - 1) * pause after the request, so the record cannot
// show it sooner; the replay was given that record, so its reader cannot see the last piece
// sooner than the record says. A replay that sent the reply at once would.
void TestReplay::replayGivesBackTheRecordedExchanges()
{
    QFETCH(QStringList, faults);
    QFETCH(int, pieceBytes);
    QFETCH(int, pauseMs);
    QFETCH(QStringList, keys);
    QFETCH(QString, verdict);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString recorded = mDir.filePath(tag + QStringLiteral(".jsonl"));
    const QString replayed = mDir.filePath(tag + QStringLiteral("-replayed.jsonl"));

    // One run per key, since the tool stops at the first exchange without a screen; each appends.
    QVector<int> exitCodes;
    {
        SimProcess sim(faults);
        QVERIFY(sim.start());
        for (const QString &key : qAsConst(keys))
            exitCodes << runCli({"-c", sim.connectionString() + Quick, "--record", recorded, key})
                             .exitCode;
    }
    SimProcess replay({"--replay", recorded});
    QVERIFY(replay.start());
    for (int i = 0; i < keys.size(); ++i) {
        const ProgramRun run =
            runCli({"-c", replay.connectionString() + Quick, "--record", replayed, keys.at(i)});
        QCOMPARE(run.exitCode, exitCodes.at(i));
    }

    const QVector<ExchangeRecord> before = readRecord(recorded);
    const QVector<ExchangeRecord> after = readRecord(replayed);
    QCOMPARE(before.size(), keys.size());
    QCOMPARE(after.size(), keys.size());
    // Clocks read in whole milliseconds on both sides.
    const qint64 slackMs = 5;
    for (int i = 0; i < keys.size(); ++i) {
        const ExchangeRecord &was = before.at(i);
        const ExchangeRecord &is = after.at(i);
        QCOMPARE(verdictName(was.verdict), verdict);
        QCOMPARE(is.verdict, was.verdict);
        QCOMPARE(is.outcome, was.outcome);
        QCOMPARE(is.reply().toHex(), was.reply().toHex());
        QCOMPARE(stableText(is), stableText(was));
        QVERIFY(is.dev != was.dev);
        QCOMPARE(is.chunks.isEmpty(), was.chunks.isEmpty());
        if (was.chunks.isEmpty())
            continue;
        const int size = was.reply().size();
        const int pieces = pieceBytes > 0 ? (size + pieceBytes - 1) / pieceBytes : 1;
        const qint64 askedLastMs = qint64(pieces - 1) * pauseMs;
        if (pauseMs > 0)
            QVERIFY2(askedLastMs >= 100,
                     qPrintable(QStringLiteral("a reply of %1 bytes").arg(size)));
        const qint64 wasLastMs = was.chunks.last().ms;
        const qint64 isLastMs = is.chunks.last().ms;
        QVERIFY2(
            wasLastMs >= askedLastMs - slackMs,
            qPrintable(
                QStringLiteral("recorded at %1 ms, sent at %2").arg(wasLastMs).arg(askedLastMs)));
        QVERIFY2(
            isLastMs >= wasLastMs - slackMs,
            qPrintable(
                QStringLiteral("replayed at %1 ms, recorded at %2").arg(isLastMs).arg(wasLastMs)));
    }
}

void TestReplay::brokenLinesPlayWhatTheyCan()
{
    const QString path = mDir.filePath(QStringLiteral("broken.jsonl"));
    const QByteArray up = validReply(0x01, "up");
    const QByteArray dw = validReply(0x02, "down");
    QByteArray oddHex = lineFor("d", Dw, dw, "reply", "screen");
    oddHex.replace("\"req\":\"7f4202f179\"", "\"req\":\"7f4202f17\"");
    QByteArray wrongKind = lineFor("d", Up, up, "reply", "screen");
    wrongKind.replace("\"adr\":127", "\"adr\":\"127\"");
    const QByteArray contents = lineFor("d", Up, up, "reply", "screen")             // 1
                                + "request 7F 42 02 F1 79\n"                        // 2: not JSON
                                + lineFor("d", Up, {}, "refused", "unreachable")    // 3
                                + oddHex                                            // 4
                                + wrongKind                                         // 5
                                + lineFor("d", Dw, dw, "reply", "screen")           // 6
                                + lineFor("d", Up, up, "reply", "screen").left(60); // 7: torn
    QVERIFY(writeFile(path, contents));

    SimProcess sim({"--replay", path});
    QVERIFY(sim.start());
    QVERIFY(sim.waitForLines("replay: ", 1));
    const QStringList lines = sim.takeLines();
    QStringList warned;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("warning: line ")))
            warned << line.section(QLatin1Char(' '), 2, 2).chopped(1);
    }
    QCOMPARE(warned, (QStringList{"2", "3", "4", "5", "7"}));
    QVERIFY2(lines.contains(QStringLiteral("replay: 2 recorded exchanges from ") + path),
             qPrintable(lines.join('\n')));

    QCOMPARE(runCli({"-c", sim.connectionString(), "--hex", "up"}).exitCode, 0);
    QCOMPARE(runCli({"-c", sim.connectionString(), "--hex", "dw"}).exitCode, 0);
    // Used up: no answer, and the simulator says so.
    QCOMPARE(runCli({"-c", sim.connectionString(), "up"}).exitCode, 3);
    QVERIFY(sim.waitForLines("replay: no recorded reply left for key \">\"", 1));
}

void TestReplay::recordOfSeveralDevicesNeedsOneChosen()
{
    const QString path = mDir.filePath(QStringLiteral("two.jsonl"));
    QVERIFY(writeFile(path, lineFor("north", Up, validReply(0x01, "N"), "reply", "screen") +
                                lineFor("south", Up, validReply(0x01, "S"), "reply", "screen")));
    const ProgramRun refused = runProgram(QStringLiteral(TARN57K_SIM_PATH),
                                          {"--listen", "127.0.0.1:0", "--replay", path}, 10000);
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("\"north\", \"south\"") && refused.err.count('\n') == 1,
             qPrintable(refused.err));

    SimProcess sim({"--replay", path, "--device", "south"});
    QVERIFY(sim.start());
    const ProgramRun cli = runCli({"-c", sim.connectionString(), "--hex", "up"});
    QCOMPARE(cli.exitCode, 0);
    QCOMPARE(cli.out.trimmed(), validReply(0x01, "S").toHex(' ').toUpper());
}

void TestReplay::unopenableRecordStopsTheToolFirst_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line"); // "DIR" stands for the test's directory
    const QString directory = QStringLiteral("DIR is a directory, not a file");
    QTest::newRow("tarn57k-cli keys, a directory")
        << TARN57K_CLI_PATH << QStringList{"--record", "DIR", "up"} << 7
        << QStringLiteral("tarn57k-cli: ") + directory;
    QTest::newRow("tarn57k-web, a directory")
        << TARN57K_WEB_PATH << QStringList{"--record", "DIR", "--listen", "127.0.0.1:0"} << 5
        << QStringLiteral("tarn57k-web: ") + directory;
    QTest::newRow("tarn57k-cli keys, no file name")
        << TARN57K_CLI_PATH << QStringList{"--record", "", "up"} << 2
        << QStringLiteral("tarn57k-cli: --record needs a file name");
    QTest::newRow("tarn57k-web, no file name")
        << TARN57K_WEB_PATH << QStringList{"--record", "", "--listen", "127.0.0.1:0"} << 2
        << QStringLiteral("tarn57k-web: --record needs a file name");
}

void TestReplay::unopenableRecordStopsTheToolFirst()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    SimProcess sim;
    QVERIFY(sim.start());
    args.replaceInStrings(QStringLiteral("DIR"), mDir.path());
    const ProgramRun run = runProgram(program, QStringList{"-c", sim.connectionString()} + args);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, line.replace(QStringLiteral("DIR"), mDir.path()) + QLatin1Char('\n'));
    // Nothing was pressed.
    QVERIFY(!sim.waitForLines("request ", 1, 300));
}

void TestReplay::panelRecordsAPress()
{
    const QString path = mDir.filePath(QStringLiteral("panel.jsonl"));
    SimProcess sim;
    QVERIFY(sim.start());
    PanelRun panel;
    QVERIFY(panel.start({"-c", sim.connectionString() + ";name=bench", "--record", path}));
    QVERIFY2(panel.terminal.waitForText(QStringLiteral("ready: press a key")),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"Right"}));
    QVERIFY(waitForLines(path, 1));
    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(), 0);
    const QVector<ExchangeRecord> records = readRecord(path);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().name, QStringLiteral("bench"));
    QCOMPARE(records.first().command, int(Up));
    QCOMPARE(records.first().verdict, Verdict::Screen);
}

// q while the device is awaited ends the panel at once; the exchange goes into the record as
// interrupted, with the request that the device got.
void TestReplay::panelRecordsTheExchangeItsQuitCutShort()
{
    const QString path = mDir.filePath(QStringLiteral("quit.jsonl"));
    SimProcess sim({"--silent"});
    QVERIFY(sim.start());
    PanelRun panel;
    QVERIFY(panel.start(
        {"-c", sim.connectionString() + ";name=bench;timeout=60000", "--record", path}));
    QVERIFY2(panel.terminal.waitForText(QStringLiteral("ready: press a key")),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"Left"}));
    QVERIFY(sim.waitForLines("request ", 1));
    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(30000), 0);
    const QVector<ExchangeRecord> records = readRecord(path);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().name, QStringLiteral("bench"));
    QCOMPARE(records.first().command, int(Dw));
    QCOMPARE(records.first().outcome, LinkOutcome::Interrupted);
    QCOMPARE(records.first().verdict, Verdict::Interrupted);
    QCOMPARE(records.first().request.toHex(), keyRequest(127, Dw).toHex());
}

// A record that takes no line: the status line says so after the press that failed to go in,
// the panel goes on, and quitting ends it with the record's exit code.
void TestReplay::panelSaysAFailedRecordAtOnceAndEndsWithIt()
{
    SimProcess sim;
    QVERIFY(sim.start());
    PanelRun panel;
    QVERIFY(panel.start({"-c", sim.connectionString(), "--record", "/dev/full"}, {}, 160));
    QVERIFY2(panel.terminal.waitForText(QStringLiteral("ready: press a key")),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"Right"}));
    QVERIFY2(panel.terminal.waitForText(QStringLiteral("/dev/full")),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(), 7);
}

void TestReplay::webPanelRecordsAPress()
{
    const QString path = mDir.filePath(QStringLiteral("web.jsonl"));
    SimProcess sim;
    QVERIFY(sim.start());
    WebProcess web({"-c", sim.connectionString() + ";name=bench", "--record", path});
    QVERIFY(web.start());
    QCOMPARE(web.press(0, "dw", web.operatorToken()).status, 202);
    QVERIFY(waitForLines(path, 1));
    QCOMPARE(web.terminate(), 0);
    const QVector<ExchangeRecord> records = readRecord(path);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().name, QStringLiteral("bench"));
    QCOMPARE(records.first().dev, sim.device());
    QCOMPARE(records.first().command, int(Dw));
    QCOMPARE(records.first().verdict, Verdict::Screen);
}

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
