// What the terminal panel shows, apart from the drawing: the device's screen as cells with their
// colour codes, the colours themselves, and the words of the status line for a key's end.
#include "connectionedit.h"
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
    // An empty line gives an empty string, so blank lines stay visible as neighbouring separators:
    // "||A0" is two of them before the A.
    QStringList lines;
    for (const ScreenLine &line : model.screen()) {
        QString text;
        for (const ScreenCell &cell : line)
            text += cell.ch + QString::number(cell.code);
        lines << text;
    }
    return lines.join(QLatin1Char('|'));
}

} // namespace

// Covers the model behind the panel, the line editor and the palette search without a terminal.
// QtTest runs a test slot once per row of its _data slot, if it has one; a run that needs a model
// or an editor makes its own, so the order of the tests does not matter.
class TestTerminalModel : public QObject
{
    Q_OBJECT

private slots:
    void screenCells_data();
    void screenCells();
    void coloursAreTheWindows_data();
    void coloursAreTheWindows();
    void nearestPaletteIndex_data();
    void nearestPaletteIndex();
    void everyPaletteColourFindsItself();
    void failedPressKeepsScreen_data();
    void failedPressKeepsScreen();
    void lineEditing_data();
    void lineEditing();
    void editFieldFollowsCursor_data();
    void editFieldFollowsCursor();
    void editedConnectionChecked_data();
    void editedConnectionChecked();
    void keyHelpFromOneTable();
    void keyHelpWrapsToANarrowTerminal_data();
    void keyHelpWrapsToANarrowTerminal();
};

void TestTerminalModel::screenCells_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("cells");

    // The literals are split because a hex escape takes in every hex digit that follows: "\x01B"
    // would be the single byte 0x1B. Code 1, set before B, still holds for C on the next line; of
    // the codes 5 and 3 before D, the last wins.
    QTest::newRow("a code colours what follows, across lines") << QByteArray("A\x01"
                                                                             "B\nC\x05\x03"
                                                                             "D")
                                                               << QStringLiteral("A0B1|C1D3");
    QTest::newRow("control bytes and 0x80..0xBF as ?, 0xC0..0xFF as Cyrillic")
        << QByteArray("\x1b[2J\x7f\x9b\xc0\xff") << QStringLiteral("?0[020J0?0?0А0я0");
    QTest::newRow("0x07 ends the screen") << QByteArray("A\x07"
                                                        "B")
                                          << QStringLiteral("A0");
    // The body contains a zero byte, so its length of 7 is given; without it the array would end
    // before the zero and lose the B. The code 2 set before A still holds at B.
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
    for (const ScreenLine &line : qAsConst(model.screen())) {
        QString text;
        for (const ScreenCell &cell : line)
            text += cell.ch;
        lines << text;
    }
    // screenToText() ends its last line with a line feed too, hence the one added after the join.
    // Its last argument, false, asks for the text without colour sequences.
    QCOMPARE(lines.join('\n') + '\n', screenToText(reply.constData(), reply.size(), false));
}

void TestTerminalModel::coloursAreTheWindows_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("text");

    // 24-bit text colour, then background, as the window's: ESC [ 38;2;R;G;B ; 48;2;R;G;B m.
    QTest::newRow("1: blue on white")
        << 1 << QByteArray("\x1b[38;2;0;0;255;48;2;255;255;255mX\x1b[0m\n");
    QTest::newRow("2: blue on light grey")
        << 2 << QByteArray("\x1b[38;2;0;0;255;48;2;239;239;239mX\x1b[0m\n");
    QTest::newRow("3: green on white")
        << 3 << QByteArray("\x1b[38;2;0;143;0;48;2;255;255;255mX\x1b[0m\n");
    QTest::newRow("4: green on light grey")
        << 4 << QByteArray("\x1b[38;2;0;143;0;48;2;239;239;239mX\x1b[0m\n");
    QTest::newRow("5: dark olive on light grey")
        << 5 << QByteArray("\x1b[38;2;79;79;0;48;2;239;239;239mX\x1b[0m\n");
}

void TestTerminalModel::coloursAreTheWindows()
{
    QFETCH(int, code);
    QFETCH(QByteArray, text);

    const QByteArray reply = screenReply(QByteArray(1, char(code)) + 'X');
    QCOMPARE(screenToText(reply.constData(), reply.size(), true).toUtf8(), text);
}

void TestTerminalModel::nearestPaletteIndex_data()
{
    // The u suffix on the colours below matters: the column is of type uint, and a plain int would
    // not match it.
    QTest::addColumn<uint>("rgb");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");

    // A cube index is 16 + 36 * red + 6 * green + blue, each a level from 0 to 5: pure blue is 16
    // + 5 = 21, white 16 + 180 + 30 + 5 = 231.
    QTest::newRow("blue: the cube's pure blue") << 0x0000ffu << 256 << 21;
    QTest::newRow("white: the cube's, not the theme's 15") << 0xffffffu << 256 << 231;
    // 239 lies 1 away from the last step of the ramp, 238 at index 255, but 16 away from the
    // cube's 255.
    QTest::newRow("light grey: the grey ramp") << 0xefefefu << 256 << 255;
    QTest::newRow("green 143: the cube's 135") << 0x008f00u << 256 << 28;
    // 79 is nearer to level 1, which is 95, than to level 0: 16 + 36 + 6 = 58. With 8 colours the
    // same olive falls to black, as a later row shows.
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
    // The :: reaches the free function; without it the name would mean this test slot, which takes
    // no arguments.
    QCOMPARE(::nearestPaletteIndex(rgb, count), index);
}

void TestTerminalModel::everyPaletteColourFindsItself()
{
    // 0 to 15 are left out because they belong to the terminal's theme: black must come back as
    // 16, not 0. The test needs the colours from 16 to 255 to be all different, and they are: the
    // greys run 8, 18 and so on to 238, while the cube's levels are 0, 95, 135, 175, 215 and 255.
    for (int index = 16; index < 256; ++index)
        QCOMPARE(::nearestPaletteIndex(paletteColour(index), 256), index);
}

void TestTerminalModel::failedPressKeepsScreen_data()
{
    QTest::addColumn<int>("verdict");
    // Passed as int, so that Verdict need not be declared as a metatype for the test table.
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
    // Each press is a pair: startExchange(), then finishExchange() with a result for the same
    // command. This first one gives the model a screen that the failed press could lose.
    model.startExchange(Up);
    model.finishExchange(shown);
    QCOMPARE(model.statusLine(), QStringLiteral("ready; last key \">\": 11 bytes in 101 ms"));

    KeyResult failed;
    failed.command = Dw;
    failed.verdict = Verdict(verdict);
    // The failed result carries bytes of its own, so a model that took them for a screen would be
    // caught by the line count, the cell count or the first character below.
    failed.reply = QByteArray(7, 'x');
    failed.text = QStringLiteral("the verdict's words");
    model.startExchange(Dw);
    model.finishExchange(failed);
    QVERIFY(model.hasScreen());
    QCOMPARE(model.screen().size(), 1);
    QCOMPARE(model.screen().at(0).size(), 4);
    QCOMPARE(model.screen().at(0).at(0).ch, QChar(u'M'));
    QVERIFY(model.statusFailed());
    QCOMPARE(model.statusLine(), QStringLiteral("ready; last key \"<\": the verdict's words"));
}

void TestTerminalModel::lineEditing_data()
{
    QTest::addColumn<QString>("start");
    // Each step an operation, or "type:" and the keys typed, or "key:" and a code typed.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");

    QTest::newRow("typing goes on at the end")
        << "dev=x" << QStringList{"type:;adr=1"} << "dev=x;adr=1" << 11;
    QTest::newRow("typing goes in at the cursor")
        << "abc" << QStringList{"left", "type:X"} << "abXc" << 3;
    QTest::newRow("left stops at the start")
        << "ab" << QStringList{"left", "left", "left", "type:X"} << "Xab" << 1;
    QTest::newRow("right stops at the end")
        << "ab" << QStringList{"home", "right", "right", "right", "type:X"} << "abX" << 3;
    QTest::newRow("home and end") << "abc" << QStringList{"home", "type:X", "end", "type:Y"}
                                  << "XabcY" << 5;
    QTest::newRow("backspace takes the character before the cursor")
        << "abc" << QStringList{"left", "backspace"} << "ac" << 1;
    QTest::newRow("backspace at the start does nothing")
        << "abc" << QStringList{"home", "backspace"} << "abc" << 0;
    QTest::newRow("delete takes the character under the cursor, at the end nothing")
        << "abc" << QStringList{"home", "delete", "end", "delete"} << "bc" << 2;
    // Clear takes the whole line and not just the part before the cursor: the c to its right goes
    // too, and typing starts again at 0.
    QTest::newRow("Ctrl-U clears the line")
        << "abc" << QStringList{"left", "clear", "type:d"} << "d" << 1;
    // 27, 127 and 10 are control characters and 128512 (0x1F600) lies above 0xFFFF, so each is
    // refused and leaves the text as it was; 1025 (0x0401) is Ё and goes in.
    QTest::newRow("control characters and beyond the BMP are not text")
        << "a" << QStringList{"key:27", "key:127", "key:10", "key:128512", "key:1025"}
        << QString::fromUtf8("aЁ") << 2;
}

void TestTerminalModel::lineEditing()
{
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(int, cursor);

    ConnectionEdit edit(start);
    QCOMPARE(edit.cursor(), start.size());
    for (const QString &step : steps) {
        if (step.startsWith("type:")) {
            for (const QChar ch : step.mid(5))
                QVERIFY(edit.insert(ch.unicode()));
        } else if (step.startsWith("key:")) {
            // A char32_t holds codes above 0xFFFF, which a QChar could not, so their refusal can
            // be tested. insert() must return true exactly for the codes it takes: 0x20 to 0xFFFF
            // without 0x7F.
            const char32_t ch = step.mid(4).toUInt();
            QCOMPARE(edit.insert(ch), ch >= 0x20 && ch != 0x7f && ch <= 0xffff);
        } else if (step == "left") {
            edit.left();
        } else if (step == "right") {
            edit.right();
        } else if (step == "home") {
            edit.home();
        } else if (step == "end") {
            edit.end();
        } else if (step == "backspace") {
            edit.backspace();
        } else if (step == "delete") {
            edit.deleteForward();
        } else if (step == "clear") {
            edit.clear();
        } else {
            // An unknown word fails the test, so a misspelt step in the table cannot pass
            // unnoticed.
            QFAIL(qPrintable(step));
        }
    }
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.cursor(), cursor);
}

void TestTerminalModel::editFieldFollowsCursor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lefts"); // Left presses from the end
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("cursor");

    QTest::newRow("fits: all of it, the cursor after it") << "abc" << 0 << 10 << "abc" << 3;
    QTest::newRow("exactly the width: the cursor's cell pushes the first out")
        << "abcd" << 0 << 4 << "bcd" << 3;
    QTest::newRow("longer: its end in view") << "abcdefgh" << 0 << 4 << "fgh" << 3;
    // The longer texts agree with a view that starts at cursor - width + 1, but not below 0. Here
    // the cursor is at 8 - 3 = 5, on f, so the view starts at 5 - 4 + 1 = 2, on c, and the cursor
    // stands in its last cell, 3.
    QTest::newRow("longer, cursor moved back into view") << "abcdefgh" << 3 << 4 << "cdef" << 3;
    QTest::newRow("longer, cursor at the start: its start in view")
        << "abcdefgh" << 8 << 4 << "abcd" << 0;
    QTest::newRow("no room") << "abc" << 0 << 0 << "" << 0;
}

void TestTerminalModel::editFieldFollowsCursor()
{
    QFETCH(QString, text);
    QFETCH(int, lefts);
    QFETCH(int, width);
    QFETCH(QString, shown);
    QFETCH(int, cursor);

    ConnectionEdit edit(text);
    for (int i = 0; i < lefts; ++i)
        edit.left();
    const ConnectionEdit::View view = edit.view(width);
    QCOMPARE(view.text, shown);
    QCOMPARE(view.cursor, cursor);
}

void TestTerminalModel::editedConnectionChecked_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("status");

    QTest::newRow("a new string is taken")
        << "dev=127.0.0.1:1;adr=5" << true
        << "ready; new connection; it applies from the next press";
    // This must be the string that editedConnectionChecked() sets as the model's first connection;
    // only then does the status keep its opening words.
    QTest::newRow("the same string: nothing to say")
        << "dev=COM9;adr=1" << true << "ready: press a key";
    QTest::newRow("adr not a number: the tool's words")
        << "dev=127.0.0.1:1;adr=l27" << false
        << "adr=l27 is not a device address: use a whole number from 0 to 255";
    QTest::newRow("adr above 255") << "adr=256" << false
                                   << "adr=256 is not a device address: use a whole number from "
                                      "0 to 255";
    QTest::newRow("baud 0") << "dev=/dev/ttyS0;baud=0" << false
                            << "baud=0 is not a baud rate: use a positive whole number";
    QTest::newRow("gap 0") << "dev=127.0.0.1:1;gap=0" << false
                           << "gap=0 is not a silence the link can wait for: use auto or a "
                              "whole number of milliseconds from 1 to 10000";
    QTest::newRow("a usable gap and timeout are taken")
        << "dev=127.0.0.1:1;gap=5;timeout=2000" << true
        << "ready; new connection; it applies from the next press";
}

void TestTerminalModel::editedConnectionChecked()
{
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QString, status);

    TerminalModel model;
    model.setConnection(QStringLiteral("dev=COM9;adr=1"), ConnectionSettings());
    model.startEdit();
    // startEdit() must come first: it fills the editor with the string in use, which is then
    // cleared to make room for the typed one.
    QCOMPARE(model.editor().text(), model.connStr());
    model.editor().clear();
    for (const QChar ch : typed)
        model.editor().insert(ch.unicode());
    // Taken, the typed string ends the edit and becomes the model's; refused, the editor stays
    // open, the status counts as failed and the old string stays in use.
    QCOMPARE(model.acceptEdit(), taken);
    QCOMPARE(model.statusLine(), status);
    QCOMPARE(model.statusFailed(), !taken);
    QCOMPARE(model.editing(), !taken);
    QCOMPARE(model.connStr(), taken ? typed : QStringLiteral("dev=COM9;adr=1"));
    if (taken)
        return;
    // Refused, the text stays to be mended; Esc then leaves the old string and the old status.
    QCOMPARE(model.editor().text(), typed);
    model.cancelEdit();
    QCOMPARE(model.statusLine(), QStringLiteral("ready: press a key"));
    QVERIFY(!model.statusFailed());
    QCOMPARE(model.connStr(), QStringLiteral("dev=COM9;adr=1"));
}

// The key line and the key help box, both made from the bindings: the keys in the same order in
// both, the words wrapped to the box's notes.
void TestTerminalModel::keyHelpFromOneTable()
{
    TerminalModel model;
    QCOMPARE(model.keyLine(), QStringLiteral("Left/</h \"<\"  Right/>/l \">\"  Enter/Space \"<>\"  "
                                             "c connection  ? keys  q quit"));
    // Narrower than that, each binding's shortest key alone, so that 60 columns still hold all.
    const int whole = model.keyLine().size();
    // The whole line is 75 characters long: at 75 it stays, at 74 the short form of 54 takes its
    // place, so nothing is cut.
    QCOMPARE(model.keyLine(whole - 1), QStringLiteral("< \"<\"  > \">\"  Enter \"<>\"  "
                                                      "c connection  ? keys  q quit"));
    QCOMPARE(model.keyLine(whole), model.keyLine());
    // The key column is 15 wide, and lines that continue a binding's words are indented as far.
    // The widest line has 47 characters, which with 4 for border and padding makes the help box 51
    // wide in the layout test.
    QCOMPARE(TerminalModel::helpLines(), QStringList({
                                             "Left, <, h     press \"<\"",
                                             "Right, >, l    press \">\"",
                                             "Enter, Space   press \"<>\"",
                                             "c              edit the connection string:",
                                             "               Enter takes it, Esc leaves it;",
                                             "               it applies from the next press",
                                             "?              show the keys",
                                             "q, Esc         quit",
                                             "Ctrl-C         quit with exit code 130 (SIGINT)",
                                             "",
                                             "One exchange at a time: a key pressed while the",
                                             "device is awaited is dropped, not queued.",
                                             "",
                                             "Any key closes this.",
                                         }));
}

void TestTerminalModel::keyHelpWrapsToANarrowTerminal_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("noteLines"); // the first note's lines

    QTest::newRow("room for all: as wide as ever") << 200 << 2;
    QTest::newRow("48 cells, the notes' own width") << 48 << 2;
    // On one line the note would have 89 characters. In 40 cells it breaks after "pressed" and
    // "dropped,", which gives 3 lines; in 30 cells after "key", "is" and "not", which gives 4.
    QTest::newRow("40 cells") << 40 << 3;
    QTest::newRow("30 cells") << 30 << 4;
}

// Where the box would be wider than the terminal, its words wrap to it rather than being cut:
// every word is still there, in order.
void TestTerminalModel::keyHelpWrapsToANarrowTerminal()
{
    QFETCH(int, width);
    QFETCH(int, noteLines);

    const QStringList lines = TerminalModel::helpLines(width);
    for (const QString &line : lines)
        QVERIFY2(line.size() <= width, qPrintable(line));
    // Joining and splitting at spaces drops indents, padding and blank lines, so only the words
    // and their order are compared. A word broken in two would show as a difference.
    const auto words = [](const QStringList &text) {
        return text.join(QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    QCOMPARE(words(lines), words(TerminalModel::helpLines()));
    // The pattern must match a whole line, hence the .* at its end. The result must be above 0: -1
    // would mean no such line, and 0 no key lines before it.
    const int note = lines.indexOf(QRegularExpression(QStringLiteral("One exchange.*")));
    QVERIFY(note > 0);
    // The note ends at the next blank line, so the distance to that line is the note's number of
    // lines.
    QCOMPARE(lines.indexOf(QString(), note) - note, noteLines);
}

QTEST_APPLESS_MAIN(TestTerminalModel)

#include "tst_terminalmodel.moc"
