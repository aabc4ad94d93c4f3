// The record's text functions: text from the network kept to one line of printable characters,
// tokens and pieces of them hidden however they are encoded, a refused request's line.
#include "recordtext.h"

#include <QUrl>
#include <QtTest>

namespace {

const QByteArray KnownToken = "Qx3vT9_kLm2-Zp8RwYb5NcHd7JfGs1UaEo4Ki6Ty0Vq";

} // namespace

class tst_RecordText : public QObject
{
    Q_OBJECT

private slots:
    void cleanKeepsTextToOneLine_data();
    void cleanKeepsTextToOneLine();
    void tokensHidden_data();
    void tokensHidden();
    void refusalLine_data();
    void refusalLine();
    void refusalLineKeepsPlaceMarkers_data();
    void refusalLineKeepsPlaceMarkers();
};

void tst_RecordText::cleanKeepsTextToOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("expected");

    const auto u = [](char16_t c) { return QString(QChar(c)); };
    QTest::newRow("plain text as it is") << "GET /api/state" << 200 << "GET /api/state";
    QTest::newRow("a line feed cannot start a forged line")
        << "/x\n2026-01-01T00:00:00.000Z press" << 200 << "/x\\u000a2026-01-01T00:00:00.000Z press";
    QTest::newRow("carriage return, tab, NUL")
        << QString::fromLatin1("a\rb\tc\0d", 7) << 200 << "a\\u000db\\u0009c\\u0000d";
    QTest::newRow("an escape sequence cannot drive the terminal")
        << "\x1b]0;owned\x07\x1b[2J" << 200 << "\\u001b]0;owned\\u0007\\u001b[2J";
    QTest::newRow("DEL") << "a\x7f" << 200 << "a\\u007f";
    QTest::newRow("C1 control: CSI") << u(0x9b) + "2J" << 200 << "\\u009b2J";
    QTest::newRow("C1 control: next line") << "a" + u(0x85) + "b" << 200 << "a\\u0085b";
    QTest::newRow("line separator") << "a" + u(0x2028) + "b" << 200 << "a\\u2028b";
    QTest::newRow("paragraph separator") << "a" + u(0x2029) + "b" << 200 << "a\\u2029b";
    QTest::newRow("right-to-left override")
        << "a" + u(0x202e) + "gpj.exe" << 200 << "a\\u202egpj.exe";
    QTest::newRow("bidirectional isolate and mark")
        << u(0x2066) + "x" + u(0x2069) + u(0x200e) + u(0x200f) << 200
        << "\\u2066x\\u2069\\u200e\\u200f";
    QTest::newRow("zero-width space, byte order mark")
        << u(0x200b) + u(0xfeff) << 200 << "\\u200b\\ufeff";
    QTest::newRow("lone surrogates") << u(0xd800) + "x" + u(0xdc00) << 200 << "\\ud800x\\udc00";
    QTest::newRow("a format character beyond 16 bits")
        << QString::fromUcs4(U"a\U000E0001b") << 200 << "a\\U000e0001b";
    QTest::newRow("a pair that is printable, kept")
        << QString::fromUcs4(U"\U0001F600") << 200 << QString::fromUcs4(U"\U0001F600");
    QTest::newRow("a cut does not split a pair")
        << QString::fromUcs4(U"ab\U0001F600") << 3 << "ab...";
    QTest::newRow("not ASCII, kept")
        << QString::fromUtf8("Давление") << 200 << QString::fromUtf8("Давление");
    QTest::newRow("exactly the length") << "abcdef" << 6 << "abcdef";
    QTest::newRow("longer: cut, and marked") << "abcdefg" << 6 << "abcdef...";
    QTest::newRow("cut before cleaning: a control beyond the cut is gone")
        << "abc\ndef" << 3 << "abc...";
}

void tst_RecordText::cleanKeepsTextToOneLine()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, expected);

    QCOMPARE(RecordText::clean(text, maxLength), expected);
}

void tst_RecordText::tokensHidden_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString token = QString::fromLatin1(KnownToken);
    const QString unknown = QString(43, QLatin1Char('Z'));
    QString encoded;
    for (const char c : KnownToken)
        encoded += QStringLiteral("%%1").arg(int(uchar(c)), 2, 16, QLatin1Char('0'));
    QTest::newRow("plain line, kept") << "press 127.0.0.1 device \"Boiler 1\" key \"up\""
                                      << "press 127.0.0.1 device \"Boiler 1\" key \"up\"";
    QTest::newRow("a link's fragment") << "GET /#" + token + ": no such page"
                                       << "GET /#[hidden]: no such page";
    QTest::newRow("'#' percent-encoded") << "GET /%23" + token << "GET /[hidden]";
    QTest::newRow("any run as long as a token") << "/x/" + unknown << "/x/[hidden]";
    QTest::newRow("a token percent-encoded, each character") << "/" + encoded << "/[hidden]";
    QTest::newRow("encoded twice") << "/%2523" + encoded.replace('%', "%25") << "/[hidden]";
    QTest::newRow("eight characters of a known token")
        << "/?t=" + token.mid(10, 8) << "/?t=[hidden]";
    QTest::newRow("its first eight, after '#'") << "/#" + token.left(8) << "/#[hidden]";
    QTest::newRow("eight of a known token, percent-encoded")
        << "/" + QString::fromLatin1(
                     QUrl::toPercentEncoding(token.left(8), {}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        << "/[hidden]";
    QTest::newRow("a '%' that encodes nothing, before eight of it")
        << "/%e" + token.left(8) << "/[hidden]";
    QTest::newRow("seven of it, kept") << "/" + token.left(7) << "/" + token.left(7);
    QTest::newRow("a short unknown run, kept") << "/api/press?device=0"
                                               << "/api/press?device=0";
}

void tst_RecordText::tokensHidden()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(RecordText::withoutTokens(text, RecordText::piecesOf({KnownToken})), expected);
}

void tst_RecordText::refusalLine_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a plain refusal") << QByteArray("GET") << QByteArray("/api/state")
                                     << "refused 10.0.0.7 GET /api/state: no valid token (401)";
    QTest::newRow("a long method, cut")
        << QByteArray(40, 'M') << QByteArray("/")
        << "refused 10.0.0.7 " + QString(16, 'M') + "... /: no valid token (401)";
    QTest::newRow("a long path, cut at 80")
        << QByteArray("GET") << "/" + QByteArray(200, 'p')
        << "refused 10.0.0.7 GET /" + QString(79, 'p') + "...: no valid token (401)";
    QTest::newRow("a line feed in the path cannot start a forged line")
        << QByteArray("GET") << QByteArray("/x\npress")
        << "refused 10.0.0.7 GET /x\\u000apress: no valid token (401)";
    QTest::newRow("a path in UTF-8 kept as its letters")
        << QByteArray("GET") << QString::fromUtf8("/Давление").toUtf8()
        << QString::fromUtf8("refused 10.0.0.7 GET /Давление: no valid token (401)");
    QTest::newRow("bytes that are not UTF-8 stand out")
        << QByteArray("GET") << QByteArray("/\xff")
        << QStringLiteral("refused 10.0.0.7 GET /") + QChar(0xfffd) +
               QStringLiteral(": no valid token (401)");
}

// The client and the reason are the server's own words; the method and the path are the
// client's, cleaned and cut.
void tst_RecordText::refusalLine()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QString, expected);
    QCOMPARE(RecordText::refusal(QStringLiteral("10.0.0.7"), method, path,
                                 QStringLiteral("no valid token"), 401),
             expected);
}

void tst_RecordText::refusalLineKeepsPlaceMarkers_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("expected");

    QTest::newRow("%1 in the path, as GET /a%251b decodes")
        << "10.0.0.7" << QByteArray("GET") << QByteArray("/a%1b") << "no such page"
        << "refused 10.0.0.7 GET /a%1b: no such page (404)";
    QTest::newRow("%5 in the path, the status's own marker")
        << "10.0.0.7" << QByteArray("GET") << QByteArray("/%5") << "no such page"
        << "refused 10.0.0.7 GET /%5: no such page (404)";
    QTest::newRow("%2 in the method")
        << "10.0.0.7" << QByteArray("%2") << QByteArray("/") << "no such page"
        << "refused 10.0.0.7 %2 /: no such page (404)";
    QTest::newRow("%% in the reason, a Host header's")
        << "10.0.0.7" << QByteArray("GET") << QByteArray("/") << "Host \"%%1\" is not this server"
        << "refused 10.0.0.7 GET /: Host \"%%1\" is not this server (404)";
    QTest::newRow("an operator's name with %1 and %5")
        << "10.0.0.7 \"a%1%5\"" << QByteArray("GET") << QByteArray("/") << "no such page"
        << "refused 10.0.0.7 \"a%1%5\" GET /: no such page (404)";
}

// What a client sends may hold "%1": it is text, never a place for the next value.
void tst_RecordText::refusalLineKeepsPlaceMarkers()
{
    QFETCH(QString, client);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QString, why);
    QFETCH(QString, expected);
    QCOMPARE(RecordText::refusal(client, method, path, why, 404), expected);
}

QTEST_GUILESS_MAIN(tst_RecordText)
#include "tst_recordtext.moc"
