// What the terminal panel shows, apart from the drawing: the device's screen as cells with their
// colour codes, the colours themselves, and the words of the status line for a key's end.
#include "frames.h"
#include "keyexchange.h"
#include "keyframe.h"
#include "screenrenderer.h"
#include "terminalcolours.h"
#include "terminalmodel.h"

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
    void failedPressKeepsScreen_data();
    void failedPressKeepsScreen();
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

void TestTerminalModel::failedPressKeepsScreen_data()
{
    QTest::addColumn<int>("verdict");
    QTest::newRow("damaged") << int(Verdict::Damaged);
    QTest::newRow("no reply") << int(Verdict::NoReply);
    QTest::newRow("unreachable") << int(Verdict::Unreachable);
    QTest::newRow("interrupted") << int(Verdict::Interrupted);
}

// The status line takes the verdict's words as they are; only a screen replaces the screen.
void TestTerminalModel::failedPressKeepsScreen()
{
    QFETCH(int, verdict);
    TerminalModel model;
    KeyResult shown;
    shown.command = Up;
    shown.verdict = Verdict::Screen;
    shown.reply = screenReply("\x01Menu");
    shown.text = QStringLiteral("11 bytes in 101 ms");
    model.startExchange(Up);
    model.finishExchange(shown);
    QCOMPARE(model.statusLine(), QStringLiteral("ready; last key \">\": 11 bytes in 101 ms"));

    KeyResult failed;
    failed.command = Dw;
    failed.verdict = Verdict(verdict);
    failed.reply = QByteArray(7, 'x');
    failed.text = QStringLiteral("the verdict's words");
    model.startExchange(Dw);
    model.finishExchange(failed);
    QVERIFY(model.mHasScreen);
    QCOMPARE(model.mScreen.size(), 1);
    QCOMPARE(model.mScreen.at(0).size(), 4);
    QCOMPARE(model.mScreen.at(0).at(0).ch, QChar(u'M'));
    QVERIFY(model.statusFailed());
    QCOMPARE(model.statusLine(), QStringLiteral("ready; last key \"<\": the verdict's words"));
}

QTEST_APPLESS_MAIN(TestTerminalModel)

#include "tst_terminalmodel.moc"
