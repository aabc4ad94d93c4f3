// tarn57k-web under a path of its own behind a reverse proxy: --public-url as users give it (the
// links under it, its refusals), a proxy's Host and Origin passed through unchanged, and a page
// whose every address is relative to its own. The real program against the simulator, over
// loopback; the proxy's requests written as it would send them.
#include "simprocess.h"
#include "webtestkit.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString boiler = QStringLiteral("https://panel.plant.example/boiler/");

// The addresses a file of the page asks for: its href and src attributes, its fetches, and its
// stylesheets' url()s.
QStringList addressesIn(const QByteArray &text)
{
    static const QRegularExpression address(QStringLiteral(
        R"re((?:\b(?:href|src)\s*=\s*["']([^"']*)["'])|(?:\bfetch\(\s*['"`]([^'"`]*)['"`])|)re"
        R"re((?:\burl\(\s*['"]?([^'")]*)['"]?\s*\))|(?:\bEventSource\(\s*['"`]([^'"`]*)['"`]))re"));
    QStringList found;
    auto match = address.globalMatch(QString::fromUtf8(text));
    while (match.hasNext()) {
        const auto one = match.next();
        for (int group = 1; group <= 4; ++group) {
            if (one.capturedStart(group) >= 0)
                found << one.captured(group);
        }
    }
    return found;
}

} // namespace

class tst_PublicUrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refused_data();
    void refused();
    void links_data();
    void links();
    void tokenFileLinks();
    void proxiedRequest_data();
    void proxiedRequest();
    void pageAddressesRelative();

private:
    std::unique_ptr<SimProcess> mSim;
};

void tst_PublicUrl::initTestCase()
{
    mSim = std::make_unique<SimProcess>();
    QVERIFY(mSim->start());
}

void tst_PublicUrl::refused_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("a path only") << "/boiler/";
    QTest::newRow("no scheme") << "panel.plant.example/boiler/";
    QTest::newRow("not http") << "ftp://panel.plant.example/boiler/";
    QTest::newRow("a query") << "https://panel.plant.example/boiler/?bus=1";
    QTest::newRow("a fragment") << "https://panel.plant.example/boiler/#top";
    QTest::newRow("a path without its last slash") << "https://panel.plant.example/boiler";
    QTest::newRow("no path") << "https://panel.plant.example";
    QTest::newRow("a password") << "https://op:secret@panel.plant.example/boiler/";
    QTest::newRow("empty") << "";
}

// Refused before anything is opened, with one line that names the option and the URL.
void tst_PublicUrl::refused()
{
    QFETCH(QString, url);
    const ProgramRun run =
        runWeb({QStringLiteral("--public-url"), url, QStringLiteral("-c"), mSim->connectionString(),
                QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.out.isEmpty(), run.out.constData());
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.err.contains(QLatin1String("--public-url takes ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1Char('"') + url + QLatin1Char('"')), qPrintable(run.err));
}

void tst_PublicUrl::links_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("links"); // how each link begins, before its token
    QTest::newRow("a gateway's path") << boiler << boiler + QLatin1Char('#');
    QTest::newRow("written otherwise, as a browser writes it")
        << "HTTPS://Panel.Plant.Example:443/pumps/"
        << "https://panel.plant.example/pumps/#";
    QTest::newRow("plain HTTP on a port") << "http://10.1.2.3:8080/line%202/"
                                          << "http://10.1.2.3:8080/line%202/#";
}

// The start's links are made under the public URL; the start line still says where the server
// listens, and for which URL.
void tst_PublicUrl::links()
{
    QFETCH(QString, url);
    QFETCH(QString, links);
    WebProcess server({QStringLiteral("--public-url"), url, QStringLiteral("--operator"),
                       QStringLiteral("ann"), QStringLiteral("-c"), mSim->connectionString()});
    QVERIFY(server.start());
    const QStringList printed = server.links();
    QCOMPARE(printed.size(), 2);
    for (const QString &line : printed) {
        const QString link = line.section(QLatin1Char(' '), 1, 1);
        QVERIFY2(link.startsWith(links), qPrintable(line));
        QCOMPARE(link.size(), links.size() + 43);
    }
    const QString start = server.lines().filter(QStringLiteral(" start: serving ")).value(0);
    QVERIFY2(start.contains(QStringLiteral(" on http://127.0.0.1:%1/ for %2: ")
                                .arg(server.port())
                                .arg(links.chopped(1))),
             qPrintable(start));
}

// With a token file, the record names the command that prints the links, --public-url with it;
// run as recorded, it prints them under the public URL.
void tst_PublicUrl::tokenFileLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tokenFile = dir.filePath(QStringLiteral("tokens"));
    const QString url = QStringLiteral("https://panel.plant.example/line%20two/");
    WebProcess server({QStringLiteral("--public-url"), url, QStringLiteral("--token-file"),
                       tokenFile, QStringLiteral("-c"), mSim->connectionString()});
    QVERIFY(server.start());
    QVERIFY(server.waitForLine(QStringLiteral(" links: ")));
    const QString line = server.lines().filter(QStringLiteral(" links: ")).value(0);
    const QString command = line.mid(line.indexOf(QLatin1String(" links: ")) + 8);
    QVERIFY2(command.endsWith(QStringLiteral(" --public-url https://panel.plant.example/"
                                             "line%20two/")),
             qPrintable(line));
    // The temporary directory's name needs no quotes, so that the words split on spaces.
    QStringList words = command.split(QLatin1Char(' '));
    QCOMPARE(words.takeFirst(), QStringLiteral("tarn57k-web"));
    QVERIFY2(words.contains(tokenFile), qPrintable(command));
    const ProgramRun run = runWeb(words);
    QCOMPARE(run.exitCode, 0);
    const QStringList printed = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(printed.size(), 2);
    QVERIFY2(printed.at(0).startsWith(QLatin1String("operator: ") + url + QLatin1Char('#')),
             qPrintable(printed.at(0)));
    QVERIFY2(printed.at(1).startsWith(QLatin1String("view-only: ") + url + QLatin1Char('#')),
             qPrintable(printed.at(1)));
    // --print-links with a public URL needs no port: nothing listens then, and the links do not
    // name one.
    const ProgramRun anyPort =
        runWeb({QStringLiteral("--print-links"), QStringLiteral("--token-file"), tokenFile,
                QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                QStringLiteral("--public-url"), url});
    QCOMPARE(anyPort.exitCode, 0);
    QCOMPARE(anyPort.out, run.out);
}

void tst_PublicUrl::proxiedRequest_data()
{
    QTest::addColumn<QByteArray>("host"); // "PORT" stands for the server's
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("fetchSite");
    QTest::addColumn<int>("pageStatus");
    QTest::addColumn<int>("status");
    const QByteArray publicHost = "panel.plant.example";
    const QByteArray page = "https://panel.plant.example";
    const QByteArray same = "same-origin";
    QTest::newRow("Host and Origin passed through") << publicHost << page << same << 200 << 202;
    QTest::newRow("Host with the scheme's own port")
        << publicHost + ":443" << page << QByteArray() << 200 << 202;
    QTest::newRow("Host set to the server, Origin passed through")
        << QByteArray("127.0.0.1:PORT") << page << same << 200 << 202;
    QTest::newRow("reached directly, not through the proxy")
        << QByteArray("127.0.0.1:PORT") << QByteArray("http://127.0.0.1:PORT") << same << 200
        << 202;
    QTest::newRow("another site's page, through the proxy")
        << publicHost << QByteArray("https://evil.example") << QByteArray("cross-site") << 200
        << 403;
    QTest::newRow("another site's Origin without Sec-Fetch-Site")
        << publicHost << QByteArray("https://evil.example") << QByteArray() << 200 << 403;
    QTest::newRow("the public host on another port")
        << publicHost << QByteArray("https://panel.plant.example:8443") << QByteArray() << 200
        << 403;
    QTest::newRow("the public host's sibling")
        << publicHost << QByteArray("https://pumps.plant.example") << QByteArray() << 200 << 403;
    QTest::newRow("the server's own scheme with the public Host")
        << publicHost << QByteArray("http://panel.plant.example") << same << 200 << 403;
    QTest::newRow("an unknown Host")
        << QByteArray("pumps.plant.example") << page << QByteArray() << 403 << 403;
    QTest::newRow("the public host on another port in Host")
        << publicHost + ":8443" << page << QByteArray() << 403 << 403;
}

// A press as the proxy hands it on reaches the device only when it comes from the page's own
// origin: after a refused one, one good press makes exactly one request at the simulator.
void tst_PublicUrl::proxiedRequest()
{
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, fetchSite);
    QFETCH(int, pageStatus);
    QFETCH(int, status);
    WebProcess server(
        {QStringLiteral("--public-url"), boiler, QStringLiteral("-c"), mSim->connectionString()});
    QVERIFY(server.start());
    mSim->takeLines();
    const QByteArray port = QByteArray::number(server.port());
    host.replace("PORT", port);
    origin.replace("PORT", port);
    QByteArray headers = bearer(server.operatorToken()) + "Origin: " + origin + "\r\n";
    if (!fetchSite.isEmpty())
        headers += "Sec-Fetch-Site: " + fetchSite + "\r\n";
    const HttpReply page = httpExchange(server.port(), requestText("GET", "/", host));
    QCOMPARE(page.status, pageStatus);
    const HttpReply press = httpExchange(
        server.port(), requestText("POST", "/api/press?device=0&key=dw", host, headers));
    QCOMPARE(press.status, status);
    if (status != 202)
        QCOMPARE(server.press(0, "dw", server.operatorToken()).status, 202);
    QVERIFY(mSim->waitForLine(QStringLiteral("request ")));
    QCOMPARE(server.terminate(), 0);
    QCOMPARE(mSim->takeLines().filter(QStringLiteral("request ")).size(), 1);
}

// Every address the page asks for is relative to its own, without a leading '/', so that under
// https://panel.plant.example/boiler/ it stays under /boiler/; and each is one the server answers.
void tst_PublicUrl::pageAddressesRelative()
{
    WebProcess server({QStringLiteral("-c"), mSim->connectionString()});
    QVERIFY(server.start());
    const QUrl base(boiler);
    QStringList asked;
    QStringList files{QStringLiteral("/")};
    while (!files.isEmpty()) {
        const QString file = files.takeFirst();
        const HttpReply reply = server.get(file.toLatin1(), QByteArray());
        QCOMPARE(reply.status, 200);
        // The icon is an image, whose own references (url(#gradient)) are not the page's.
        if (reply.header("Content-Type").startsWith("image/"))
            continue;
        for (const QString &address : addressesIn(reply.body)) {
            if (address.startsWith(QLatin1Char('#')) || asked.contains(address))
                continue;
            asked << address;
            QVERIFY2(!address.startsWith(QLatin1Char('/')) && !address.contains(QLatin1Char(':')),
                     qPrintable(QStringLiteral("%1 asks for %2").arg(file, address)));
            const QUrl resolved = base.resolved(QUrl(address));
            QVERIFY2(resolved.toString().startsWith(boiler), qPrintable(resolved.toString()));
            if (!address.startsWith(QLatin1String("api/")))
                files << QLatin1Char('/') + resolved.path().mid(base.path().size());
        }
    }
    // What the page is known to ask for, so that a pattern that stopped matching shows here.
    for (const char *known : {"app.js", "panel.js", "style.css", "codes.css", "favicon.ico",
                              "api/session", "api/events", "api/press?device="}) {
        QVERIFY2(asked.contains(QLatin1String(known)), known);
    }
}

QTEST_GUILESS_MAIN(tst_PublicUrl)
#include "tst_publicurl.moc"
