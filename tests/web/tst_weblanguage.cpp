// tarn57k-web in the languages of its two kinds of people: --help and refusals in the language
// of whoever runs it, the page and the devices' status in each viewer's, from the
// Accept-Language of their requests. The server's own language never reaches a viewer, and
// neither reaches what machines read: the record, the links, the exit codes, the answers' fields.
#include "frames.h"
#include "simprocess.h"
#include "webprocess.h"
#include "webtestkit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include "programrun.h"

namespace {

// The test machine's environment with its own language settings taken out, so that the result
// depends on the arguments alone. The rest, such as the paths, stays as the programs may need it.
QProcessEnvironment environmentWith(const QString &lang, const QString &language = QString())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All four go, not just LANG: LC_ALL and LC_MESSAGES outrank LANG, and LANGUAGE outranks them
    // for messages, so one left over from the machine would decide the language instead of the
    // row.
    for (const char *name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), lang);
    // An empty argument leaves LANGUAGE unset rather than set to nothing, so the "LANG alone" rows
    // test just that.
    if (!language.isEmpty())
        environment.insert(QStringLiteral("LANGUAGE"), language);
    return environment;
}

// A screen in Latin letters, so that any Cyrillic comes from Tarn57K.
const QByteArray LatinScreen = "\x01MAIN MENU\n\x02Pressure 101.3 kPa";

// U+0400 to U+04FF is the Cyrillic block. One match is enough to tell that Russian got into a
// text, which is how the tests below look for words in the wrong language.
const QRegularExpression Cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));

// The device's status as one viewer reads it: /api/state asked in their language.
QJsonObject stateIn(WebProcess &server, const QByteArray &acceptLanguage)
{
    // The token is the viewer's, as reading the state needs no right to press.
    const HttpReply reply =
        httpExchange(server.port(), requestText("GET", "/api/state", server.host(),
                                                bearer(server.viewerToken()) +
                                                    "Accept-Language: " + acceptLanguage + "\r\n"));
    // The first device is the one wanted, since the test that calls this serves a single one. A
    // reply that is not the expected JSON ends as an empty object, so the caller's comparison
    // fails on an empty string instead of crashing here.
    return QJsonDocument::fromJson(reply.body)
        .object()
        .value(QStringLiteral("devices"))
        .toArray()
        .at(0)
        .toObject();
}

} // namespace

// Each test runs the real program. The first two choose the language by the environment of a short
// run that prints and exits; the last two start a server and set its environment against the
// Accept-Language of the requests, so that a mix-up of the two shows as the wrong words.
class tst_WebLanguage : public QObject
{
    Q_OBJECT

private slots:
    void helpInTheUsersLanguage_data();
    void helpInTheUsersLanguage();
    void refusalInTheUsersLanguage_data();
    void refusalInTheUsersLanguage();
    void pageInTheViewersLanguage_data();
    void pageInTheViewersLanguage();
    void statusInEachViewersLanguage();
};

void tst_WebLanguage::helpInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("russian");

    QTest::newRow("Russian") << "ru_RU.UTF-8"
                             << "ru" << true;
    QTest::newRow("Russian by LANG alone") << "ru_RU.UTF-8" << QString() << true;
    QTest::newRow("C") << "C" << QString() << false;
    // A locale without a translation must give the very text that C gives, not a mixture or an
    // error.
    QTest::newRow("German, which we do not ship") << "de_DE.UTF-8" << QString() << false;
}

void tst_WebLanguage::helpInTheUsersLanguage()
{
    QFETCH(QString, lang);
    QFETCH(QString, language);
    QFETCH(bool, russian);

    const QString program = QStringLiteral(TARN57K_WEB_PATH);
    // The English text is taken from a run under C in each row, not written out here, so a change
    // of the help's wording does not break the rows that expect English.
    const ProgramRun english =
        runProgram(program, {QStringLiteral("--help")}, 20000, QByteArray(), environmentWith("C"));
    QCOMPARE(english.exitCode, 0);
    const ProgramRun run = runProgram(program, {QStringLiteral("--help")}, 20000, QByteArray(),
                                      environmentWith(lang, language));
    QCOMPARE(run.exitCode, 0);
    if (!russian) {
        QCOMPARE(run.out, english.out);
        return;
    }
    // Decoded before the checks so that the line lengths below count characters: a Cyrillic letter
    // takes two bytes in UTF-8, and a Russian line that fits would look too long in bytes.
    const QString help = QString::fromUtf8(run.out);
    QVERIFY2(help.contains(QStringLiteral("Коды завершения:")), qPrintable(help));
    QVERIFY2(help.contains(QStringLiteral("ссылку оператора")), qPrintable(help));
    // The options' names and the exit codes are the same in every language.
    for (const QString &same :
         {QStringLiteral("--listen <address:port>"), QStringLiteral("--public-url <url>"),
          QStringLiteral("--max-viewers <n>"), QStringLiteral("    4  "),
          QStringLiteral("127.0.0.1:8057")})
        QVERIFY2(help.contains(same), qPrintable(same));
    // Finding Russian above does not rule out English left beside it; the English heading must be
    // gone.
    QVERIFY(!help.contains(QStringLiteral("Exit codes:")));
    // Each line of the description fits a terminal 80 columns wide.
    for (const QString &line : help.split(QLatin1Char('\n')).mid(0, 12))
        QVERIFY2(line.size() <= 79, qPrintable(line));
}

void tst_WebLanguage::refusalInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");

    // 0 is the nearest value below the range of 1 to 1000.
    const QStringList noViewers{"--max-viewers", "0"};
    // The ports differ, 1 and 2, so the name is the one thing the two devices share and the one
    // reason to refuse them.
    const QStringList twoNames{"-c", "dev=127.0.0.1:1;name=A", "-c", "dev=127.0.0.1:2;name=A"};
    QTest::newRow("C, no viewers")
        << "C" << noViewers
        << "tarn57k-web: --max-viewers takes a whole number from 1 to 1000, not \"0\"\n";
    QTest::newRow("Russian, no viewers")
        << "ru_RU.UTF-8" << noViewers
        << "tarn57k-web: --max-viewers принимает целое число от 1 до 1000, а не «0»\n";
    QTest::newRow("C, one name twice")
        << "C" << twoNames << "tarn57k-web: two devices are named \"A\": give each its own name=\n";
    QTest::newRow("Russian, one name twice")
        << "ru_RU.UTF-8" << twoNames
        << "tarn57k-web: два устройства названы «A»: дайте каждому своё name=\n";
}

void tst_WebLanguage::refusalInTheUsersLanguage()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, args);
    QFETCH(QString, said);

    const ProgramRun run = runProgram(QStringLiteral(TARN57K_WEB_PATH), args, 20000, QByteArray(),
                                      environmentWith(lang));
    // Exit code 2 goes with a refusal of the arguments in both languages; scripts can rely on it
    // without reading the text.
    QCOMPARE(run.exitCode, 2);
    // Just the end is compared, so the error output may hold something before the message; the
    // final newline is part of what is expected.
    QVERIFY2(run.err.endsWith(said), qPrintable(run.err));
}

void tst_WebLanguage::pageInTheViewersLanguage_data()
{
    QTest::addColumn<QString>("serverLang");
    QTest::addColumn<QByteArray>("acceptLanguage");
    QTest::addColumn<QByteArray>("htmlLang");

    QTest::newRow("a Russian viewer") << "C" << QByteArray("ru-RU,ru;q=0.9") << QByteArray("ru");
    // The server's language and the viewer's are set against each other: if the server's leaked,
    // this page would be Russian.
    QTest::newRow("an English viewer of a Russian server")
        << "ru_RU.UTF-8" << QByteArray("en-US,en;q=0.9") << QByteArray("en");
    // A null QByteArray stands for no header at all, which the test below tells by isNull(). The
    // page must then fall back to English, not to the language the server runs in.
    QTest::newRow("a viewer without a language, of a Russian server")
        << "ru_RU.UTF-8" << QByteArray() << QByteArray("en");
    QTest::newRow("a German viewer") << "C" << QByteArray("de-DE,de") << QByteArray("en");
    QTest::newRow("a viewer preferring Russian to German by q")
        << "C" << QByteArray("de;q=0.2,ru;q=0.8") << QByteArray("ru");
    // ru would win if these 2003 bytes were read, so English shows that the header as a whole was
    // ignored.
    QTest::newRow("an oversize header")
        << "C" << QByteArray("ru," + QByteArray(2000, 'x')) << QByteArray("en");
}

void tst_WebLanguage::pageInTheViewersLanguage()
{
    QFETCH(QString, serverLang);
    QFETCH(QByteArray, acceptLanguage);
    QFETCH(QByteArray, htmlLang);

    // No simulator is started for this address: the page must be served in the right language
    // whether or not a device answers.
    WebProcess server({QStringLiteral("-c"), QStringLiteral("dev=127.0.0.1:1")});
    // Set before start(), since QProcess hands the environment over when it launches the program.
    server.process().setProcessEnvironment(environmentWith(serverLang));
    QVERIFY(server.start());
    const QByteArray asked =
        acceptLanguage.isNull() ? QByteArray() : "Accept-Language: " + acceptLanguage + "\r\n";
    const HttpReply page =
        httpExchange(server.port(), requestText("GET", "/", server.host(), asked));
    QCOMPARE(page.status, 200);
    QVERIFY2(page.body.contains("<html lang=\"" + htmlLang + "\">"), page.body.constData());
    // Vary tells caches to keep a copy for each Accept-Language. Without it a shared cache could
    // give one viewer's Russian page to an English one. It is expected even when the request had
    // no such header, as that answer depends on its absence.
    QCOMPARE(page.header("Vary"), QByteArray("Accept-Language"));
    const HttpReply panel =
        httpExchange(server.port(), requestText("GET", "/panel.js", server.host(), asked));
    QCOMPARE(panel.status, 200);
    QCOMPARE(panel.header("Vary"), QByteArray("Accept-Language"));
    const bool russian = htmlLang == "ru";
    // Checked both ways: a Russian page must have Cyrillic and an English one must have none, so a
    // page or script left half translated into Russian also fails for the English viewer.
    QCOMPARE(Cyrillic.match(QString::fromUtf8(page.body)).hasMatch(), russian);
    QCOMPARE(Cyrillic.match(QString::fromUtf8(panel.body)).hasMatch(), russian);
    // Both of the page's own words, shown before its script runs.
    for (const QByteArray &word :
         russian ? QList<QByteArray>{"подключение…", "открыть только это устройство"}
                 : QList<QByteArray>{"connecting…", "open this device alone"})
        QVERIFY2(page.body.contains(word), word.constData());
    // A file without words is the same for every viewer: caches need not keep one per language.
    const HttpReply script =
        httpExchange(server.port(), requestText("GET", "/app.js", server.host(), asked));
    QCOMPARE(script.status, 200);
    QCOMPARE(script.header("Vary"), QByteArray());
    // The record and the links are for machines, in whatever language the server runs.
    for (const QString &line : server.lines())
        QVERIFY2(!Cyrillic.match(line).hasMatch(), qPrintable(line));
}

void tst_WebLanguage::statusInEachViewersLanguage()
{
    // The delayed reply holds the device busy for 1500 ms. The two states and the two dropped
    // presses below must fit into that time; with a much shorter delay the busy checks would fail
    // by chance.
    SimProcess sim({QStringLiteral("--delay"), QStringLiteral("1500"),
                    QStringLiteral("--reply-hex"),
                    QString::fromLatin1(screenReply(LatinScreen).toHex())});
    QVERIFY(sim.start());
    WebProcess server({QStringLiteral("-c"), sim.connectionString()});
    // The server runs in Russian, so the English answers below can come only from the request's
    // header.
    server.process().setProcessEnvironment(environmentWith("ru_RU.UTF-8", "ru"));
    QVERIFY(server.start());

    // The same device in the same state is asked about twice, so the words must be chosen for each
    // request and not kept from the one before.
    QCOMPARE(stateIn(server, "ru").value(QStringLiteral("status")).toString(),
             QStringLiteral("готово: нажмите клавишу"));
    QCOMPARE(stateIn(server, "en").value(QStringLiteral("status")).toString(),
             QStringLiteral("ready: press a key"));

    // 202 says that the press was taken, not that it is over: the exchange goes on while the next
    // requests are made.
    QCOMPARE(server.press(0, ">", server.operatorToken(), "Accept-Language: ru\r\n").status, 202);
    const QJsonObject busyRu = stateIn(server, "ru");
    const QJsonObject busyEn = stateIn(server, "en-GB");
    QVERIFY(busyRu.value(QStringLiteral("busy")).toBool());
    // The {s} arrives unfilled, as a place for the number of seconds, so each language can put the
    // number where its own sentence needs it.
    QCOMPARE(busyRu.value(QStringLiteral("busyTemplate")).toString(),
             QStringLiteral("занято {s} с: «>» отправлено, ожидание устройства"));
    QCOMPARE(busyEn.value(QStringLiteral("busyTemplate")).toString(),
             QStringLiteral("busy {s} s: \">\" sent, waiting for the device"));

    // A press dropped: said to the one who pressed in their language, to the record in English.
    const HttpReply dropped =
        server.press(0, "<", server.operatorToken(), "Accept-Language: ru\r\n");
    // 409 while the first press is still waiting: the second is dropped, not queued to be sent
    // later.
    QCOMPARE(dropped.status, 409);
    QCOMPARE(QJsonDocument::fromJson(dropped.body).object().value(QStringLiteral("dropped")),
             QStringLiteral("(нажатие клавиши «<» отброшено): ожидание устройства"));
    // The presser and the server are both Russian here, yet the record's line is in English.
    QVERIFY(server.waitForLine(
        QStringLiteral("key \"<\": (key \"<\" dropped): waiting for the device")));
    const HttpReply droppedEn =
        server.press(0, "<", server.operatorToken(), "Accept-Language: en\r\n");
    QCOMPARE(droppedEn.status, 409);
    QCOMPARE(QJsonDocument::fromJson(droppedEn.body).object().value(QStringLiteral("dropped")),
             QStringLiteral("(key \"<\" dropped): waiting for the device"));

    // A view-only link's press is refused for scripts in English and for the page in Russian.
    const HttpReply refused = server.press(0, ">", server.viewerToken(), "Accept-Language: ru\r\n");
    // 403, not the 409 of the presses just above: it is the link that is refused here, not the
    // moment.
    QCOMPARE(refused.status, 403);
    const QJsonObject refusal = QJsonDocument::fromJson(refused.body).object();
    QCOMPARE(refusal.value(QStringLiteral("error")),
             QStringLiteral("a view-only link cannot press"));
    QCOMPARE(refusal.value(QStringLiteral("message")),
             QStringLiteral("по ссылке только для просмотра нажимать клавиши нельзя"));

    // The press's line in the record marks the end of the exchange. Reading the status before it
    // could still find the device busy; 15 s leaves ample room for the 1.5 s delay.
    QVERIFY(server.waitForLine(QStringLiteral(" press "), 15000));
    const QString ru = stateIn(server, "ru").value(QStringLiteral("status")).toString();
    const QString en = stateIn(server, "en").value(QStringLiteral("status")).toString();
    // Just the beginning is compared: what follows the colon is left open.
    QVERIFY2(ru.startsWith(QStringLiteral("готово; последняя клавиша «>»: ")), qPrintable(ru));
    QVERIFY2(en.startsWith(QStringLiteral("ready; last key \">\": ")), qPrintable(en));
    // By now a press in Russian has been taken, one dropped and one refused, on a server run in
    // Russian. None of that may show in its lines, and the screen itself is Latin, so any Cyrillic
    // would be the program's own.
    for (const QString &line : server.lines())
        QVERIFY2(!Cyrillic.match(line).hasMatch(), qPrintable(line));
}

QTEST_GUILESS_MAIN(tst_WebLanguage)
#include "tst_weblanguage.moc"
