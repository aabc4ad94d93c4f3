// What the terminal panel shows, apart from the drawing: the device's screen as cells with their
// colour codes, the colours themselves, and the words of the status line for a key's end.
#include "frames.h"
#include "keythread.h"
#include "terminalmodel.h"
#include "screenrenderer.h"
#include "terminalcolours.h"

#include <QtTest>

namespace {

// Each line as its characters, each followed by its colour code; lines joined by "|".
QString cellsText(const TerminalModel &model)
{
    QStringList lines;
    for (const ScreenLine &line : model.mScreen) {
        QString text;
        for (const ScreenCell &cell : line)
            text += cell.ch + QString::number(cell.code);
        lines << text;
    }
    return lines.join(QLatin1Char('|'));
}

} // namespace

class TestTerminalModel : public QObject
{
    Q_OBJECT

private slots:
    void screenCells_data();
    void screenCells();
    void coloursAreTheWindows();
    void nearestPaletteIndex_data();
    void nearestPaletteIndex();
    void everyPaletteColourFindsItself();
    void resultText_data();
    void resultText();
};

void TestTerminalModel::screenCells_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("cells");

    QTest::newRow("a code colours what follows, across lines") << QByteArray("A\x01"
                                                                             "B\nC\x05\x03"
                                                                             "D")
                                                               << QStringLiteral("A0B1|C1D3");
    QTest::newRow("control bytes and 0x80..0xBF as ?, 0xC0..0xFF as Cyrillic")
        << QByteArray("\x1b[2J\x7f\x9b\xc0\xff") << QStringLiteral("?0[020J0?0?0А0я0");
    QTest::newRow("0x07 ends the screen") << QByteArray("A\x07"
                                                        "B")
                                          << QStringLiteral("A0");
    QTest::newRow("codes 0, 6, 8 and tab set nothing") << QByteArray("\x02"
                                                                     "A\x06\x00\x08\x09"
                                                                     "B",
                                                                     7)
                                                       << QStringLiteral("A2B2");
    QTest::newRow("a final line feed adds no line") << QByteArray("A\n") << QStringLiteral("A0");
    QTest::newRow("empty lines stay") << QByteArray("\n\nA") << QStringLiteral("||A0");
}

void TestTerminalModel::screenCells()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, cells);

    const QByteArray reply = screenReply(body);
    TerminalModel model;
    model.setScreen(reply.constData(), reply.size());
    QCOMPARE(cellsText(model), cells);

    // The same characters as the tool's text, from the same byte walk.
    QStringList lines;
    for (const ScreenLine &line : qAsConst(model.mScreen)) {
        QString text;
        for (const ScreenCell &cell : line)
            text += cell.ch;
        lines << text;
    }
    QCOMPARE(lines.join('\n') + '\n', screenToText(reply.constData(), reply.size(), false));
}

void TestTerminalModel::coloursAreTheWindows()
{
    for (int code = 1; code <= 5; ++code) {
        const QByteArray reply = screenReply(QByteArray(1, char(code)) + 'X');
        const CodeColours colours = codeColours(code);
        const auto rgb = [](Rgb c) {
            return QStringLiteral("%1;%2;%3").arg(c >> 16).arg(c >> 8 & 0xff).arg(c & 0xff);
        };
        const QString sequence =
            QStringLiteral("\x1b[38;2;%1;48;2;%2m").arg(rgb(colours.text), rgb(colours.background));
        QVERIFY2(screenToText(reply.constData(), reply.size(), true).startsWith(sequence),
                 qPrintable(QString::number(code)));
    }
}

void TestTerminalModel::nearestPaletteIndex_data()
{
    QTest::addColumn<uint>("rgb");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");

    QTest::newRow("blue: the cube's pure blue") << 0x0000ffu << 256 << 21;
    QTest::newRow("white: the cube's, not the theme's 15") << 0xffffffu << 256 << 231;
    QTest::newRow("light grey: the grey ramp") << 0xefefefu << 256 << 255;
    QTest::newRow("green 143: the cube's 135") << 0x008f00u << 256 << 28;
    QTest::newRow("olive 79: the cube's 95") << 0x4f4f00u << 256 << 58;
    QTest::newRow("black: the cube's, not the theme's 0") << 0x000000u << 256 << 16;
    QTest::newRow("8 colours: blue") << 0x0000ffu << 8 << 4;
    QTest::newRow("8 colours: light grey is white") << 0xefefefu << 8 << 7;
    QTest::newRow("8 colours: green") << 0x008f00u << 8 << 2;
    QTest::newRow("8 colours: olive is black") << 0x4f4f00u << 8 << 0;
    QTest::newRow("16 colours: white") << 0xffffffu << 16 << 15;
}

void TestTerminalModel::nearestPaletteIndex()
{
    QFETCH(uint, rgb);
    QFETCH(int, count);
    QFETCH(int, index);
    QCOMPARE(::nearestPaletteIndex(rgb, count), index);
}

void TestTerminalModel::everyPaletteColourFindsItself()
{
    for (int index = 16; index < 256; ++index)
        QCOMPARE(::nearestPaletteIndex(paletteColour(index), 256), index);
}

void TestTerminalModel::resultText_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");

    const QString linkWords = QStringLiteral("the link's own words");
    QTest::newRow("accepted: size and time")
        << QByteArray(84, 'x') << true << int(DeviceLink::Outcome::Reply)
        << QStringLiteral("84 bytes in 101 ms");
    QTest::newRow("a whole reply that failed its CRC check")
        << QByteArray(37, 'x') << false << int(DeviceLink::Outcome::Reply)
        << QStringLiteral("reply of 37 bytes failed its CRC check");
    QTest::newRow("cut off by the peer: the link's words")
        << QByteArray(12, 'x') << false << int(DeviceLink::Outcome::Closed) << linkWords;
    QTest::newRow("refused: the link's words")
        << QByteArray() << false << int(DeviceLink::Outcome::Refused) << linkWords;
}

void TestTerminalModel::resultText()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(int, outcome);
    QFETCH(QString, text);

    KeyResult result;
    result.reply = reply;
    result.accepted = accepted;
    result.outcome = DeviceLink::Outcome(outcome);
    result.outcomeText = QStringLiteral("the link's own words");
    result.elapsedMs = 101;
    QCOMPARE(TerminalModel::resultText(result), text);
}

QTEST_APPLESS_MAIN(TestTerminalModel)

#include "tst_terminalmodel.moc"
