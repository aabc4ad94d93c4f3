#include "accesstokens.h"
#include "keyframe.h"
#include "requestrules.h"

#include <QtTest>

namespace {

const QStringList loopbackHosts{QStringLiteral("127.0.0.1"), QStringLiteral("[::1]"),
                                QStringLiteral("localhost")};

const QByteArray tokenA(43, 'A');
const QByteArray tokenB = QByteArray(42, 'b') + '_';
const QByteArray tokenC = QByteArray(42, '9') + '-';

} // namespace

class tst_RequestRules : public QObject
{
    Q_OBJECT

private slots:
    void hostAllowed_data();
    void hostAllowed();
    void schemePort_data();
    void schemePort();
    void allowedHosts_data();
    void allowedHosts();
    void sameOrigin_data();
    void sameOrigin();
    void publicUrl_data();
    void publicUrl();
    void publicUrlRefused_data();
    void publicUrlRefused();
    void publicHost_data();
    void publicHost();
    void publicOrigin_data();
    void publicOrigin();
    void bearerToken_data();
    void bearerToken();
    void forwardedClient_data();
    void forwardedClient();
    void parsePress_data();
    void parsePress();
    void parseTokenFile_data();
    void parseTokenFile();
};

void tst_RequestRules::hostAllowed_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("address with the port") << QByteArray("127.0.0.1:8057") << true;
    QTest::newRow("no port, which is not the scheme's own") << QByteArray("127.0.0.1") << false;
    QTest::newRow("name in capitals") << QByteArray("LocalHost:8057") << true;
    QTest::newRow("IPv6 with the port") << QByteArray("[::1]:8057") << true;
    QTest::newRow("IPv6 without a port") << QByteArray("[::1]") << false;
    QTest::newRow("rebinding page's name") << QByteArray("evil.example:8057") << false;
    QTest::newRow("right name, wrong port") << QByteArray("localhost:8058") << false;
    QTest::newRow("empty port") << QByteArray("localhost:") << false;
    QTest::newRow("port not a number") << QByteArray("localhost:80x") << false;
    QTest::newRow("port beyond 16 bits wraps to ours") << QByteArray("localhost:73593") << false;
    QTest::newRow("no Host") << QByteArray() << false;
    QTest::newRow("port only") << QByteArray(":8057") << false;
    QTest::newRow("name with a trailing dot") << QByteArray("localhost.:8057") << false;
    QTest::newRow("allowed name as a suffix") << QByteArray("evil-localhost:8057") << false;
    QTest::newRow("allowed name, then a NUL")
        << QByteArray("localhost\0.evil.example:8057", 28) << false;
    QTest::newRow("IPv6 unbracketed") << QByteArray("::1") << false;
}

void tst_RequestRules::hostAllowed()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, allowed);
    QCOMPARE(RequestRules::hostAllowed(host, loopbackHosts, 8057, false), allowed);
}

void tst_RequestRules::schemePort_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("HTTP on 80, no port") << QByteArray("localhost") << 80 << false << true;
    QTest::newRow("HTTP on 80, the port") << QByteArray("localhost:80") << 80 << false << true;
    QTest::newRow("HTTPS on 443, no port") << QByteArray("[::1]") << 443 << true << true;
    QTest::newRow("HTTP on 443, no port") << QByteArray("localhost") << 443 << false << false;
    QTest::newRow("HTTPS on 80, no port") << QByteArray("localhost") << 80 << true << false;
}

// The port may be left out where browsers leave it out: when it is the scheme's own.
void tst_RequestRules::schemePort()
{
    QFETCH(QByteArray, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QFETCH(bool, allowed);
    QCOMPARE(RequestRules::hostAllowed(host, loopbackHosts, quint16(port), tls), allowed);
}

void tst_RequestRules::allowedHosts_data()
{
    QTest::addColumn<QByteArray>("listen");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("hosts"); // the first names the links
    const QStringList loopback = loopbackHosts;
    QTest::newRow("127.0.0.1") << QByteArray("127.0.0.1") << QStringList() << loopback;
    QTest::newRow("another loopback address")
        << QByteArray("127.0.0.2") << QStringList() << QStringList{"127.0.0.2"} + loopback;
    QTest::newRow("IPv6 loopback")
        << QByteArray("::1") << QStringList() << QStringList{"[::1]", "127.0.0.1", "localhost"};
    QTest::newRow("loopback with a name") << QByteArray("127.0.0.1") << QStringList{"panel.local"}
                                          << QStringList{"panel.local"} + loopback;
    QTest::newRow("a LAN address with names")
        << QByteArray("192.0.2.7") << QStringList{"panel.example", "panel"}
        << QStringList{"panel.example", "panel", "192.0.2.7"};
    QTest::newRow("every address, no name")
        << QByteArray("0.0.0.0") << QStringList() << QStringList();
}

void tst_RequestRules::allowedHosts()
{
    QFETCH(QByteArray, listen);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, hosts);
    QCOMPARE(RequestRules::allowedHosts(listen, extra), hosts);
}

void tst_RequestRules::sameOrigin_data()
{
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("fetchSite");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("same");
    const QByteArray plain = "http://127.0.0.1:8057";
    QTest::newRow("the page itself") << plain << QByteArray("same-origin") << false << true;
    QTest::newRow("no headers: not a browser") << QByteArray() << QByteArray() << false << true;
    QTest::newRow("Origin only") << plain << QByteArray() << false << true;
    QTest::newRow("Origin in capitals")
        << QByteArray("HTTP://127.0.0.1:8057") << QByteArray() << false << true;
    QTest::newRow("another site") << QByteArray("http://evil.example") << QByteArray() << false
                                  << false;
    QTest::newRow("another port") << QByteArray("http://127.0.0.1:8058") << QByteArray() << false
                                  << false;
    QTest::newRow("https page, plain server")
        << QByteArray("https://127.0.0.1:8057") << QByteArray() << false << false;
    QTest::newRow("plain page, https server") << plain << QByteArray() << true << false;
    QTest::newRow("https both") << QByteArray("https://127.0.0.1:8057") << QByteArray() << true
                                << true;
    QTest::newRow("cross-site fetch") << QByteArray() << QByteArray("cross-site") << false << false;
    QTest::newRow("same-site fetch") << QByteArray() << QByteArray("same-site") << false << false;
    QTest::newRow("typed into the address bar")
        << QByteArray() << QByteArray("none") << false << false;
    QTest::newRow("opaque origin") << QByteArray("null") << QByteArray() << false << false;
    QTest::newRow("Origin with a path") << plain + "/x" << QByteArray() << false << false;
}

void tst_RequestRules::sameOrigin()
{
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, fetchSite);
    QFETCH(bool, tls);
    QFETCH(bool, same);
    QCOMPARE(RequestRules::sameOrigin(origin, fetchSite, "127.0.0.1:8057", tls), same);
}

void tst_RequestRules::publicUrl_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("text"); // as the links begin
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("origin");
    QTest::newRow("a gateway's path")
        << "https://panel.plant.example/boiler/"
        << "https://panel.plant.example/boiler/" << QByteArray("panel.plant.example") << 443
        << QByteArray("https://panel.plant.example");
    QTest::newRow("the root") << "http://panel.example/"
                              << "http://panel.example/" << QByteArray("panel.example") << 80
                              << QByteArray("http://panel.example");
    QTest::newRow("capitals, as browsers send them in lower case")
        << "HTTPS://Panel.Plant.Example/Boiler/"
        << "https://panel.plant.example/Boiler/" << QByteArray("panel.plant.example") << 443
        << QByteArray("https://panel.plant.example");
    QTest::newRow("the scheme's own port, which origins leave out")
        << "https://panel.example:443/pumps/"
        << "https://panel.example/pumps/" << QByteArray("panel.example") << 443
        << QByteArray("https://panel.example");
    QTest::newRow("another port") << "https://panel.example:8443/pumps/"
                                  << "https://panel.example:8443/pumps/"
                                  << QByteArray("panel.example") << 8443
                                  << QByteArray("https://panel.example:8443");
    QTest::newRow("IPv6 address") << "http://[2001:DB8::7]:8080/a/b/"
                                  << "http://[2001:db8::7]:8080/a/b/" << QByteArray("[2001:db8::7]")
                                  << 8080 << QByteArray("http://[2001:db8::7]:8080");
    QTest::newRow("a Unicode name, as browsers send it")
        << QStringLiteral("https://kessel.b\u00fccher.example/k/")
        << "https://kessel.xn--bcher-kva.example/k/" << QByteArray("kessel.xn--bcher-kva.example")
        << 443 << QByteArray("https://kessel.xn--bcher-kva.example");
    QTest::newRow("a space in the path, encoded")
        << "https://panel.example/boiler%20house/"
        << "https://panel.example/boiler%20house/" << QByteArray("panel.example") << 443
        << QByteArray("https://panel.example");
}

void tst_RequestRules::publicUrl()
{
    QFETCH(QString, given);
    QFETCH(QString, text);
    QFETCH(QByteArray, host);
    QFETCH(int, port);
    QFETCH(QByteArray, origin);
    QString error;
    const RequestRules::PublicUrl url = RequestRules::parsePublicUrl(given, &error);
    QVERIFY2(!url.isNull(), qPrintable(error));
    QCOMPARE(url.text, text);
    QCOMPARE(url.host, host);
    QCOMPARE(int(url.port), port);
    QCOMPARE(url.origin, origin);
}

void tst_RequestRules::publicUrlRefused_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("why"); // a word of the reason
    QTest::newRow("empty") << ""
                           << "absolute";
    QTest::newRow("a path only") << "/boiler/"
                                 << "absolute";
    QTest::newRow("no scheme") << "panel.example/boiler/"
                               << "absolute";
    QTest::newRow("another scheme") << "ftp://panel.example/boiler/"
                                    << "absolute";
    QTest::newRow("websocket scheme") << "wss://panel.example/boiler/"
                                      << "absolute";
    QTest::newRow("no host") << "https:///boiler/"
                             << "absolute";
    QTest::newRow("a space in the host") << "https://panel example/boiler/"
                                         << "absolute";
    QTest::newRow("a query") << "https://panel.example/boiler/?bus=1"
                             << "query";
    QTest::newRow("an empty query") << "https://panel.example/boiler/?"
                                    << "query";
    QTest::newRow("a fragment") << "https://panel.example/boiler/#top"
                                << "fragment";
    QTest::newRow("an empty fragment") << "https://panel.example/boiler/#"
                                       << "fragment";
    QTest::newRow("a path without its last slash") << "https://panel.example/boiler"
                                                   << "'/'";
    QTest::newRow("no path") << "https://panel.example"
                             << "'/'";
    QTest::newRow("a file's path") << "https://panel.example/boiler/index.html"
                                   << "'/'";
    QTest::newRow("a user and password") << "https://op:secret@panel.example/boiler/"
                                         << "password";
    QTest::newRow("port 0") << "https://panel.example:0/boiler/"
                            << "port";
    QTest::newRow("port beyond 16 bits") << "https://panel.example:70000/boiler/"
                                         << "absolute";
}

// Each refusal says what the option takes, and names the URL.
void tst_RequestRules::publicUrlRefused()
{
    QFETCH(QString, given);
    QFETCH(QString, why);
    QString error;
    QVERIFY(RequestRules::parsePublicUrl(given, &error).isNull());
    QVERIFY2(error.startsWith(QLatin1String("--public-url takes ")), qPrintable(error));
    QVERIFY2(error.contains(why), qPrintable(error));
    QVERIFY2(error.contains(QLatin1Char('"') + given + QLatin1Char('"')), qPrintable(error));
}

void tst_RequestRules::publicHost_data()
{
    QTest::addColumn<QString>("publicUrl");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("allowed");
    const QString boiler = QStringLiteral("https://panel.plant.example/boiler/");
    QTest::newRow("passed through by the proxy")
        << boiler << QByteArray("panel.plant.example") << true;
    QTest::newRow("in capitals") << boiler << QByteArray("Panel.Plant.EXAMPLE") << true;
    QTest::newRow("with the scheme's own port")
        << boiler << QByteArray("panel.plant.example:443") << true;
    QTest::newRow("another port") << boiler << QByteArray("panel.plant.example:8443") << false;
    QTest::newRow("the plain port of an https URL")
        << boiler << QByteArray("panel.plant.example:80") << false;
    QTest::newRow("a name ending in it")
        << boiler << QByteArray("evil-panel.plant.example") << false;
    QTest::newRow("its name, then a NUL")
        << boiler << QByteArray("panel.plant.example\0.evil", 25) << false;
    QTest::newRow("the listening address still") << boiler << QByteArray("127.0.0.1:8057") << true;
    QTest::newRow("the listening address without its port")
        << boiler << QByteArray("127.0.0.1") << false;
    QTest::newRow("a URL's own port, left out")
        << "http://panel.example:8080/a/" << QByteArray("panel.example") << false;
    QTest::newRow("a URL's own port, given")
        << "http://panel.example:8080/a/" << QByteArray("panel.example:8080") << true;
    QTest::newRow("an IPv6 URL") << "https://[2001:db8::7]/a/" << QByteArray("[2001:DB8::7]")
                                 << true;
    QTest::newRow("a URL on the listening port with another name")
        << "http://panel.example:8057/a/" << QByteArray("other.example:8057") << false;
}

// A proxy that passes Host through names the public host, on its scheme's port.
void tst_RequestRules::publicHost()
{
    QFETCH(QString, publicUrl);
    QFETCH(QByteArray, host);
    QFETCH(bool, allowed);
    QString error;
    const RequestRules::PublicUrl url = RequestRules::parsePublicUrl(publicUrl, &error);
    QVERIFY2(!url.isNull(), qPrintable(error));
    QCOMPARE(RequestRules::hostAllowed(host, loopbackHosts, 8057, false, url), allowed);
}

void tst_RequestRules::publicOrigin_data()
{
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("fetchSite");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("same");
    const QByteArray publicHost = "panel.plant.example";
    const QByteArray page = "https://panel.plant.example";
    QTest::newRow("the page through the proxy, Host passed through")
        << page << QByteArray("same-origin") << publicHost << true;
    QTest::newRow("the page through a proxy that names the server in Host")
        << page << QByteArray("same-origin") << QByteArray("127.0.0.1:8057") << true;
    QTest::newRow("in capitals") << QByteArray("HTTPS://Panel.Plant.Example") << QByteArray()
                                 << publicHost << true;
    QTest::newRow("the public host over plain HTTP")
        << QByteArray("http://panel.plant.example") << QByteArray() << publicHost << false;
    QTest::newRow("the public host on another port")
        << QByteArray("https://panel.plant.example:8443") << QByteArray() << publicHost << false;
    QTest::newRow("another gateway's host")
        << QByteArray("https://panel2.plant.example") << QByteArray() << publicHost << false;
    QTest::newRow("another site, Host passed through")
        << QByteArray("https://evil.example") << QByteArray() << publicHost << false;
    QTest::newRow("the public origin, but a cross-site fetch")
        << page << QByteArray("cross-site") << publicHost << false;
    QTest::newRow("the server's own address, reached directly")
        << QByteArray("http://127.0.0.1:8057") << QByteArray("same-origin")
        << QByteArray("127.0.0.1:8057") << true;
    QTest::newRow("the public origin with a path")
        << page + "/boiler" << QByteArray() << publicHost << false;
}

// The public URL's origin is the page's own, whatever Host the proxy sends; Host naming the
// public host does not make this server's scheme the page's.
void tst_RequestRules::publicOrigin()
{
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, fetchSite);
    QFETCH(QByteArray, host);
    QFETCH(bool, same);
    QString error;
    const RequestRules::PublicUrl url =
        RequestRules::parsePublicUrl(QStringLiteral("https://panel.plant.example/boiler/"), &error);
    QVERIFY2(!url.isNull(), qPrintable(error));
    QCOMPARE(RequestRules::sameOrigin(origin, fetchSite, host, false, url), same);
}

void tst_RequestRules::bearerToken_data()
{
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("bearer") << QByteArray("Bearer abc") << QByteArray("abc");
    QTest::newRow("scheme in any case") << QByteArray("bEARER abc") << QByteArray("abc");
    QTest::newRow("spaces around the token") << QByteArray("Bearer   abc  ") << QByteArray("abc");
    QTest::newRow("basic") << QByteArray("Basic YWJj") << QByteArray();
    QTest::newRow("scheme alone") << QByteArray("Bearer ") << QByteArray();
    QTest::newRow("no space") << QByteArray("Bearerabc") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void tst_RequestRules::bearerToken()
{
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, token);
    QCOMPARE(RequestRules::bearerToken(authorization), token);
}

// A trusted proxy's X-Forwarded-For: the address recorded for the client, empty where the proxy
// stands in for it. The shorthand forms inet_aton takes would name another machine than the one
// a person reading the record sees.
void tst_RequestRules::forwardedClient_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QString>("client");

    const auto one = [](const char *line) { return QList<QByteArray>{QByteArray(line)}; };
    QTest::newRow("a dotted quad") << one("10.0.0.1") << "10.0.0.1";
    QTest::newRow("the last of several, which the proxy added")
        << one("203.0.113.9, 10.0.0.1") << "10.0.0.1";
    QTest::newRow("the last line of several")
        << QList<QByteArray>{"192.0.2.1", "10.0.0.2"} << "10.0.0.2";
    QTest::newRow("spaces and a tab around it") << one(" 10.0.0.1\t") << "10.0.0.1";
    QTest::newRow("zeros and 255s") << one("0.0.0.0") << "0.0.0.0";
    QTest::newRow("the top of each part") << one("255.255.255.255") << "255.255.255.255";
    QTest::newRow("IPv6") << one("2001:db8::1") << "2001:db8::1";
    QTest::newRow("IPv6 written long, told short")
        << one("2001:0db8:0000:0000:0000:0000:0000:0001") << "2001:db8::1";
    QTest::newRow("IPv6 loopback") << one("::1") << "::1";
    QTest::newRow("IPv4 mapped into IPv6, told as IPv4") << one("::ffff:10.0.0.1") << "10.0.0.1";
    QTest::newRow("IPv4 mapped, in hex, told as IPv4") << one("::ffff:a00:1") << "10.0.0.1";
    QTest::newRow("IPv4 mapped, in capitals") << one("::FFFF:10.0.0.1") << "10.0.0.1";

    QTest::newRow("refused: a leading zero, octal to inet_aton") << one("010.0.0.1") << "";
    QTest::newRow("refused: a leading zero in the last part") << one("10.0.0.01") << "";
    QTest::newRow("refused: two parts") << one("10.1") << "";
    QTest::newRow("refused: three parts") << one("10.0.1") << "";
    QTest::newRow("refused: one number") << one("167772161") << "";
    QTest::newRow("refused: five parts") << one("10.0.0.1.5") << "";
    QTest::newRow("refused: hex part") << one("0x0a.0.0.1") << "";
    QTest::newRow("refused: a part over 255") << one("10.0.0.256") << "";
    QTest::newRow("refused: four digits") << one("10.0.0.0001") << "";
    QTest::newRow("refused: an empty part") << one("10..0.1") << "";
    QTest::newRow("refused: a sign") << one("+10.0.0.1") << "";
    QTest::newRow("refused: a port") << one("10.0.0.1:8080") << "";
    QTest::newRow("refused: IPv6 in brackets") << one("[2001:db8::1]") << "";
    QTest::newRow("refused: IPv6 with a port") << one("[2001:db8::1]:443") << "";
    QTest::newRow("refused: a scope id") << one("fe80::1%eth0") << "";
    QTest::newRow("refused: a scope id like a place marker") << one("fe80::1%1") << "";
    QTest::newRow("refused: mapped IPv4 with a leading zero") << one("::ffff:010.0.0.1") << "";
    QTest::newRow("refused: mapped IPv4 in two parts") << one("::ffff:10.1") << "";
    QTest::newRow("refused: a name") << one("client.example") << "";
    QTest::newRow("refused: unknown") << one("unknown") << "";
    QTest::newRow("refused: empty after the last comma") << one("10.0.0.1,") << "";
    QTest::newRow("refused: empty") << one("") << "";
    QTest::newRow("refused: no header") << QList<QByteArray>() << "";
    QTest::newRow("refused: a place marker") << one("%1") << "";
}

void tst_RequestRules::forwardedClient()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QString, client);
    const QHostAddress address = RequestRules::forwardedClient(lines);
    QCOMPARE(address.isNull() ? QString() : address.toString(), client);
    if (!address.isNull())
        QCOMPARE(address.protocol(), client.contains(QLatin1Char(':'))
                                         ? QAbstractSocket::IPv6Protocol
                                         : QAbstractSocket::IPv4Protocol);
}

void tst_RequestRules::parsePress_data()
{
    using Arguments = RequestRules::Arguments;
    QTest::addColumn<Arguments>("arguments");
    QTest::addColumn<int>("device"); // -1: not a press
    QTest::addColumn<int>("command");
    const auto args = [](const QByteArray &device, const QByteArray &key) {
        return Arguments{{"device", device}, {"key", key}};
    };
    QTest::newRow("word") << args("0", "dw") << 0 << int(Dw);
    QTest::newRow("label") << args("1", "<>") << 1 << int(UD);
    QTest::newRow("key first") << Arguments{{"key", ">"}, {"device", "2"}} << 2 << int(Up);
    QTest::newRow("word in capitals") << args("0", "UP") << 0 << int(Up);
    QTest::newRow("device out of range") << args("3", "dw") << -1 << 0;
    QTest::newRow("negative device") << args("-1", "dw") << -1 << 0;
    QTest::newRow("device with a sign") << args("+1", "dw") << -1 << 0;
    QTest::newRow("device not a number") << args("1x", "dw") << -1 << 0;
    QTest::newRow("huge device") << args("99999999999", "dw") << -1 << 0;
    QTest::newRow("empty device") << args("", "dw") << -1 << 0;
    QTest::newRow("device without a value") << args(QByteArray(), "dw") << -1 << 0;
    QTest::newRow("key, then a NUL") << args("0", QByteArray("dw\0up", 5)) << -1 << 0;
    QTest::newRow("no such key") << args("0", "left") << -1 << 0;
    QTest::newRow("empty key") << args("0", "") << -1 << 0;
    QTest::newRow("no key") << Arguments{{"device", "0"}} << -1 << 0;
    QTest::newRow("device twice") << Arguments{{"device", "0"}, {"device", "1"}, {"key", "dw"}}
                                  << -1 << 0;
    QTest::newRow("another argument")
        << Arguments{{"device", "0"}, {"key", "dw"}, {"x", "1"}} << -1 << 0;
    QTest::newRow("nothing") << Arguments{} << -1 << 0;
}

void tst_RequestRules::parsePress()
{
    QFETCH(RequestRules::Arguments, arguments);
    QFETCH(int, device);
    QFETCH(int, command);
    int gotDevice = -1;
    int gotCommand = -1;
    QCOMPARE(RequestRules::parsePress(arguments, 3, &gotDevice, &gotCommand), device >= 0);
    if (device >= 0) {
        QCOMPARE(gotDevice, device);
        QCOMPARE(gotCommand, command);
    }
}

void tst_RequestRules::parseTokenFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error"); // empty: parsed
    const QByteArray viewer = "view-only " + tokenA + "\n";
    const QByteArray op = "operator " + tokenB + "\n";
    QTest::newRow("as written") << AccessTokens::generate({}).fileText() << QString();
    QTest::newRow("named operators, CRLF, comments")
        << "# links\r\n" + viewer + "\noperator " + tokenB + " Ann Lee\r\noperator " + tokenC +
               " Bo\n"
        << QString();
    QTest::newRow("another kind") << viewer + op + "admin " + tokenC + "\n"
                                  << QStringLiteral("line 3: not");
    QTest::newRow("short token") << viewer + "operator " + tokenB.left(42) + "\n"
                                 << QStringLiteral("line 2: the token is not");
    QTest::newRow("token not base64url") << viewer + "operator " + tokenB.left(42) + "=\n"
                                         << QStringLiteral("line 2: the token");
    QTest::newRow("named view-only link") << "view-only " + tokenA + " Ann\n" + op
                                          << QStringLiteral("line 1: a view-only link has no name");
    QTest::newRow("name with a control character") << viewer + "operator " + tokenB + " A\x01n\n"
                                                   << QStringLiteral("line 2: the operator's");
    QTest::newRow("name with a trailing space") << viewer + "operator " + tokenB + " Ann \n"
                                                << QStringLiteral("line 2: the operator's");
    QTest::newRow("same name twice")
        << viewer + "operator " + tokenB + " Ann\noperator " + tokenC + " Ann\n"
        << QStringLiteral("line 3: the operator's name is there twice");
    QTest::newRow("no view-only link") << op << QStringLiteral("one view-only token, not 0");
    QTest::newRow("two view-only links") << viewer + "view-only " + tokenC + "\n" + op
                                         << QStringLiteral("one view-only token, not 2");
    QTest::newRow("no operator") << viewer << QStringLiteral("no operator token");
    QTest::newRow("shared token") << viewer + "operator " + tokenA + "\n"
                                  << QStringLiteral("two links share a token");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("one view-only token, not 0");
}

void tst_RequestRules::parseTokenFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    AccessTokens tokens;
    QString why;
    QCOMPARE(AccessTokens::parse(text, &tokens, &why), error.isEmpty());
    if (!error.isEmpty()) {
        QVERIFY2(why.contains(error), qPrintable(why));
        QVERIFY(tokens.entries().isEmpty());
        return;
    }
    // A good file says what it holds: written again, it reads the same.
    AccessTokens again;
    QVERIFY(AccessTokens::parse(tokens.fileText(), &again, &why));
    QCOMPARE(again.entries().size(), tokens.entries().size());
    for (const AccessTokens::Entry &entry : tokens.entries()) {
        const AccessTokens::Entry found = again.check(entry.token);
        QCOMPARE(found.role, entry.role);
        QCOMPARE(found.name, entry.name);
    }
    QCOMPARE(tokens.check(QByteArray(43, 'x')).role, AccessTokens::Role::None);
    QCOMPARE(tokens.check(QByteArray()).role, AccessTokens::Role::None);
}

QTEST_APPLESS_MAIN(tst_RequestRules)

#include "tst_requestrules.moc"
