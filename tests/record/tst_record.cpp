/*
 * Checks that a recorded exchange survives being written as a line of JSON and read back, and that
 * damaged lines or unusable paths are refused with a reason. The tests start from one hand-made
 * exchange, which recordOf and recordLine turn into a line; that line goes straight to
 * parseRecordLine, or as file contents to RecordReader. Damaged input is made by changing one
 * field of a good line, so that a warning can be put down to that field. The file tests write
 * through RecordWriter into a temporary directory and judge the result by what RecordReader finds
 * there.
 */
#include "devicelink.h"
#include "keyframe.h"
#include "recordreader.h"
#include "recordwriter.h"
#include "settings.h"
#include "testsystem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <thread>
#include <vector>

namespace {

// An exchange as pressKey leaves it: a reply in three pieces that ended with the device closing.
KeyResult cutOffResult(int replyBytes = 40)
{
    KeyResult result;
    result.command = Up;
    result.request = QByteArray::fromHex("7f4202f179");
    result.reply = QByteArray(replyBytes, '\x07');
    // The last piece takes what the division leaves, so the pieces always add up to replyBytes: 40
    // gives 13, 13 and 14.
    const int third = replyBytes / 3;
    result.chunks = {{third, 12}, {third, 63}, {replyBytes - 2 * third, 118}};
    result.verdict = Verdict::Damaged;
    result.outcome = LinkOutcome::Closed;
    result.text = QStringLiteral("reply cut off after 40 bytes: 127.0.0.1:10001 closed the "
                                 "connection");
    result.elapsedMs = 125;
    return result;
}

QByteArray goodLine()
{
    // The time is fixed and has milliseconds, so each call gives the same line and
    // lineKeepsTheExchange can look for the .123 both in the text and after parsing.
    return recordLine(recordOf(
        recordedDevice(settings(QStringLiteral("dev=127.0.0.1:10001;adr=9;name=b"))),
        cutOffResult(),
        QDateTime::fromString(QStringLiteral("2024-05-01T12:00:00.123Z"), Qt::ISODateWithMs)));
}

// goodLine with one field set to value, or removed when value is undefined.
QByteArray withField(const char *field, const QJsonValue &value)
{
    QJsonObject object = QJsonDocument::fromJson(goodLine()).object();
    if (value.isUndefined())
        object.remove(QLatin1String(field));
    else
        object.insert(QLatin1String(field), value);
    // Compact JSON has no newline at its end. Without the one added here the line would count as
    // torn, and the field under test would not be what the warning is about.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

class TestRecord : public QObject
{
    Q_OBJECT

private slots:
    void lineKeepsTheExchange();
    void lineSaysWhatEndedTheReply_data();
    void lineSaysWhatEndedTheReply();
    void brokenLinesAreSkippedByNumber_data();
    void brokenLinesAreSkippedByNumber();
    void newFileIsPrivateAndAppendedTo();
    void unopenableFileSaysWhy();
    void directoryIsRefusedAlikeForBothWays();
    void concurrentWritersNeverInterleave();
};

void TestRecord::lineKeepsTheExchange()
{
    const QByteArray line = goodLine();
    QVERIFY(line.endsWith('\n'));
    // One newline in all, the one at the end: a newline within the record would split it into two
    // broken lines for a reader that goes line by line.
    QCOMPARE(line.count('\n'), 1);
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    // The names scripts read; a change here breaks them.
    QCOMPARE(object.value("v").toInt(), 1);
    QCOMPARE(object.value("t").toString(), QStringLiteral("2024-05-01T12:00:00.123Z"));
    QCOMPARE(object.value("name").toString(), QStringLiteral("b"));
    QCOMPARE(object.value("dev").toString(), QStringLiteral("127.0.0.1:10001"));
    QCOMPARE(object.value("adr").toInt(), 9);
    QCOMPARE(object.value("key").toString(), QStringLiteral("up"));
    QCOMPARE(object.value("label").toString(), QStringLiteral(">"));
    QCOMPARE(object.value("req").toString(), QStringLiteral("7f4202f179"));
    QCOMPARE(object.value("outcome").toString(), QStringLiteral("closed"));
    QCOMPARE(object.value("verdict").toString(), QStringLiteral("damaged"));
    QCOMPARE(object.value("ms").toInt(), 125);
    QCOMPARE(object.value("chunks").toArray().size(), 3);
    QCOMPARE(object.value("chunks").toArray().at(1).toObject().value("ms").toInt(), 63);

    ExchangeRecord back;
    QString why;
    // The parser is given the line without its newline.
    QVERIFY2(parseRecordLine(line.chopped(1), &back, &why), qPrintable(why));
    QCOMPARE(back.reply(), cutOffResult().reply);
    QCOMPARE(back.chunks.size(), 3);
    QCOMPARE(back.chunks.at(2).ms, qint64(118));
    QCOMPARE(back.command, int(Up));
    QCOMPARE(back.text, cutOffResult().text);
    // Shows that the milliseconds come back too: 12:00:00.123 leaves 123, while a time cut to
    // whole seconds would leave 0.
    QCOMPARE(back.time.toMSecsSinceEpoch() % 1000, qint64(123));
}

void TestRecord::lineSaysWhatEndedTheReply_data()
{
    // The enum travels as an int, so the column needs no metatype declared for ReplyEnd.
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("word"); // empty: no "end" in the line

    QTest::newRow("whole, then the grace") << int(ReplyEnd::Whole) << QStringLiteral("whole");
    QTest::newRow("silence") << int(ReplyEnd::Silence) << QStringLiteral("silence");
    // Any other outcome, and every line written before the field was: none.
    QTest::newRow("no reply to end") << int(ReplyEnd::None) << QString();
}

void TestRecord::lineSaysWhatEndedTheReply()
{
    QFETCH(int, end);
    QFETCH(QString, word);

    KeyResult result = cutOffResult();
    result.outcome = LinkOutcome::Reply;
    result.end = ReplyEnd(end);
    const QByteArray line = recordLine(
        recordOf(recordedDevice(settings(QStringLiteral("dev=127.0.0.1:10001;adr=9"))), result));
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    // Presence is checked apart from the value, because a missing field and an empty one both read
    // as an empty string in the next check.
    QCOMPARE(object.contains(QLatin1String("end")), !word.isEmpty());
    QCOMPARE(object.value(QLatin1String("end")).toString(), word);
    ExchangeRecord back;
    QString why;
    QVERIFY2(parseRecordLine(line.chopped(1), &back, &why), qPrintable(why));
    QCOMPARE(int(back.end), end);
}

void TestRecord::brokenLinesAreSkippedByNumber_data()
{
    QTest::addColumn<QByteArray>("broken");
    QTest::addColumn<QString>("why");
    // The cut drops the newline with the rest. This is the only row without one, which is how the
    // test knows it as torn.
    QTest::newRow("torn last line") << goodLine().left(70) << "line 3: cut off";
    QTest::newRow("not JSON") << QByteArray("request 7F 42 02 F1 79\n") << "line 3: not JSON";
    QTest::newRow("a list, not an object") << QByteArray("[1,2]\n") << "line 3: not a JSON object";
    QTest::newRow("another version") << withField("v", 2) << "line 3: version 2";
    // The same 125 as in a good line, so only the JSON type is wrong.
    QTest::newRow("ms as text") << withField("ms", QStringLiteral("125")) << "line 3: \"ms\"";
    QTest::newRow("adr out of range") << withField("adr", 300) << "line 3: \"adr\"";
    QTest::newRow("unknown key") << withField("key", QStringLiteral("left")) << "line 3: \"key\"";
    QTest::newRow("hex of odd length")
        << withField("req", QStringLiteral("7f4202f17")) << "line 3: \"req\"";
    QTest::newRow("hex with a space")
        << withField("req", QStringLiteral("7f 420")) << "line 3: \"req\"";
    QTest::newRow("chunk of odd length")
        << withField("chunks", QJsonArray{QJsonObject{{"ms", 3}, {"hex", "7f4"}}})
        << "line 3: \"chunks\"";
    QTest::newRow("chunk without time")
        << withField("chunks", QJsonArray{QJsonObject{{"hex", "7f"}}}) << "line 3: \"chunks\"";
    QTest::newRow("unknown verdict")
        << withField("verdict", QStringLiteral("fine")) << "line 3: \"verdict\"";
    QTest::newRow("outcome missing")
        << withField("outcome", QJsonValue::Undefined) << "line 3: \"outcome\"";
    QTest::newRow("an end of no known kind")
        << withField("end", QStringLiteral("early")) << "line 3: \"end\"";
    // Not the same as no "end" at all, which is accepted and read as ReplyEnd::None.
    QTest::newRow("an empty end") << withField("end", QString()) << "line 3: \"end\"";
    QTest::newRow("an end as a number") << withField("end", 1) << "line 3: \"end\"";
}

void TestRecord::brokenLinesAreSkippedByNumber()
{
    QFETCH(QByteArray, broken);
    QFETCH(QString, why);
    // Two good lines, the broken one as line 3, and one more good line unless the broken one is
    // torn (it is the last then).
    const bool torn = !broken.endsWith('\n');
    // The second line gets another key so that the check of lines().at(1) can tell it from the
    // first.
    QByteArray contents = goodLine() + goodLine().replace("\"up\"", "\"dw\"") + broken;
    if (!torn)
        contents += goodLine();
    RecordReader reader;
    reader.read(contents);
    QCOMPARE(reader.warnings().size(), 1);
    QCOMPARE(reader.warnings().first().line, 3);
    const QString warning = reader.warnings().first().toString();
    QVERIFY2(warning.startsWith(why), qPrintable(warning));
    // Good lines on both sides of the broken one are kept. Numbers count lines of the contents,
    // skipped ones included, so the third record kept has number 4.
    QCOMPARE(reader.lines().size(), torn ? 2 : 3);
    QCOMPARE(reader.lines().at(1).record.command, int(Dw));
    if (!torn)
        QCOMPARE(reader.lines().at(2).number, 4);
}

void TestRecord::newFileIsPrivateAndAppendedTo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.jsonl"));
    // With no mask the mode seen below is the one the writer asked for. Under a mask of 077 even a
    // file created with 0666 would come out as 0600 and pass.
    const mode_t mask = ::umask(0);
    // The second run opens a file that already exists, through a new writer; finding two lines
    // afterwards shows that opening does not empty it.
    for (int run = 0; run < 2; ++run) {
        RecordWriter writer;
        QString error;
        QVERIFY2(writer.open(path, &error), qPrintable(error));
        QVERIFY(writer.append(
            recordOf(recordedDevice(settings(QStringLiteral("dev=COM3"))), cutOffResult())));
    }
    ::umask(mask);
    RecordReader reader;
    QString error;
    QVERIFY(reader.readFile(path, &error));
    QCOMPARE(reader.lines().size(), 2);
    QVERIFY(reader.warnings().isEmpty());
    // Appending is checked before this point, so that part still counts where the modes cannot be
    // tested.
    if (const char *why = noFileModes())
        QSKIP(why);
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask leaves out the file type, which st_mode holds as well.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
}

void TestRecord::unopenableFileSaysWhy()
{
    QTemporaryDir dir;
    RecordWriter writer;
    QString error;
    // The directory "missing" does not exist, and open must not make up for that.
    QVERIFY(!writer.open(dir.filePath(QStringLiteral("missing/record.jsonl")), &error));
    QVERIFY2(error.contains(QStringLiteral("missing/record.jsonl")), qPrintable(error));
    QVERIFY(!writer.isOpen());
}

// Written to or read, a directory is refused in the same words.
void TestRecord::directoryIsRefusedAlikeForBothWays()
{
    QTemporaryDir dir;
    const QString words = dir.path() + QStringLiteral(" is a directory, not a file");
    RecordWriter writer;
    QString error;
    QVERIFY(!writer.open(dir.path(), &error));
    QCOMPARE(error, words);
    QVERIFY(!writer.isOpen());
    RecordReader reader;
    QVERIFY(!reader.readFile(dir.path(), &error));
    QCOMPARE(error, words);
}

void TestRecord::concurrentWritersNeverInterleave()
{
    // Lines from 3 bytes of reply to 16 KB, from writers of their own (as processes are) and from
    // one shared by several threads (as the web panel's lines are), all appending at once.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.jsonl"));
    RecordWriter shared;
    QString error;
    QVERIFY(shared.open(path, &error));
    constexpr int Threads = 8;
    constexpr int Lines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // rest is captured by reference and must outlive the threads, hence the joins before
        // anything is read.
        threads.emplace_back([&, t] {
            RecordWriter own;
            QString why;
            RecordWriter *writer = &shared;
            // Even threads open the file for themselves and odd ones use the shared writer: four
            // of each.
            if (t % 2 == 0) {
                own.open(path, &why);
                writer = &own;
            }
            for (int i = 0; i < Lines; ++i) {
                // Every fifth line carries a reply of RxCapacity bytes, the others 3 to 302,
                // varying by thread and line: t = 1, i = 1 gives 3 + 38 = 41.
                const int size = (i % 5 == 0) ? DeviceLink::RxCapacity : 3 + (t * 37 + i) % 300;
                // Results are not checked inside the thread; a line that failed to go in shows up
                // in the count below.
                writer->append(
                    recordOf(recordedDevice(settings(QStringLiteral("dev=COM3;name=t%1").arg(t))),
                             cutOffResult(size)));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    RecordReader reader;
    QVERIFY(reader.readFile(path, &error));
    // value(0) rather than first(), since the message may be built even when the check passes and
    // the list is empty.
    QVERIFY2(reader.warnings().isEmpty(), qPrintable(reader.warnings().value(0).toString()));
    // 8 threads of 150 lines make 1200, and the names t0 to t7 must all be found.
    QCOMPARE(reader.lines().size(), Threads * Lines);
    QCOMPARE(reader.deviceNames().size(), Threads);
}

QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
