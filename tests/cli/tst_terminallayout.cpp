// Where the terminal panel puts things, worked out without a terminal: the rows of its lines,
// the frame, the part of the device's screen in view and the bottom row's message.
#include "frames.h"
#include "terminallayout.h"
#include "terminalmodel.h"

#include <QtTest>

namespace {

// Flattens a layout into one string, so that a single QCOMPARE covers the rows, frame, blank area,
// spans and bottom state, and a failure prints them together. A change to this wording changes the
// expected text of every row in layout_data().
QString describe(const TerminalLayout &layout)
{
    // The sum over the spans shows clipping inside a line, which their number alone would hide: 1
    // span of 78 cells for the line of 16378 characters.
    int cells = 0;
    for (const TerminalLayout::Span &span : layout.spans)
        cells += span.count;
    const char *bottom = layout.bottom == TerminalLayout::Bottom::Keys       ? "keys"
                         : layout.bottom == TerminalLayout::Bottom::TooSmall ? "too small"
                                                                             : "none";
    // Each arg() fills the lowest-numbered marker left, so the calls must stay in the order of the
    // numbers %1 to %13.
    QString text = QStringLiteral("rows %1 %2 %3; frame %4x%5 at %6,%7 %8; blank %9x%10; "
                                  "spans %11 of %12 cells; bottom %13")
                       .arg(layout.connectionRow)
                       .arg(layout.statusRow)
                       .arg(layout.keyRow)
                       .arg(layout.frame.width)
                       .arg(layout.frame.height)
                       .arg(layout.frame.left)
                       .arg(layout.frame.top)
                       .arg(layout.fits ? "fits" : "cut")
                       .arg(layout.blank.width)
                       .arg(layout.blank.height)
                       .arg(layout.spans.size())
                       .arg(cells)
                       .arg(QLatin1String(bottom));
    if (layout.help.width > 0) {
        text += QStringLiteral("; help %1x%2 at %3,%4")
                    .arg(layout.help.width)
                    .arg(layout.help.height)
                    .arg(layout.help.left)
                    .arg(layout.help.top);
    }
    return text;
}

} // namespace

// QtTest runs layout() and bottomLineFits() once for each row that the slot of the same name with
// _data has filled in; linesCentredInTheFrame() runs once, without a table. Each run builds its
// own TerminalModel, so no state passes from one to the next.
class TestTerminalLayout : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void bottomLineFits_data();
    void bottomLineFits();
    void linesCentredInTheFrame();
};

void TestTerminalLayout::layout_data()
{
    // The types streamed into a row must match these columns in order. A bare string literal goes
    // in as a QString, which is why the bodies are wrapped in QByteArray.
    QTest::addColumn<bool>("hasScreen");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("help");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("expected");

    const QByteArray menu("Menu\nPressure\nTemp");
    // Rows: connection, status, key help. Frame: width x height at column,row.
    QTest::newRow("no screen yet, 80x24")
        << false << QByteArray() << false << 80 << 24
        << "rows 0 22 23; frame 30x3 at 25,10 fits; blank 0x0; spans 0 of 0 cells; bottom keys";
    // The widest line, "Pressure", has 8 cells; 4 more for border and padding give 12, and 3 lines
    // with 2 borders give 5. The frame is centred between the connection and status rows: (80 -
    // 12) / 2 = 34 across, and in the 21 rows from row 1, 1 + (21 - 5) / 2 = 9 down. The spans
    // hold 4 + 8 + 4 = 16 cells.
    QTest::newRow("three lines, 80x24")
        << true << menu << false << 80 << 24
        << "rows 0 22 23; frame 12x5 at 34,9 fits; blank 10x3; spans 3 of 16 cells; bottom keys";
    QTest::newRow("exactly fitting, 12x8")
        << true << menu << false << 12 << 8
        << "rows 0 6 7; frame 12x5 at 0,1 fits; blank 10x3; spans 3 of 16 cells; bottom keys";
    QTest::newRow("one column short, 11x8")
        << true << menu << false << 11 << 8
        << "rows 0 6 7; frame 12x5 at 0,1 cut; blank 10x3; spans 3 of 16 cells; bottom too small";
    QTest::newRow("one row short, 12x7: the bottom border goes")
        << true << menu << false << 12 << 7
        << "rows 0 5 6; frame 12x5 at 0,1 cut; blank 10x3; spans 3 of 16 cells; bottom too small";
    // Rows 1 to 3 are left for the frame: its top border, then "Menu" and "Pressure", hence 2
    // spans of 4 + 8 = 12 cells.
    QTest::newRow("two rows short, 12x6: the last line goes too")
        << true << menu << false << 12 << 6
        << "rows 0 4 5; frame 12x5 at 0,1 cut; blank 10x2; spans 2 of 12 cells; bottom too small";
    QTest::newRow("wide, 250x70")
        << true << menu << false << 250 << 70
        << "rows 0 68 69; frame 12x5 at 119,32 fits; blank 10x3; spans 3 of 16 cells; bottom keys";
    QTest::newRow("no screen, no room to show even the frame: said so")
        << false << QByteArray() << false << 80 << 5
        << "rows 0 3 4; frame 30x3 at 25,1 cut; blank 0x0; spans 0 of 0 cells; bottom too small";
    QTest::newRow("two rows: connection and status, nothing else")
        << true << menu << false << 80 << 2
        << "rows 0 1 -1; frame 12x5 at 34,1 cut; blank 0x0; spans 0 of 0 cells; bottom none";
    QTest::newRow("one row: the status line alone")
        << true << menu << false << 80 << 1
        << "rows -1 0 -1; frame 12x5 at 34,1 cut; blank 0x0; spans 0 of 0 cells; bottom none";
    // Too wide to centre, the frame starts at column 0. Its text starts at column 2, after border
    // and padding, which leaves 80 - 2 = 78 cells in view; the blank area starts one column
    // earlier and has 79.
    QTest::newRow("one line of 16378 characters: only the 78 in view")
        << true << QByteArray(16378, 'x') << false << 80 << 24
        << "rows 0 22 23; frame 16382x3 at 0,10 cut; blank 79x1; spans 1 of 78 cells; "
           "bottom too small";
    // Row 1 holds the top border and rows 2 to 21 the text, hence 20 spans of 1 cell. The line
    // feed at the end of the body adds no line: 8189 lines and 2 borders make 8191.
    QTest::newRow("8189 lines: only the 20 in view")
        << true << QByteArray("x\n").repeated(8189) << false << 80 << 24
        << "rows 0 22 23; frame 5x8191 at 37,1 cut; blank 3x20; spans 20 of 20 cells; "
           "bottom too small";
    // The frame behind keeps its figures. The help box is centred on the whole terminal, not on
    // the rows between the other lines: (80 - 51) / 2 = 14 and (24 - 16) / 2 = 4.
    QTest::newRow("the keys shown over the screen")
        << true << menu << true << 80 << 24
        << "rows 0 22 23; frame 12x5 at 34,9 fits; blank 10x3; spans 3 of 16 cells; bottom keys; "
           "help 51x16 at 14,4";
}

void TestTerminalLayout::layout()
{
    QFETCH(bool, hasScreen);
    QFETCH(QByteArray, body);
    QFETCH(bool, help);
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(QString, expected);

    TerminalModel model;
    if (hasScreen) {
        const QByteArray reply = screenReply(body);
        model.setScreen(reply.constData(), reply.size());
    }
    model.setHelpShown(help);
    const TerminalLayout layout = layoutFor(model, rows, cols);
    QCOMPARE(describe(layout), expected);

    // Every span lies on the terminal, inside the frame's area.
    for (const TerminalLayout::Span &span : layout.spans) {
        QVERIFY(span.row >= layout.areaTop && span.row <= layout.areaBottom);
        QVERIFY(span.column >= 0 && span.column + span.count <= cols);
        // The span's cells must exist in the line they come from: index is that line's number,
        // first the offset into it.
        QVERIFY(span.first + span.count <= model.screen().at(span.index).size());
    }
    switch (layout.bottom) {
    case TerminalLayout::Bottom::Keys:
        QCOMPARE(layout.bottomText, TerminalLayout::fitted(model.keyLine(cols), cols));
        break;
    case TerminalLayout::Bottom::TooSmall:
        // The notice has several wordings by width, so either form is accepted as long as it names
        // the size needed. The 3 added rows are those of the connection, the status and the keys.
        QVERIFY(
            layout.bottomText.contains(QStringLiteral("needs %1x%2")
                                           .arg(layout.frame.width)
                                           .arg(layout.frame.height + 3)) ||
            layout.bottomText.contains(
                QStringLiteral("(%1x%2)").arg(layout.frame.width).arg(layout.frame.height + 3)));
        break;
    case TerminalLayout::Bottom::None:
        QVERIFY(layout.bottomText.isEmpty());
        break;
    }
    QVERIFY2(layout.bottomText.size() <= cols, qPrintable(layout.bottomText));
}

void TestTerminalLayout::bottomLineFits_data()
{
    QTest::addColumn<bool>("hasScreen");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("expected");

    // The menu's frame is 12x5, so it needs 12x8 with the other lines; the placeholder's 30x6.
    QTest::newRow("keys, 80 columns: all of them")
        << true << 80 << 24
        << "Left/</h \"<\"  Right/>/l \">\"  Enter/Space \"<>\"  c connection  ? keys  q quit";
    // The full line has 75 characters and the short one 54, so 60 columns hold the short one
    // whole; below 54, as in the next row, it is cut.
    QTest::newRow("keys, 60 columns: the first of the shortest keys of each")
        << true << 60 << 24 << "< \"<\"  > \">\"  Enter \"<>\"  c connection  ? keys  q quit";
    QTest::newRow("keys, 30 columns: cut with a mark")
        << true << 30 << 24 << QString::fromUtf8("< \"<\"  > \">\"  Enter \"<>\"  c c…");
    QTest::newRow("too small, room for the whole notice")
        << false << 80 << 5 << "terminal 80x5 too small for the screen (30x6): showing what fits";
    QTest::newRow("too small, 40 columns: the short notice")
        << true << 40 << 6 << "too small: needs 12x8";
    QTest::newRow("too small, 11 columns: the shortest") << true << 11 << 8 << "needs 12x8";
    QTest::newRow("too small, 10 columns: the shortest, just") << true << 10 << 8 << "needs 12x8";
    // The mark takes one of the 8 cells, so 7 of the notice's 10 characters remain. fromUtf8()
    // turns the mark's three bytes into one QChar, which is how the width is counted.
    QTest::newRow("too small, 8 columns: cut with a mark")
        << true << 8 << 8 << QString::fromUtf8("needs 1…");
    QTest::newRow("too small, 1 column: the mark alone")
        << true << 1 << 8 << QString::fromUtf8("…");
}

// Whatever the bottom line says fits the terminal's width, or shows where it was cut.
void TestTerminalLayout::bottomLineFits()
{
    QFETCH(bool, hasScreen);
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(QString, expected);

    TerminalModel model;
    if (hasScreen) {
        const QByteArray reply = screenReply("Menu\nPressure\nTemp");
        model.setScreen(reply.constData(), reply.size());
    }
    QCOMPARE(layoutFor(model, rows, cols).bottomText, expected);
}

// As in the window, each line is centred in the frame, an odd space going to the right.
void TestTerminalLayout::linesCentredInTheFrame()
{
    const QByteArray reply = screenReply("Menu\nPressure\nTemp\n");
    TerminalModel model;
    model.setScreen(reply.constData(), reply.size());
    const TerminalLayout layout = layoutFor(model, 24, 80);
    QStringList placed;
    // Written as line@column,row. "Menu" fills 4 of the 8 cells, so 2 stay free on its left: 36 +
    // 2 = 38. "Pressure" fills all 8 and starts at 36.
    for (const TerminalLayout::Span &span : layout.spans)
        placed << QStringLiteral("%1@%2,%3").arg(span.index).arg(span.column).arg(span.row);
    // The frame at 34,9: its lines from row 10, eight cells wide from column 36.
    QCOMPARE(placed, QStringList({"0@38,10", "1@36,11", "2@38,12"}));
}

QTEST_APPLESS_MAIN(TestTerminalLayout)

#include "tst_terminallayout.moc"
