// The words the libraries give every front end, in Russian and in English: each verdict of a real
// exchange with the simulator (or with a peer that is not there), the byte counts' plural forms,
// the decimal comma, the status line, and the refusals of a connection string and of a record.
// The English beside them is what records and traces keep, byte for byte; a language we do not
// ship gives it too.
#include "connectionsettings.h"
#include "exchangestatus.h"
#include "keyexchange.h"
#include "keyframe.h"
#include "language.h"
#include "loopback.h"
#include "recordreader.h"
#include "simprocess.h"
#include "testsystem.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

const Language &inRussian()
{
    return Language::forNames({QStringLiteral("ru")});
}

const Language &german()
{
    return Language::forNames({QStringLiteral("de-DE")});
}

QRegularExpression exactly(const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

// The simulator with args, unless they say "closed": then a port on which nobody listens.
struct Peer
{
    std::unique_ptr<SimProcess> sim;
    QString dev; // host:port, as the words name it
    QString connection;

    bool start(const QStringList &args)
    {
        if (args == QStringList{QStringLiteral("closed")}) {
            const quint16 port = closedPort();
            dev = QStringLiteral("127.0.0.1:%1").arg(port);
            connection = QStringLiteral("dev=%1;adr=127").arg(dev);
            return port != 0;
        }
        if (args.isEmpty() || args.constFirst() != QLatin1String("none")) {
            sim = std::make_unique<SimProcess>(args);
            if (!sim->start())
                return false;
            dev = sim->device();
            connection = sim->connectionString();
        }
        return true;
    }
};

} // namespace

class tst_VerdictWords : public QObject
{
    Q_OBJECT

private slots:
    void everyVerdict_data();
    void everyVerdict();
    void byteCounts_data();
    void byteCounts();
    void statusLine();
    void connectionRefusals_data();
    void connectionRefusals();
    void keysHelpWraps();
    void recordWarnings();
};

void tst_VerdictWords::everyVerdict_data()
{
    // simArgs: the simulator's; "closed": nobody listens; "none": no peer, connection alone.
    // connection: "{sim}" is the simulator's connection string, "{dev}" its dev; what follows is
    // added to it. The patterns take %1 for the dev the words name.
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");

    const QString sim = QStringLiteral("{sim}");
    QTest::newRow("screen") << QStringList() << sim << QStringLiteral("\\d+ bytes in \\d+ ms")
                            << QStringLiteral("\\d+ байта? за \\d+ мс");
    QTest::newRow("damaged: a CRC that fails")
        << QStringList{QStringLiteral("--reply-hex"), QStringLiteral("616263574930")} << sim
        << QStringLiteral("reply of 6 bytes failed its CRC check")
        << QStringLiteral("ответ длиной 6 байт не прошёл проверку CRC");
    QTest::newRow("damaged: the device breaks off")
        << QStringList{QStringLiteral("--cut"), QStringLiteral("22")} << sim
        << QStringLiteral("reply cut off after 22 bytes: %1 closed the connection")
        << QStringLiteral("ответ длиной 22 байта оборван: %1 закрыл соединение");
    QTest::newRow("damaged: a serial server's text in place of a reply")
        << QStringList{QStringLiteral("--reply-hex"),
                       QString::fromLatin1(QByteArray("Port already in use\r\n").toHex()),
                       QStringLiteral("--cut"), QStringLiteral("21")}
        << sim << QStringLiteral("the far end sent text, not a reply: \"Port already in use\"")
        << QStringLiteral("другая сторона прислала текст, а не ответ: \"Port already in use\"");
    // A long text is cut, with its length counted in each language's forms.
    for (const int length : {81, 82, 100}) {
        const QByteArray text = QByteArray(length, 'x') + "\r\n";
        const QString shown = QStringLiteral("\"%1\"\\.\\.\\. ").arg(QString(80, QLatin1Char('x')));
        const QString russianCount = length == 81   ? QStringLiteral("81 символ")
                                     : length == 82 ? QStringLiteral("82 символа")
                                                    : QStringLiteral("100 символов");
        QTest::addRow("damaged: a text of %d characters, cut", length)
            << QStringList{QStringLiteral("--reply-hex"), QString::fromLatin1(text.toHex()),
                           QStringLiteral("--cut"), QString::number(text.size())}
            << sim
            << QStringLiteral("the far end sent text, not a reply: %1\\(%2 characters\\)")
                   .arg(shown)
                   .arg(length)
            << QStringLiteral("другая сторона прислала текст, а не ответ: %1\\(%2\\)")
                   .arg(shown, russianCount);
    }
    QTest::newRow("no reply: closed before the first byte")
        << QStringList{QStringLiteral("--cut"), QStringLiteral("0")} << sim
        << QStringLiteral("%1 closed the connection before replying")
        << QStringLiteral("%1 закрыл соединение, не ответив");
    // 1500 ms is 16 polls of 100 ms: the time-out as the link waits it, with one decimal.
    QTest::newRow("no reply: silence, with a decimal comma")
        << QStringList{QStringLiteral("--silent")} << sim + QStringLiteral(";timeout=1500")
        << QStringLiteral("no reply from %1 within 1\\.6 s")
        << QStringLiteral("нет ответа от %1 в течение 1,6 с");
    QTest::newRow("no reply, and the connection string names no address")
        << QStringList{QStringLiteral("--silent")} << QStringLiteral("dev={dev};timeout=500")
        << QStringLiteral("no reply from %1 within 0\\.6 s \\(the connection string names no "
                          "adr=, so the request was for address 0\\)")
        << QStringLiteral("нет ответа от %1 в течение 0,6 с \\(в строке подключения нет adr=, "
                          "поэтому запрос был к адресу 0\\)");
    QTest::newRow("unreachable: refused") << QStringList{QStringLiteral("closed")} << sim
                                          << QStringLiteral("connection to %1 refused")
                                          << QStringLiteral("в соединении с %1 отказано");
    QTest::newRow("unreachable: no host name")
        << QStringList{QStringLiteral("none")} << QStringLiteral("dev=:10001;adr=1")
        << QStringLiteral("no host name in \":10001\"")
        << QStringLiteral("в «:10001» нет имени хоста");
    // Device files, as a POSIX system names its serial ports; Windows refuses the names.
    if (noPseudoTerminals())
        return;
    QTest::newRow("unreachable: a file that is no serial port")
        << QStringList{QStringLiteral("none")} << QStringLiteral("dev=/dev/null;adr=1")
        << QStringLiteral("cannot open /dev/null: /dev/null is not a serial port")
        << QStringLiteral("не удаётся открыть /dev/null: /dev/null не является "
                          "последовательным портом");
    // The system's own words stay as it said them, inside the sentence.
    QTest::newRow("unreachable: no such device, in the system's words")
        << QStringList{QStringLiteral("none")} << QStringLiteral("dev=/nonexistent/ttyUSB9;adr=1")
        << QStringLiteral("cannot open /nonexistent/ttyUSB9: [^:]+")
        << QStringLiteral("не удаётся открыть /nonexistent/ttyUSB9: [^:]+");
}

void tst_VerdictWords::everyVerdict()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, connection);
    QFETCH(QString, english);
    QFETCH(QString, russian);

    Peer peer;
    QVERIFY(peer.start(simArgs));
    connection.replace(QLatin1String("{sim}"), peer.connection)
        .replace(QLatin1String("{dev}"), peer.dev);
    // The window's reading, which takes a dev the tools would refuse: its verdict is the one
    // the words are about.
    const ConnectionSettings settings =
        ConnectionSettings::parse(connection, ConnectionSettings::Reading::Lenient);
    const KeyResult result = runExchange(settings, UD);

    const QString dev = QRegularExpression::escape(peer.dev);
    const auto filled = [&dev](const QString &pattern) {
        return pattern.contains(QLatin1String("%1")) ? pattern.arg(dev) : pattern;
    };
    QVERIFY2(exactly(filled(english)).match(result.text).hasMatch(), qPrintable(result.text));
    // The record and the trace take the English: the phrase's English is the text.
    QCOMPARE(result.phrase.english(), result.text);
    QCOMPARE(result.textIn(Language::english()), result.text);
    QCOMPARE(result.textIn(german()), result.text);
    const QString shown = result.textIn(inRussian());
    QVERIFY2(exactly(filled(russian)).match(shown).hasMatch(), qPrintable(shown));
    // The system's words are the same in both.
    if (english.endsWith(QLatin1String("[^:]+")))
        QCOMPARE(shown.section(QStringLiteral(": "), 1),
                 result.text.section(QStringLiteral(": "), 1));
}

void tst_VerdictWords::byteCounts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");

    const auto row = [](int count, const char *english, const char *russian) {
        QTest::addRow("%d", count)
            << count << QString::fromUtf8(english) << QString::fromUtf8(russian);
    };
    row(1, "1 byte", "1 байт");
    row(2, "2 bytes", "2 байта");
    row(5, "5 bytes", "5 байт");
    row(21, "21 bytes", "21 байт");
    row(22, "22 bytes", "22 байта");
    row(25, "25 bytes", "25 байт");
    row(111, "111 bytes", "111 байт");
}

// A reply of count bytes that is no reply at all, judged: the count in each language's form.
void tst_VerdictWords::byteCounts()
{
    QFETCH(int, count);
    QFETCH(QString, english);
    QFETCH(QString, russian);

    // 'A' is not the address 127: no reply's start, so the reply ends with the line's silence.
    SimProcess sim(
        {QStringLiteral("--reply-hex"), QString::fromLatin1(QByteArray(count, 'A').toHex())});
    QVERIFY(sim.start());
    const ConnectionSettings settings =
        ConnectionSettings::parse(sim.connectionString(), ConnectionSettings::Reading::Strict);
    QVERIFY2(settings.isValid(), qPrintable(settings.errorString()));
    const KeyResult result = runExchange(settings, UD);
    QCOMPARE(result.verdict, Verdict::Damaged);
    QCOMPARE(result.text, QStringLiteral("reply of %1 failed its CRC check").arg(english));
    QCOMPARE(result.textIn(inRussian()),
             QStringLiteral("ответ длиной %1 не прошёл проверку CRC").arg(russian));
}

// The status line as the window, the terminal panel and the web page show it, through one
// exchange: busy with a key dropped, then the result; and how old the screen is.
void tst_VerdictWords::statusLine()
{
    SimProcess sim({QStringLiteral("--reply-hex"), QStringLiteral("616263574930")});
    QVERIFY(sim.start());
    const ConnectionSettings settings =
        ConnectionSettings::parse(sim.connectionString(), ConnectionSettings::Reading::Strict);

    ExchangeStatus status;
    QCOMPARE(status.line(0, Language::english()), QStringLiteral("ready: press a key"));
    QCOMPARE(status.line(0, inRussian()), QStringLiteral("готово: нажмите клавишу"));
    status.start(Up);
    status.dropKey(Dw);
    QCOMPARE(status.line(1250, Language::english()),
             QStringLiteral("busy 1.3 s: \">\" sent, waiting for the device (key \"<\" dropped)"));
    QCOMPARE(status.line(1250, inRussian()),
             QStringLiteral("занято 1,3 с: «>» отправлено, ожидание устройства (нажатие "
                            "клавиши «<» отброшено)"));
    QCOMPARE(status.busyTemplate(inRussian()),
             QStringLiteral("занято {s} с: «>» отправлено, ожидание устройства (нажатие "
                            "клавиши «<» отброшено)"));
    QCOMPARE(status.line(1250, german()), status.line(1250, Language::english()));

    status.finish(runExchange(settings, Up));
    QVERIFY(status.failed());
    QCOMPARE(status.line(0, Language::english()),
             QStringLiteral("ready; last key \">\": reply of 6 bytes failed its CRC check"));
    QCOMPARE(status.line(0, inRussian()),
             QStringLiteral("готово; последняя клавиша «>»: ответ длиной 6 байт не прошёл "
                            "проверку CRC"));
    status.setRecordError(Phrase("Record", "cannot write the record %1: %2")
                              .arg(QStringLiteral("/tmp/r.jsonl"))
                              .arg(QStringLiteral("No space left on device")));
    QCOMPARE(status.lastResult(inRussian()),
             QStringLiteral("ответ длиной 6 байт не прошёл проверку CRC; не удаётся записать "
                            "журнал обмена /tmp/r.jsonl: No space left on device"));

    QCOMPARE(ExchangeStatus::screenAgeText(12500, inRussian()),
             QStringLiteral("экран получен 12 с назад"));
    QCOMPARE(ExchangeStatus::screenAgeText(3 * 60000 + 5000, inRussian()),
             QStringLiteral("экран получен 3 мин назад"));
    QCOMPARE(ExchangeStatus::screenAgeText(2 * 3600000, Language::english()),
             QStringLiteral("screen 2 h old"));
    QCOMPARE(ExchangeStatus::ageWords(inRussian()).hours,
             QStringLiteral("экран получен {n} ч назад"));
    QCOMPARE(ExchangeStatus::noScreenText(inRussian()), QStringLiteral("экрана ещё нет"));
    QCOMPARE(ExchangeStatus::noScreenText(german()), QStringLiteral("no screen yet"));
}

void tst_VerdictWords::connectionRefusals_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");

    QTest::newRow("a port out of range")
        << "dev=127.0.0.1:99999;adr=1"
        << "dev=127.0.0.1:99999: port 99999 is not a whole number from 1 to 65535"
        << "dev=127.0.0.1:99999: порт 99999 — не целое число от 1 до 65535";
    QTest::newRow("a key in capitals")
        << "Dev=x"
        << "unknown item Dev=x: did you mean dev?"
        << "неизвестный элемент Dev=x: может быть, имелся в виду dev?";
    QTest::newRow("a key nothing like one")
        << "dev=x;colour=red"
        << "unknown item colour=red: the items are dev, baud, adr, gap, timeout and name"
        << "неизвестный элемент colour=red: допустимы dev, baud, adr, gap, timeout и name";
    QTest::newRow("a gap of nothing")
        << "dev=x;gap=0"
        << "gap=0 is not a silence the link can wait for: use auto or a whole number of "
           "milliseconds from 1 to 10000"
        << "gap=0 — недопустимая пауза: укажите auto или целое число миллисекунд от 1 до 10000";
    QTest::newRow("an IPv6 address without brackets")
        << "dev=::1:10001"
        << "dev=::1:10001: an IPv6 address goes in brackets: [::1]:10001"
        << "dev=::1:10001: адрес IPv6 пишется в квадратных скобках: [::1]:10001";
    QTest::newRow("empty") << ";"
                           << "the connection string is empty: name the device with "
                              "dev=, for example dev=127.0.0.1:10001;adr=127"
                           << "строка подключения пуста: укажите устройство в dev=, например "
                              "dev=127.0.0.1:10001;adr=127";
}

void tst_VerdictWords::connectionRefusals()
{
    QFETCH(QString, connection);
    QFETCH(QString, english);
    QFETCH(QString, russian);

    const ConnectionSettings settings =
        ConnectionSettings::parse(connection, ConnectionSettings::Reading::Strict);
    QCOMPARE(settings.errorString(), english);
    QCOMPARE(settings.errorPhrase().in(inRussian()), russian);
    QCOMPARE(settings.errorPhrase().in(german()), english);
}

// The keys' help in Russian: its longer words wrap within the width, each key's lines indented
// under its meaning, and nothing of the English is left in the words.
void tst_VerdictWords::keysHelpWraps()
{
    const QString english = ConnectionSettings::keysHelp(2, 79, Language::english());
    QCOMPARE(ConnectionSettings::keysHelp(2, 79, german()), english);
    const QString help = ConnectionSettings::keysHelp(2, 79, inRussian());
    const QStringList lines = help.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= ConnectionSettings::keys().size());
    for (const QString &line : lines)
        QVERIFY2(line.size() <= 79, qPrintable(line));
    QVERIFY2(lines.constFirst().startsWith(QLatin1String("  dev=device")), qPrintable(help));
    const QString flat = help.simplified();
    for (const char *said :
         {"от 1 до 10000 мс; по умолчанию: auto", "от 1 до 600000 мс; по умолчанию: 6000",
          "от 0 до 255; по умолчанию: 0", "адрес устройства на шине"})
        QVERIFY2(flat.contains(QString::fromUtf8(said)), qPrintable(help));
    for (const char *english : {"default", " to ", "the "})
        QVERIFY2(!flat.contains(QLatin1String(english)), qPrintable(help));
}

// A record's skipped lines as the programs warn of them.
void tst_VerdictWords::recordWarnings()
{
    RecordReader reader;
    reader.read("{\"v\":\"one\"}\n[1]\n{\"v\":1");
    QCOMPARE(reader.warnings().size(), 3);
    QCOMPARE(reader.warnings().at(0).toString(),
             QStringLiteral("line 1: \"v\" is not a version number"));
    QCOMPARE(reader.warnings().at(0).toPhrase().in(inRussian()),
             QStringLiteral("строка 1: «v» — не номер версии"));
    QCOMPARE(reader.warnings().at(1).toPhrase().in(inRussian()),
             QStringLiteral("строка 2: не объект JSON"));
    QVERIFY2(reader.warnings()
                 .at(2)
                 .toPhrase()
                 .in(inRussian())
                 .startsWith(QStringLiteral("строка 3: оборвана (не JSON (")),
             qPrintable(reader.warnings().at(2).toPhrase().in(inRussian())));
    QVERIFY2(reader.warnings().at(2).toString().startsWith(
                 QStringLiteral("line 3: cut off (not JSON (")),
             qPrintable(reader.warnings().at(2).toString()));

    Phrase error;
    QVERIFY(!reader.readFile(QDir::tempPath(), &error));
    QCOMPARE(error.english(),
             QStringLiteral("%1 is a directory, not a file").arg(QDir::tempPath()));
    QCOMPARE(error.in(inRussian()),
             QStringLiteral("%1 — каталог, а не файл").arg(QDir::tempPath()));
}

QTEST_GUILESS_MAIN(tst_VerdictWords)
#include "tst_verdictwords.moc"
