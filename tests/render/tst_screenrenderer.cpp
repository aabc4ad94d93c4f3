/*
 * Checks how the bytes of a device reply become an HTML page, terminal text and runs of text under
 * one colour code. The layout shared by the tests is three leading bytes, a body that 0x07 may end
 * early, and two trailing bytes; values 1 to 5 in the body choose colours. Pages are compared in
 * two ways: as exact HTML source, and, through nestedPage() and visible(), by what a QTextDocument
 * makes of them, so that different sources may count as equal. The terminal text is compared with
 * written-out strings and then serves as the reference for the runs.
 */
#include "screenrenderer.h"

#include <QByteArray>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

// A page carries both parts in full even when the reply has no body, so an empty reply must give
// head + tail.
const QString head = QStringLiteral("<html><head/><body><p align=center>");
const QString tail = QStringLiteral("</p></body></html>");

// A reply around a body: three header bytes the page must never show, and two CRC bytes
// (left wrong on purpose: the renderer does not check them).
QByteArray reply(const QByteArray &body)
{
    // Byte i of the body lands at index i + 3. A plain literal given as the body is read only up
    // to its first zero byte, so a body that holds 0x00 must come as a QByteArray built with its
    // length.
    return QByteArray("HDR") + body + QByteArray("ZZ");
}

QString render(const QByteArray &bytes)
{
    return screenToHtml(bytes.constData(), bytes.size());
}

// Each argument brings its own closing "; >". Most style texts also start with a space, which
// gives two spaces after "style=", while the text colour of code 5 gives one; the exact
// comparisons in page() depend on this.
QString spans(const char *first, const char *second)
{
    return QStringLiteral("<span/><span style= %1<span/><span style= %2")
        .arg(QLatin1String(first), QLatin1String(second));
}

// The page with spans that are never closed, each code nesting two more inside the last: the
// original form that the window's page must look the same as.
QString nestedPage(const QByteArray &bytes)
{
    // Row b - 1 belongs to code b, and each row sets both colours. So the innermost pair alone
    // decides how text looks, however many pairs stay open around it.
    static const char *const styles[5][2] = {
        {" background-color:#ffffff; >", " color:#0000ff; >"},
        {" background-color:#efefef; >", " color:#0000ff; >"},
        {" background-color:#ffffff; >", " color:#008f00; >"},
        {" background-color:#efefef; >", " color:#008f00; >"},
        {"color:#4f4f00; >", " background-color:#efefef; >"},
    };
    QString page = head;
    // The size is signed, so an empty reply gives a limit of -2 and the loop does not run. Six
    // bytes give a limit of 4, which leaves only index 3.
    for (int i = 3; i < bytes.size() - 2; ++i) {
        const auto b = quint8(bytes[i]);
        if (b == 7)
            break;
        // The order of the branches matters: space, less-than and ampersand must be caught before
        // the general ASCII branch, which would pass them raw. 0x00, 0x06, 0x08 and 0x09 match no
        // branch and add nothing.
        if (b >= 1 && b <= 5)
            page += spans(styles[b - 1][0], styles[b - 1][1]);
        else if (b == 0x0A)
            page += QLatin1String("<br>");
        else if (b == ' ')
            page += QLatin1String("&nbsp;");
        else if (b == '<')
            page += QLatin1String("&lt;");
        else if (b == '&')
            page += QLatin1String("&amp;");
        else if (b > 0x0A && b < 0x80)
            page += QChar(b);
        else if (b >= 0x80 && b < 0xC0)
            page += QLatin1Char('?');
        else if (b >= 0xC0)
            page += QChar(0x0410 + b - 0xC0);
    }
    return page + tail;
}

// What a person sees: every character with its text colour and background.
QStringList visible(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    QStringList cells;
    // A br tag does not start a new block: it arrives as a line separator character inside a
    // fragment, so line breaks are compared too, with their colours.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // An unset brush reports black as its colour. Without the property check, plain text
            // would be recorded as #000000 and could not be told from text that was set to black.
            const QString fg = format.hasProperty(QTextFormat::ForegroundBrush)
                                   ? format.foreground().color().name()
                                   : QStringLiteral("default");
            const QString bg = format.hasProperty(QTextFormat::BackgroundBrush)
                                   ? format.background().color().name()
                                   : QStringLiteral("default");
            for (const QChar ch : fragment.text())
                cells << QStringLiteral("%1 %2 on %3").arg(ch).arg(fg, bg);
        }
        // Even an empty document has one block, so the list holds at least this marker.
        cells << QStringLiteral("end of block");
    }
    return cells;
}

} // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data fills the table for
// the slot with the same name before it. Such a pair must be renamed together.
class TestScreenRenderer : public QObject
{
    Q_OBJECT

private slots:
    void page_data();
    void page();
    void cyrillicLetters();
    void workedExample();
    void looksLikeNestedPage_data();
    void looksLikeNestedPage();
    void pagesShareNoColours();
    void terminalText_data();
    void terminalText();
    void displayableHasNoControlCharacters();
    void runs();
};

// The body column holds only what stands between head and tail; page() adds those two. The column
// names and types must match its QFETCH lines.
void TestScreenRenderer::page_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("body");

    QTest::newRow("empty reply") << QByteArray() << QString();
    QTest::newRow("five bytes have no body") << QByteArray("ABCDE") << QString();
    // The bytes around the x are markup characters, so a header or CRC byte that slipped into the
    // page would be plain to see.
    QTest::newRow("six bytes render position 3 only")
        << QByteArray("<&>x<&") << QStringLiteral("x");
    // The literal is split because c and d are hex digits: written in one piece, they would be
    // read as part of the \x07 escape.
    QTest::newRow("0x07 ends the body") << reply("ab\x07"
                                                 "cd")
                                        << QStringLiteral("ab");
    QTest::newRow("body starting with 0x07") << reply("\x07"
                                                      "ab")
                                             << QString();
    // The length 9 is needed because the array holds a zero byte; without it the body would end
    // after the first letter.
    QTest::newRow("codes that set nothing") << reply(QByteArray("a\x00"
                                                                "b\x06"
                                                                "c\x08"
                                                                "d\x09"
                                                                "e",
                                                                9))
                                            << QStringLiteral("abcde");
    QTest::newRow("line feed last gives <br> before the tail")
        << reply("ab\n") << QStringLiteral("ab<br>");
    QTest::newRow("each space its own &nbsp;") << reply("a  b") << QStringLiteral("a&nbsp;&nbsp;b");
    QTest::newRow("less-than is escaped") << reply("<b>") << QStringLiteral("&lt;b>");
    // Each ampersand is escaped on its own, without looking at what follows: the first four bytes
    // become "&amp;" and then "lt;", which a browser shows as the four characters sent.
    QTest::newRow("ampersand is escaped so device text shows as sent")
        << reply("&lt; &amp;") << QStringLiteral("&amp;lt;&nbsp;&amp;amp;");
    // The page lets these controls through, while the terminal text turns the same \r into '?'.
    QTest::newRow("quotes, > and control characters pass")
        << reply("\"'>\r\x1f") << QStringLiteral("\"'>\r\x1f");
    // 0xA8 and 0xB8 are Ё and ё in Windows-1251, yet they give '?' like the rest of this range.
    QTest::newRow("0x80 to 0xBF are not decoded")
        << reply("\x80\xA8\xB8\xBF") << QStringLiteral("????");
    QTest::newRow("one code opens two spans")
        << reply("\x01"
                 "a")
        << spans(" background-color:#ffffff; >", " color:#0000ff; >") + QStringLiteral("a");
    QTest::newRow("code 5 sets the text colour first")
        << reply("\x05"
                 "a")
        << spans("color:#4f4f00; >", " background-color:#efefef; >") + QStringLiteral("a");
    // Only the pair that a later code replaces is closed. The last pair stays open, with the tail
    // directly after its text.
    QTest::newRow("a later code closes the spans before it")
        << reply("\x03"
                 "a\x05"
                 "b")
        << spans(" background-color:#ffffff; >", " color:#008f00; >") + QStringLiteral("a") +
               QStringLiteral("</span></span>") +
               spans("color:#4f4f00; >", " background-color:#efefef; >") + QStringLiteral("b");
    // Code 2 is dropped because 0x00 is not text, and code 1 because code 5 follows at once. So a
    // code's spans are due only when text comes or the body ends, and the closing pair is written
    // once, not once per code.
    QTest::newRow("a code replaced before any text adds nothing")
        << reply(QByteArray("\x02\x00\x04"
                            "a\x01\x05",
                            6))
        << spans(" background-color:#efefef; >", " color:#008f00; >") + QStringLiteral("a") +
               QStringLiteral("</span></span>") +
               spans("color:#4f4f00; >", " background-color:#efefef; >");
    QTest::newRow("a lone code at the end keeps its spans")
        << reply("a\x03")
        << QStringLiteral("a") + spans(" background-color:#ffffff; >", " color:#008f00; >");
}

// The comparison is exact, so spacing and unclosed spans are part of what must not change.
void TestScreenRenderer::page()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, body);
    QCOMPARE(render(bytes), head + body + tail);
}

void TestScreenRenderer::cyrillicLetters()
{
    // The leading :: reaches the table under test, because inside this method the plain name means
    // the method itself. 64 is the count of bytes from 0xC0 to 0xFF.
    QCOMPARE(::cyrillicLetters.size(), 64);
    QByteArray body;
    // The counter is an int because an unsigned char could never exceed 0xFF and the loop would
    // not end.
    for (int b = 0xC0; b <= 0xFF; ++b)
        body.append(char(b));
    const QString page = render(reply(body));
    QString letters;
    for (char16_t u = 0x0410; u <= 0x044F; ++u)
        letters += QChar(u);
    QCOMPARE(page, head + letters + tail);
    // A letter is U+0410 plus the byte's distance from 0xC0: 0xDF is 0x1F further, which gives
    // U+042F, Я. The letters are spelled out here so that the check does not rest on the
    // arithmetic above.
    QCOMPARE(render(reply("\xC0\xDF\xE0\xFF")), head + QString::fromUtf8("АЯая") + tail);
}

void TestScreenRenderer::workedExample()
{
    // The body has 16 bytes between the three leading and two trailing ones. Its last byte, 0x58,
    // is an X after 0x07 and must not show.
    const QByteArray bytes = QByteArray::fromHex("7F4200"
                                                 "014D656E750A023C413E2020420A0758"
                                                 "1234");
    QCOMPARE(bytes.size(), 21);
    QCOMPARE(render(bytes),
             QStringLiteral("<html><head/><body><p align=center><span/><span style=  "
                            "background-color:#ffffff; ><span/><span style=  color:#0000ff; "
                            ">Menu<br></span></span><span/><span style=  background-color:#efefef; "
                            "><span/><span style=  color:#0000ff; "
                            ">&lt;A>&nbsp;&nbsp;B<br></p></body></html>"));
    // The last two bytes of the cut reply, 0A and 02, now stand where the CRC is expected. They
    // are left out, so neither a line break nor a second pair of spans appears.
    QCOMPARE(render(bytes.left(10)),
             head + spans(" background-color:#ffffff; >", " color:#0000ff; >") +
                 QStringLiteral("Menu") + tail);
}

void TestScreenRenderer::looksLikeNestedPage_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("worked example") << QByteArray::fromHex("7F4200"
                                                           "014D656E750A023C413E2020420A0758"
                                                           "1234");
    // The nested page opens a pair for all five codes in front of "ab", while the renderer writes
    // one for the last code only; the two must still look alike.
    QTest::newRow("several codes in a row") << reply("\x01\x02\x03\x04\x05"
                                                     "ab\x01"
                                                     "c");
    QTest::newRow("code 3 then code 5") << reply("\x03"
                                                 "green\n\x05"
                                                 "olive");
    QTest::newRow("text before the first code") << reply("plain \x04"
                                                         "grey\nmore");
    QTest::newRow("0x07 in the middle") << reply("\x02"
                                                 "ab\x03"
                                                 "cd\x07\x05"
                                                 "ef");
    // Going from code 5 back to code 1 shows that closing the earlier spans leaves none of their
    // colours behind.
    QTest::newRow("every code twice, Cyrillic") << reply("\x01\xCC\xE5\xED\xFE\n\x02"
                                                         "a\x03"
                                                         "b\x04"
                                                         "c\x05"
                                                         "d\x01"
                                                         "e\x02"
                                                         "f\x03"
                                                         "g\x04"
                                                         "h\x05"
                                                         "i");
}

void TestScreenRenderer::looksLikeNestedPage()
{
    QFETCH(QByteArray, bytes);
    const QStringList ours = visible(render(bytes));
    // One entry would be only the end-of-block marker, and two blank pages would then pass as
    // equal.
    QVERIFY(ours.size() > 1);
    QCOMPARE(ours, visible(nestedPage(bytes)));
}

// A colour left over from the first call would show on the text before the first code of the
// second.
void TestScreenRenderer::pagesShareNoColours()
{
    (void)render(reply("\x05"
                       "olive"));
    const QStringList second = visible(render(reply("plain\x01"
                                                    "blue")));
    QCOMPARE(second.first(), QStringLiteral("p default on default"));
    // "plain" fills entries 0 to 4, so entry 5 is the first letter after the code.
    QCOMPARE(second.at(5), QStringLiteral("b #0000ff on #ffffff"));
}

void TestScreenRenderer::terminalText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("colours");
    QTest::addColumn<QString>("expected");

    // The sequence sets the text colour after 38;2 and the background after 48;2, in decimal:
    // #4f4f00 on #efefef becomes 79;79;0 and 239;239;239.
    const QString blueOnWhite = QStringLiteral("\x1b[38;2;0;0;255;48;2;255;255;255m");
    const QString oliveOnGrey = QStringLiteral("\x1b[38;2;79;79;0;48;2;239;239;239m");
    const QString reset = QStringLiteral("\x1b[0m");

    QTest::newRow("no body, no lines") << QByteArray("ABCDE") << true << QString();
    // The last line gets its line feed although the body has none. A body that does end in one
    // gets no second, as the next row shows.
    QTest::newRow("plain lines, the last one ended")
        << reply("\x01Menu\n\x02<A> & \xC0\xFF") << false << QString::fromUtf8("Menu\n<A> & Ая\n");
    // The reset comes before the line feed, so no colour runs on past the line. Within a line a
    // new code simply sets both colours again, without a reset.
    QTest::newRow("colour reset at each line end and taken up again")
        << reply("\x01"
                 "ab\ncd\x05"
                 "e\n")
        << true
        << blueOnWhite + QStringLiteral("ab") + reset + QStringLiteral("\n") + blueOnWhite +
               QStringLiteral("cd") + oliveOnGrey + QStringLiteral("e") + reset +
               QStringLiteral("\n");
    QTest::newRow("text before the first code stays plain")
        << reply("x\x05y") << true
        << QStringLiteral("x") + oliveOnGrey + QStringLiteral("y") + reset + QStringLiteral("\n");
    // ESC [ 2 J would clear the terminal; with ESC replaced, the remaining characters print as
    // ordinary text.
    QTest::newRow("control characters cannot reach the terminal")
        << reply("a\x1b[2Jb\r\x7f") << true << QStringLiteral("a?[2Jb??\n");
    QTest::newRow("0x07 ends the screen") << reply("ab\x07"
                                                   "cd")
                                          << false << QStringLiteral("ab\n");
}

void TestScreenRenderer::terminalText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, colours);
    QFETCH(QString, expected);
    QCOMPARE(screenToText(bytes.constData(), bytes.size(), colours), expected);
}

// The one rule for every terminal and page: only the C0 controls and DEL become '?'.
void TestScreenRenderer::displayableHasNoControlCharacters()
{
    QString all;
    // The range takes in Latin-1 and the Cyrillic letters that the decoder produces.
    for (char16_t u = 0; u < 0x500; ++u)
        all += QChar(u);
    const QString shown = displayable(all);
    QCOMPARE(shown.size(), all.size());
    for (int i = 0; i < all.size(); ++i) {
        // Line feed is a C0 control as well, so text must be cut into lines before it goes through
        // displayable(). U+0080 to U+009F stay as they are.
        const bool control = i < 0x20 || i == 0x7F;
        QCOMPARE(shown.at(i), control ? QChar(u'?') : all.at(i));
        QCOMPARE(displayable(all.at(i)), shown.at(i));
    }
}

// Runs are the terminal text cut where the code changes: same lines, same characters.
void TestScreenRenderer::runs()
{
    // Code 1 is replaced before any text and code 3 meets only line feeds, so neither may leave an
    // empty run. The final line feed ends the third line and does not start a fourth.
    const QByteArray bytes = reply("a\x01\x02"
                                   "bc\n\x05\x1b"
                                   "d\x03\n\n");
    const QVector<ScreenRunLine> lines = screenRuns(bytes.constData(), bytes.size());
    // A failed QCOMPARE returns from the test, so the sizes are checked before at() is used with
    // an index that might not exist.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0).size(), 2);
    // Code 0 marks text that comes before any colour code.
    QCOMPARE(lines.at(0).at(0).code, 0);
    QCOMPARE(lines.at(0).at(0).text, QStringLiteral("a"));
    QCOMPARE(lines.at(0).at(1).code, 2);
    QCOMPARE(lines.at(0).at(1).text, QStringLiteral("bc"));
    QCOMPARE(lines.at(1).size(), 1);
    QCOMPARE(lines.at(1).at(0).code, 5);
    QCOMPARE(lines.at(1).at(0).text, QStringLiteral("?d"));
    QVERIFY(lines.at(2).isEmpty());
    QStringList text;
    for (const ScreenRunLine &line : lines) {
        QString joined;
        for (const ScreenRun &run : line)
            joined += run.text;
        text << joined;
    }
    // join() puts line feeds only between lines, so one more is added to match the terminal text:
    // "abc", "?d" and an empty line.
    QCOMPARE(text.join(QLatin1Char('\n')) + QLatin1Char('\n'),
             screenToText(bytes.constData(), bytes.size(), false));
    QVERIFY(screenRuns("ABCDE", 5).isEmpty());
}

QTEST_MAIN(TestScreenRenderer)
#include "tst_screenrenderer.moc"
