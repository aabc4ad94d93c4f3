// The terminal panel (tarn57k-cli -i) driven in a real terminal emulator, tmux, against the
// simulator: what the terminal shows, in which colours, and the state the terminal is left in.
#include "frames.h"
#include "loopback.h"
#include "panelrun.h"
#include "simprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// The status line before the first press. Tests wait for it before they send a key, so that the
// panel is known to be reading the terminal. It is English text, so it appears only under the
// locale that initTestCase() sets; russianPanel() waits for the Russian words instead.
const QString Ready = QStringLiteral("ready: press a key");

// tmux's formats for the modes a device's reply must never change.
const QString Modes = QStringLiteral("title=#{pane_title} alternate=#{alternate_on} "
                                     "cursor=#{cursor_flag} insert=#{insert_flag} "
                                     "mouse=#{mouse_any_flag} wrap=#{wrap_flag} "
                                     "keypad=#{keypad_flag} origin=#{origin_flag}");

// Builds the line that the simulator prints for a press, for comparison with its output. The
// address is fixed at 127, so the comparison holds only while the simulator's connection string
// names that address too.
QString requestLine(KeyCommand command)
{
    return QStringLiteral("request ") + hexBytes(keyRequest(127, command));
}

// One character on the screen with its colours as the SGR parameters that set them
// ("38;5;21", "48;2;239;239;239", "34"), empty for the terminal's own.
struct Styled
{
    QChar ch;
    QString fg;
    QString bg;
};

// Turns one row of a capture with escape sequences into cells. The two colours are running state:
// a sequence changes them, and each character after it takes a copy. They start empty on each
// call, so nothing carries over from the row before.
QVector<Styled> styledLine(const QString &line)
{
    QVector<Styled> cells;
    QString fg;
    QString bg;
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) != QChar(0x1b)) {
            cells.append({line.at(i), fg, bg});
            continue;
        }
        // A colour sequence runs from ESC and "[" to the next "m". If either is missing, only the
        // ESC is dropped and the characters after it become ordinary cells.
        const int end = line.indexOf(QLatin1Char('m'), i);
        if (line.mid(i + 1, 1) != QLatin1String("[") || end < 0)
            continue;
        // Cuts out what stands between "[" and "m". In ESC[38;5;21m with i at 0, "m" is at 9, so
        // mid(2, 7) gives "38;5;21", which splits into three parameters.
        const QStringList params = line.mid(i + 2, end - i - 2).split(QLatin1Char(';'));
        for (int p = 0; p < params.size(); ++p) {
            // An empty parameter converts to 0, so the short reset ESC[m clears both colours just
            // as ESC[0m does.
            const int n = params.at(p).toInt();
            if (n == 0) {
                fg.clear();
                bg.clear();
            } else if (n == 38 || n == 48) {
                // An extended colour takes its own arguments along: "5" and an index make two more
                // parameters, "2" and red, green, blue make four. So 38;5;21 is kept as three
                // joined parts and 48;2;239;239;239 as five. value() gives an empty string past
                // the end, where at() would not be allowed.
                const int count = params.value(p + 1) == QLatin1String("5") ? 2 : 4;
                (n == 38 ? fg : bg) = params.mid(p, count + 1).join(QLatin1Char(';'));
                // Steps over the arguments just taken. Without this the 34 in 38;5;34 would be
                // read next as a basic text colour and replace the one just stored.
                p += count;
            } else if (n == 39) {
                fg.clear();
            } else if (n == 49) {
                bg.clear();
            } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
                fg = params.at(p);
            } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
                bg = params.at(p);
            }
        }
        // Leaves i on the "m"; the loop's own increment then moves to the first character after
        // the sequence.
        i = end;
    }
    return cells;
}

} // namespace

// Qt Test runs initTestCase() first and then the other private slots in the order declared; a slot
// ending in _data supplies the rows for the test whose name it extends. Each test starts its own
// simulator and its own panel in a terminal, so the tests share nothing but the environment
// variables.
class TestTerminalSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void walksIntoSubMenuAndBack_data();
    void walksIntoSubMenuAndBack();
    void everyKeyPressesItsDeviceKey();
    void colours_data();
    void colours();
    void pressWhileBusyIsDropped();
    void editedConnectionAppliesFromNextPress();
    void refusedConnectionKeepsTheOldOne();
    void redrawsOnResize();
    void linesFitOrShowTheirCut_data();
    void linesFitOrShowTheirCut();
    void everyWayOutRestoresTheTerminal_data();
    void everyWayOutRestoresTheTerminal();
    void heldMessagesComeOutAfterSigterm();
    void replyCannotDriveTheTerminal();
    void russianPanel_data();
    void russianPanel();
};

// The panel speaks its user's language, and tmux hands the test's environment on to it: the
// tests that read its English say so, whatever language the machine running them has.
void TestTerminalSession::initTestCase()
{
    // These variables outrank LANG when the language of messages is chosen, so setting LANG alone
    // would not be enough on a machine that has one of them.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        qunsetenv(name);
    qputenv("LANG", "C");
}

// The rows vary two things at once: how the simulator is reached, and whether the panel is asked
// for with -i or comes up because standard output is a terminal.
void TestTerminalSession::walksIntoSubMenuAndBack_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("panelArgs");

    QTest::newRow("TCP, panel by default on a terminal") << QStringList() << QStringList();
    QTest::newRow("pseudo-terminal, -i") << QStringList{"--pty"} << QStringList{"-i"};
}

// Follows one path through the device's menu and checks the text after each key, then the layout
// of the screen the path ends on.
void TestTerminalSession::walksIntoSubMenuAndBack()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, panelArgs);

    SimProcess sim(simArgs);
    QVERIFY(sim.start());
    PanelRun panel;
    QVERIFY(panel.start(panelArgs << "-c" << sim.connectionString()));
    QVERIFY2(panel.terminal.waitForText(Ready), qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.lastScreen.startsWith("connection " + sim.connectionString()));

    const struct
    {
        const char *key;
        const char *shows;
    } steps[] = {
        {"Right", ">Температура"},
        {"Enter", "град"},
        {"Enter", "Меню"},
        {"Left", ">Давление"},
    };
    // The steps depend on their order, as each key acts on the screen the one before it left.
    // Waiting for the text also lets the exchange end, since a press made while the panel is busy
    // is dropped. The checks after the loop read lastScreen as the last wait left it.
    for (const auto &step : steps) {
        const QString shows = QString::fromUtf8(step.shows);
        QVERIFY(panel.terminal.keys({step.key}));
        QVERIFY2(panel.terminal.waitForText(shows), qPrintable(panel.terminal.lastScreen));
    }
    // The screen sits in its frame, centred, every line centred in it as in the window.
    const QStringList rows = panel.terminal.lastScreen.split('\n');
    // This indexOf() wants the expression to match the whole row, hence the ".*" at both ends. It
    // returns -1 when no row matches, which the next check rejects too.
    const int menu = rows.indexOf(QRegularExpression(QString::fromUtf8(".*│ *Меню .*")));
    // Row 0 is the connection line and the frame's top border is the row above the menu title, so
    // the title can be no higher than row 2.
    QVERIFY2(menu > 1, qPrintable(panel.terminal.lastScreen));
    QVERIFY(rows.at(menu - 1).trimmed().startsWith(QStringLiteral("┌")));
    const int left = rows.at(menu).indexOf(QStringLiteral("│"));
    const int right = rows.at(menu).lastIndexOf(QStringLiteral("│"));
    // Compares the margins on an 80-column row, whose last column is 79. A frame 14 wide from
    // column 33 to 46 leaves 33 on each side; one 13 wide from 33 to 45 leaves 33 and 34, and that
    // odd column is why a difference of 1 passes.
    QVERIFY(qAbs(left - (79 - right)) <= 1);
    QVERIFY(panel.terminal.lastScreen.contains(QStringLiteral("ready; last key \"<\": ")));

    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(), 0);
    QVERIFY(sim.waitForLines("request ", 4));
}

// Sends each key, waits until the simulator has seen the request and the panel has reported the
// result, and compares the whole list of requests at the end. The list is compared in order, so an
// extra, missing or swapped press fails the test.
void TestTerminalSession::everyKeyPressesItsDeviceKey()
{
    SimProcess sim;
    QVERIFY(sim.start());
    PanelRun panel;
    QVERIFY(panel.start({"-c", sim.connectionString()}));
    QVERIFY2(panel.terminal.waitForText(Ready), qPrintable(panel.terminal.lastScreen));

    // Neighbours differ, so that each step's status line tells its end from the one before.
    const struct
    {
        QStringList keys; // tmux key names; with "-l" literal text
        KeyCommand command;
    } steps[] = {
        {{"Left"}, Dw},  {{"Right"}, Up},   {{"Enter"}, UD},   {{"-l", "h"}, Dw}, {{"-l", "l"}, Up},
        {{"Space"}, UD}, {{"-l", "<"}, Dw}, {{"-l", ">"}, Up}, {{"KPEnter"}, UD},
    };
    QStringList expected;
    for (const auto &step : steps) {
        QVERIFY(panel.terminal.keys(step.keys));
        expected << requestLine(step.command);
        // The count awaited is the running total, since the simulator's lines are not taken until
        // after the loop. The status is awaited as well before the next key goes out, or that key
        // could meet a busy panel and be dropped.
        QVERIFY2(sim.waitForLines("request ", expected.size()), qPrintable(step.keys.join(' ')));
        const QString status = QStringLiteral("ready; last key \"%1\"")
                                   .arg(step.command == Dw   ? "<"
                                        : step.command == Up ? ">"
                                                             : "<>");
        QVERIFY2(panel.terminal.waitForText(status), qPrintable(panel.terminal.lastScreen));
    }
    // A key that the terminfo entry does not name is neither Esc nor letters: nothing is
    // pressed and the panel stays.
    QVERIFY(panel.terminal.keys({"-H", "1b", "5b", "39", "39", "7e", "1b", "71"}));
    // This press proves that the bytes before it did nothing. Had they been taken for Esc or q,
    // the panel would have ended; had they pressed a device key, an extra request would stand
    // ahead of this one in the comparison below.
    QVERIFY(panel.terminal.keys({"Right"}));
    expected << requestLine(Up);
    QVERIFY(sim.waitForLines("request ", expected.size()));
    QCOMPARE(sim.takeLines().filter("request "), expected);

    // "?" shows the keys; the next key only closes them, even Esc.
    QVERIFY(panel.terminal.keys({"?"}));
    QVERIFY2(panel.terminal.waitForText("Any key closes this."),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"Escape"}));
    // Esc on the panel itself ends it, so the status line coming back shows that here it closed
    // the help and no more. The wait also keeps the Esc apart from the q that follows; arriving
    // together, the two could be read as a single unnamed key.
    QVERIFY2(panel.terminal.waitFor([](const QString &screen) {
        return !screen.contains("Any key closes this.") && screen.contains("ready; last key");
    }),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(), 0);
}

// Each row gives the environment, the arguments and six "text background" pairs in the form
// colours() builds from the cells. The same reply is drawn in each case, so the rows differ only
// in how the panel picks its colours.
void TestTerminalSession::colours_data()
{
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QStringList>("args");
    // Text and background of "NABCDE": N before any code, then A to E after codes 1 to 5.
    QTest::addColumn<QStringList>("expected");

    const QStringList palette{
        "38;5;16 48;5;231", "38;5;21 48;5;231", "38;5;21 48;5;255",
        "38;5;28 48;5;231", "38;5;28 48;5;255", "38;5;58 48;5;255",
    };
    // Black is sent as 1;1;1: direct-colour entries read values below 8 as the eight ANSI colours.
    const QStringList direct{
        "38;2;1;1;1 48;2;255;255;255",   "38;2;0;0;255 48;2;255;255;255",
        "38;2;0;0;255 48;2;239;239;239", "38;2;0;143;0 48;2;255;255;255",
        "38;2;0;143;0 48;2;239;239;239", "38;2;79;79;0 48;2;239;239;239",
    };
    // A lone space is an empty text colour, the separator and an empty background: the cell has
    // the terminal's own colours.
    const QStringList none{" ", " ", " ", " ", " ", " "};

    QTest::newRow("256 colours: nearest palette entries")
        << QStringList() << QStringList() << palette;
    QTest::newRow("COLORTERM=truecolor: 24-bit through tmux-direct")
        << QStringList{"COLORTERM=truecolor"} << QStringList() << direct;
    QTest::newRow("COLORTERM=24bit with xterm-256color: 24-bit through xterm-direct")
        << QStringList{"COLORTERM=24bit", "TERM=xterm-256color"} << QStringList() << direct;
    QTest::newRow("TERM=xterm-direct: 24-bit without COLORTERM")
        << QStringList{"TERM=xterm-direct"} << QStringList() << direct;
    QTest::newRow("COLORTERM=truecolor, but no screen-direct entry: the palette")
        << QStringList{"COLORTERM=truecolor", "TERM=screen-256color"} << QStringList() << palette;
    // With eight colours to choose from, white and the light grey both fall to 47, and the dark
    // yellow of code 5 falls to 30. N and E therefore look alike here, though they differ in the
    // palette and in 24-bit colour.
    QTest::newRow("8 colours: nearest of the eight")
        << QStringList{"TERM=xterm"} << QStringList()
        << QStringList{"30 47", "34 47", "34 47", "32 47", "32 47", "30 47"};
    QTest::newRow("--plain") << QStringList{"COLORTERM=truecolor"} << QStringList{"--plain"}
                             << none;
    QTest::newRow("NO_COLOR") << QStringList{"NO_COLOR=1"} << QStringList() << none;
    QTest::newRow("--colour outweighs NO_COLOR")
        << QStringList{"NO_COLOR=1"} << QStringList{"--colour"} << palette;
}

void TestTerminalSession::colours()
{
    QFETCH(QStringList, env);
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);

    // The literal is split after each code because a hex escape takes in as many hex digits as
    // follow it, and A to E are hex digits: "\x01A" would be the single byte 0x1A.
    const QByteArray reply = screenReply("N\x01"
                                         "A\x02"
                                         "B\x03"
                                         "C\x04"
                                         "D\x05"
                                         "E");
    SimProcess sim({"--reply-hex", QString::fromLatin1(reply.toHex())});
    QVERIFY(sim.start());
    PanelRun panel;
    QVERIFY(panel.start(args << "-i"
                             << "-c" << sim.connectionString(),
                        env));
    QVERIFY2(panel.terminal.waitForText(Ready), qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"Enter"}));
    QVERIFY2(panel.terminal.waitForText("NABCDE"), qPrintable(panel.terminal.lastScreen));

    // The plain screen text carries no colours, so the screen is captured again with its escape
    // sequences for styledLine() to read.
    const QStringList rows = panel.terminal.capture(true).split('\n');
    QVector<Styled> cells;
    for (const QString &row : rows) {
        // The text is rebuilt with one character for each cell, so a position found in it is also
        // the position in cells. Searching the raw row would not do, as the colour sequences stand
        // between the letters.
        cells = styledLine(row);
        QString text;
        for (const Styled &cell : cells)
            text += cell.ch;
        if (text.contains("NABCDE")) {
            cells = cells.mid(text.indexOf("NABCDE"), 6);
            break;
        }
        // Drops the cells of a row that does not match. If no row does, the size check after the
        // loop fails instead of the colours of an unrelated row being compared.
        cells.clear();
    }
    QCOMPARE(cells.size(), 6);
    QStringList seen;
    for (const Styled &cell : cells)
        seen << cell.fg + ' ' + cell.bg;
    QCOMPARE(seen, expected);

    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(), 0);
}

void TestTerminalSession::pressWhileBusyIsDropped()
{
    // The delay of a second and a half keeps the exchange open long enough for the busy count to
    // pass from 0 to 1 and for a second key to be typed meanwhile.
    SimProcess sim({"--delay", "1500"});
    QVERIFY(sim.start());
    PanelRun panel;
    QVERIFY(panel.start({"-c", sim.connectionString()}));
    QVERIFY2(panel.terminal.waitForText(Ready), qPrintable(panel.terminal.lastScreen));

    QVERIFY(panel.terminal.keys({"Right"}));
    QVERIFY2(panel.terminal.waitForText("busy 0."), qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"Left"}));
    QVERIFY2(panel.terminal.waitForText("(key \"<\" dropped)"),
             qPrintable(panel.terminal.lastScreen));
    // The count goes on while the device is awaited.
    QVERIFY2(panel.terminal.waitForText("busy 1."), qPrintable(panel.terminal.lastScreen));
    QVERIFY2(panel.terminal.waitForText("ready; last key \">\": "),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.lastScreen.contains(QString::fromUtf8(">Температура")));

    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(), 0);
    // Only the first key reached the device: the second was discarded, not queued for when the
    // panel was ready again.
    QCOMPARE(sim.takeLines().filter("request "), QStringList{requestLine(Up)});
}

// Covers both ways out of the connection editor: Esc, which drops the edit, and Enter, which takes
// it. The simulator's list of requests at the end shows which connection each press went over.
void TestTerminalSession::editedConnectionAppliesFromNextPress()
{
    SimProcess sim;
    QVERIFY(sim.start());
    // A port on which nothing listens makes the later press fail at once as refused. Zero means
    // that none was found, and the test cannot go on.
    const quint16 port = closedPort();
    QVERIFY(port);
    const QString nowhere = QStringLiteral("dev=127.0.0.1:%1;adr=127").arg(port);
    PanelRun panel;
    QVERIFY(panel.start({"-c", sim.connectionString()}));
    QVERIFY2(panel.terminal.waitForText(Ready), qPrintable(panel.terminal.lastScreen));

    // Keys typed into the line are text, not presses; Esc leaves the line as it was.
    QVERIFY(panel.terminal.keys({"c"}));
    QVERIFY2(panel.terminal.waitForText("Enter takes it"), qPrintable(panel.terminal.lastScreen));
    // Outside the editor q would end the panel and the others, the space included, would press
    // device keys. The final request list would show such a press.
    QVERIFY(panel.terminal.text("q<>hl "));
    QVERIFY2(panel.terminal.waitForText(sim.connectionString() + "q<>hl"),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"Escape"}));
    // The newline straight after the connection string matters: without it a line that still had
    // the typed text at its end would match as well.
    QVERIFY2(panel.terminal.waitFor([&](const QString &screen) {
        return screen.startsWith("connection " + sim.connectionString() + '\n');
    }),
             qPrintable(panel.terminal.lastScreen));

    // A screen first, which the failed press below must leave in view.
    QVERIFY(panel.terminal.keys({"Right"}));
    QVERIFY2(panel.terminal.waitForText("ready; last key \">\": "),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.lastScreen.contains(QString::fromUtf8(">Температура")));

    // Ctrl-U empties the line first; otherwise the new string would be added to the old one.
    QVERIFY(panel.terminal.keys({"c", "C-u"}));
    QVERIFY(panel.terminal.text(nowhere));
    QVERIFY(panel.terminal.keys({"Enter"}));
    QVERIFY2(panel.terminal.waitForText("new connection; it applies from the next press"),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.lastScreen.startsWith("connection " + nowhere + '\n'));
    // The first Enter only closed the editor. This one is a press, and it goes to the closed port.
    // The wait for the notice between them ensures that the editor is gone before it is sent.
    QVERIFY(panel.terminal.keys({"Enter"}));
    QVERIFY2(
        panel.terminal.waitForText(
            QStringLiteral("ready; last key \"<>\": connection to 127.0.0.1:%1 refused").arg(port)),
        qPrintable(panel.terminal.lastScreen));
    QVERIFY2(panel.terminal.lastScreen.contains(QString::fromUtf8(">Температура")),
             qPrintable(panel.terminal.lastScreen));

    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(), 0);
    // The simulator saw only the press made before the edit. The characters typed in the editor
    // sent nothing, and the last press went to the other address.
    QCOMPARE(sim.takeLines().filter("request "), QStringList{requestLine(Up)});
}

// A string that the link cannot use is refused in the tool's words and stays in the editor to be
// mended; the presses go on over the old one.
void TestTerminalSession::refusedConnectionKeepsTheOldOne()
{
    SimProcess sim;
    QVERIFY(sim.start());
    // The address begins with a lower-case letter L where the digit 1 belongs, so the string has
    // the right form but its address is no number.
    const QString wrong = QStringLiteral("dev=%1;adr=l27").arg(sim.device());
    PanelRun panel;
    QVERIFY(panel.start({"-c", sim.connectionString()}));
    QVERIFY2(panel.terminal.waitForText(Ready), qPrintable(panel.terminal.lastScreen));

    QVERIFY(panel.terminal.keys({"c", "C-u"}));
    QVERIFY(panel.terminal.text(wrong));
    QVERIFY(panel.terminal.keys({"Enter"}));
    // The newlines around the message require it to fill a row by itself, with nothing cut and
    // nothing left over from what stood there before.
    QVERIFY2(panel.terminal.waitForText(
                 "\nadr=l27 is not a device address: use a whole number from 0 to 255\n"),
             qPrintable(panel.terminal.lastScreen));
    QCOMPARE(panel.terminal.lastScreen.section('\n', 0, 0).trimmed(), "connection " + wrong);
    QVERIFY(panel.terminal.lastScreen.contains("Enter takes it"));

    QVERIFY(panel.terminal.keys({"Escape"}));
    // The panel shows its first status again because no press has been made yet; the refused
    // string did not count as one.
    QVERIFY2(panel.terminal.waitFor([&](const QString &screen) {
        return screen.startsWith("connection " + sim.connectionString() + '\n') &&
               screen.contains(Ready);
    }),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"Right"}));
    QVERIFY2(panel.terminal.waitForText("ready; last key \">\": "),
             qPrintable(panel.terminal.lastScreen));
    QCOMPARE(sim.takeLines().filter("request "), QStringList{requestLine(Up)});

    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(), 0);
}

// Shrinks the terminal below what the screen needs and then restores it. Nothing is pressed in
// between, so the status line with its time stays the same and the two full-size captures can be
// compared as a whole.
void TestTerminalSession::redrawsOnResize()
{
    SimProcess sim;
    QVERIFY(sim.start());
    PanelRun panel;
    QVERIFY(panel.start({"-c", sim.connectionString()}));
    QVERIFY2(panel.terminal.waitForText(Ready), qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"Right"}));
    QVERIFY2(panel.terminal.waitForText("ready; last key"), qPrintable(panel.terminal.lastScreen));
    // Taken with colours, so the comparison after the resize covers the colours as well as the
    // text and its place.
    const QString whole = panel.terminal.capture(true);

    QVERIFY(panel.terminal.resize(30, 8));
    // 30 columns hold the short form of the notice, not the whole one.
    QVERIFY2(panel.terminal.waitForText("too small: needs "),
             qPrintable(panel.terminal.lastScreen));
    // On 8 rows the connection line is row 0, the frame starts right under it on row 1, the status
    // is row 6 and the notice has row 7.
    const QStringList rows = panel.terminal.lastScreen.split('\n');
    QVERIFY(rows.at(0).startsWith("connection "));
    QVERIFY2(rows.at(1).contains(QStringLiteral("┌")), qPrintable(panel.terminal.lastScreen));
    QVERIFY(rows.at(6).startsWith("ready; last key"));

    QVERIFY(panel.terminal.resize(80, 24));
    // The last argument asks for the screen with colours, to match how the reference was captured;
    // plain text would not equal it.
    QVERIFY2(
        panel.terminal.waitFor([&](const QString &screen) { return screen == whole; }, 10000, true),
        qPrintable(panel.terminal.lastScreen));

    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(), 0);
}

void TestTerminalSession::linesFitOrShowTheirCut_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    // The exact text of the last row. The full list of keys takes 75 columns and the short one 54,
    // so the first fits 80 and the second 60. At 30 columns 29 characters remain and the mark
    // takes the last.
    QTest::addColumn<QString>("bottom");

    // The screen's frame is 12x5: with the other lines the panel needs 12x8.
    QTest::newRow("80x24: every key") << 80 << 24
                                      << "Left/</h \"<\"  Right/>/l \">\"  Enter/Space \"<>\"  "
                                         "c connection  ? keys  q quit";
    QTest::newRow("60x24: the shortest key of each")
        << 60 << 24 << "< \"<\"  > \">\"  Enter \"<>\"  c connection  ? keys  q quit";
    QTest::newRow("30x10: the keys cut with a mark")
        << 30 << 10 << QString::fromUtf8("< \"<\"  > \">\"  Enter \"<>\"  c c…");
    // One row too few is enough to bring up the notice, and its 21 characters fit in 40 columns.
    // The next two rows leave room only for "needs 12x8", 10 characters, and then only for 7 of
    // those and the mark.
    QTest::newRow("40x7: the short notice") << 40 << 7 << "too small: needs 12x8";
    QTest::newRow("11x8: the shortest notice") << 11 << 8 << "needs 12x8";
    QTest::newRow("8x6: the notice cut with a mark") << 8 << 6 << QString::fromUtf8("needs 1…");
}

// Every line of the panel fits the terminal, or ends in a mark where it was cut: the connection
// line, the status line and the bottom line of keys or of the too-small notice.
void TestTerminalSession::linesFitOrShowTheirCut()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(QString, bottom);

    // The text is 18 bytes and the whole reply 23, the count the status line must show.
    SimProcess sim(
        {"--reply-hex", QString::fromLatin1(screenReply("Menu\nPressure\nTemp").toHex())});
    QVERIFY(sim.start());
    PanelRun panel;
    QVERIFY(panel.start({"-c", sim.connectionString()}));
    QVERIFY2(panel.terminal.waitForText(Ready), qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"Enter"}));
    QVERIFY2(panel.terminal.waitForText("ready; last key"), qPrintable(panel.terminal.lastScreen));

    QVERIFY(panel.terminal.resize(cols, rows));
    QStringList lines;
    // lines is filled inside the condition, so that afterwards it holds the very screen that
    // matched. The size is tested first because at() must not read past the end. An old screen,
    // still drawn for the former size, fails on the text of its row.
    QVERIFY2(panel.terminal.waitFor([&](const QString &screen) {
        lines = screen.split('\n');
        return lines.size() > rows && lines.at(rows - 1) == bottom;
    }),
             qPrintable(panel.terminal.lastScreen));

    const QString mark = QString::fromUtf8("…");
    const QString connection = "connection " + sim.connectionString();
    const QString top = lines.at(0);
    // When the line was cut, taking off the mark must leave the beginning of the full connection
    // line; a mark after any other text fails.
    QVERIFY2(top == connection || (top.endsWith(mark) && connection.startsWith(top.chopped(1))),
             qPrintable(top));
    static const QRegularExpression done(QStringLiteral("^ready; last key \"<>\": 23 bytes in "
                                                        "\\d+ ms$"));
    const QString status = lines.at(rows - 2);
    const QString head = QStringLiteral("ready; last key \"<>\": 23 bytes in ");
    // The time varies, so the full line is matched by pattern. A cut line has two valid forms: cut
    // inside the fixed part, as at 30 columns, where 29 of its 34 characters remain, or cut later,
    // in the time, where the fixed part must still be whole.
    QVERIFY2(done.match(status).hasMatch() ||
                 (status.endsWith(mark) &&
                  (head.startsWith(status.chopped(1)) || status.chopped(1).startsWith(head))),
             qPrintable(status));

    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(), 0);
}

// Rows for each way the panel can end. A row has a key or a signal, or an error text when the
// panel ends by itself at the start; the unused columns hold an empty string or 0. A key column
// with a space in it, such as "? C-c", means several keys sent in turn.
void TestTerminalSession::everyWayOutRestoresTheTerminal_data()
{
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<bool>("duringExchange"); // against a silent device, a press under way
    QTest::addColumn<QString>("key");         // a tmux key name, or
    QTest::addColumn<int>("signal");          // a signal sent to the panel
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // what an error at start says after the tool's name

    // Ctrl-C, a key in raw mode, ends the panel as SIGINT does before raw mode is on: 130.
    QTest::newRow("q") << QStringList() << false << "q" << 0 << 0 << QString();
    QTest::newRow("Esc") << QStringList() << false << "Escape" << 0 << 0 << QString();
    QTest::newRow("Ctrl-C") << QStringList() << false << "C-c" << 0 << 130 << QString();
    QTest::newRow("Ctrl-C over the key help")
        << QStringList() << false << "? C-c" << 0 << 130 << QString();
    QTest::newRow("Ctrl-C while editing the connection")
        << QStringList() << false << "c C-c" << 0 << 130 << QString();
    // The exit codes for signals follow the shell's habit of 128 plus the signal number: 15 gives
    // 143, 1 gives 129 and 2 gives 130.
    QTest::newRow("SIGTERM") << QStringList() << false << QString() << int(SIGTERM) << 143
                             << QString();
    QTest::newRow("SIGHUP") << QStringList() << false << QString() << int(SIGHUP) << 129
                            << QString();
    QTest::newRow("SIGINT") << QStringList() << false << QString() << int(SIGINT) << 130
                            << QString();
    QTest::newRow("q during an exchange") << QStringList() << true << "q" << 0 << 0 << QString();
    QTest::newRow("Ctrl-C during an exchange")
        << QStringList() << true << "C-c" << 0 << 130 << QString();
    QTest::newRow("SIGTERM during an exchange")
        << QStringList() << true << QString() << int(SIGTERM) << 143 << QString();
    QTest::newRow("error at start: unknown TERM")
        << QStringList{"TERM=no-such-terminal"} << false << QString() << 0 << 6
        << "cannot use the terminal: no terminfo entry for TERM=no-such-terminal";
    QTest::newRow("error at start: TERM=dumb cannot move the cursor")
        << QStringList{"TERM=dumb"} << false << QString() << 0 << 6
        << "cannot use the terminal: TERM=dumb cannot move the cursor, which the panel needs";
}

void TestTerminalSession::everyWayOutRestoresTheTerminal()
{
    QFETCH(QStringList, env);
    QFETCH(bool, duringExchange);
    QFETCH(QString, key);
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    // A silent simulator never answers, so the press stays under way until the panel is told to
    // end.
    SimProcess sim(duringExchange ? QStringList{"--silent"} : QStringList());
    QVERIFY(sim.start());
    PanelRun panel;
    // Wide enough for the error message on one line; a minute's time-out that no way out waits for.
    QVERIFY(panel.start({"-c", sim.connectionString() + ";timeout=60000"}, env, 160));
    if (!error.isEmpty()) {
        QCOMPARE(panel.waitForExit(), exitCode);
        QVERIFY2(panel.terminal.waitForText("tarn57k-cli: " + error),
                 qPrintable(panel.terminal.lastScreen));
    } else {
        QVERIFY2(panel.terminal.waitForText(Ready), qPrintable(panel.terminal.lastScreen));
        // The panel is on the alternate screen with the cursor hidden. This shows that there is
        // something to undo, so that the opposite values checked at the end mean a real
        // restoration.
        QCOMPARE(panel.terminal.format("#{alternate_on} #{cursor_flag}"), QStringLiteral("1 0"));
        if (duringExchange) {
            QVERIFY(panel.terminal.keys({"Enter"}));
            QVERIFY2(panel.terminal.waitForText("busy "), qPrintable(panel.terminal.lastScreen));
            QTest::qWait(300);
        }
        // Started just before the key or signal, so that the limit below measures only the time
        // the panel takes to end.
        QElapsedTimer clock;
        clock.start();
        if (signal)
            QVERIFY(::kill(pid_t(panel.pid()), signal) == 0);
        else
            QVERIFY(panel.terminal.keys(key.split(' ')));
        QCOMPARE(panel.waitForExit(), exitCode);
        // Not the device's minute of time-out: the link gives up within a poll.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }

    // Two empty strings would be equal as well, so the comparison below proves something only once
    // the first settings are known to have been read.
    QVERIFY(!panel.sttyBefore().isEmpty());
    QCOMPARE(panel.sttyAfter(), panel.sttyBefore());
    QCOMPARE(panel.terminal.format("#{alternate_on} #{cursor_flag}"), QStringLiteral("0 1"));
    // With the alternate screen gone, the panel's connection line must not be left among the
    // shell's own output.
    QVERIFY2(!panel.terminal.capture().contains("connection "),
             qPrintable(panel.terminal.lastScreen));
}

// Messages meant for standard error are held while the panel owns the terminal; a SIGTERM ends
// the panel by the same way out as q, which writes them once the terminal is given back.
void TestTerminalSession::heldMessagesComeOutAfterSigterm()
{
    SimProcess sim;
    QVERIFY(sim.start());
    PanelRun panel;
    // The rule turns on the tool's debug messages, which gives the panel something to hold back;
    // the larger terminal leaves room to see them after it ends.
    QVERIFY(panel.start({"-c", sim.connectionString()},
                        {QStringLiteral("QT_LOGGING_RULES=tarn57k.*.debug=true")}, 120, 40));
    QVERIFY2(panel.terminal.waitForText(Ready), qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"Right"}));
    QVERIFY2(panel.terminal.waitForText("ready; last key \">\": "),
             qPrintable(panel.terminal.lastScreen));
    // Held, not written over the panel.
    QVERIFY(!panel.terminal.lastScreen.contains("tarn57k.link:"));

    QVERIFY(::kill(pid_t(panel.pid()), SIGTERM) == 0);
    QCOMPARE(panel.waitForExit(), 143);
    // One press produced messages from the link and the panel, and both kinds must arrive. They
    // are waited for, since the exit code can be known before the terminal has drawn the text.
    QVERIFY2(panel.terminal.waitFor([](const QString &screen) {
        return screen.count("tarn57k.link:") >= 2 && screen.contains("tarn57k.panel:");
    }),
             qPrintable(panel.terminal.lastScreen));
    QCOMPARE(panel.sttyAfter(), panel.sttyBefore());
}

// Sends a reply full of sequences that would change the terminal if they were passed on, then
// checks both that they appear as harmless text and that the terminal's modes are as before.
// Either check alone would miss a case: a mode can change with the text intact.
void TestTerminalSession::replyCannotDriveTheTerminal()
{
    // Title, alternate screen, cursor, mouse, insert mode, wrap, reset; 0x9B is the one-byte
    // CSI; the BEL of the last title sequence ends the screen.
    const QByteArray body("A\x1b]2;pwned\x1b\\B\x1b[?1049lC\x1b[?25hD\x1b[?1000h\n"
                          "E\x1b[4hF\x1b[?7lG\x1b"
                          "cH\x9b"
                          "2JI\x1b[?1h\x1b=J\x1b]0;pwned\x07"
                          "K");
    SimProcess sim({"--reply-hex", QString::fromLatin1(screenReply(body).toHex())});
    QVERIFY(sim.start());
    PanelRun panel;
    QVERIFY(panel.start({"-c", sim.connectionString()}));
    QVERIFY2(panel.terminal.waitForText(Ready), qPrintable(panel.terminal.lastScreen));
    // Read while the panel is already running, so its own alternate screen and hidden cursor are
    // part of the reference and only a change made by the reply shows up.
    const QString modes = panel.terminal.format(Modes);

    QVERIFY(panel.terminal.keys({"Enter"}));
    QVERIFY2(panel.terminal.waitForText("ready; last key"), qPrintable(panel.terminal.lastScreen));
    // Each control byte is drawn as one "?" and the bytes after it as plain text: ESC followed by
    // "[?25h" shows as "?[?25h". The reply's line break still starts a new row, so its two halves
    // are looked for separately.
    QVERIFY2(panel.terminal.lastScreen.contains("A?]2;pwned?\\B?[?1049lC?[?25hD?[?1000h"),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY2(panel.terminal.lastScreen.contains("E?[4hF?[?7lG?cH?2JI?[?1h?=J?]0;pwned"),
             qPrintable(panel.terminal.lastScreen));
    // The K comes after the BEL that ends the screen, so it must not be drawn.
    QVERIFY(!panel.terminal.lastScreen.contains("pwnedK"));
    QCOMPARE(panel.terminal.format(Modes), modes);

    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(), 0);
    QCOMPARE(panel.sttyAfter(), panel.sttyBefore());
}

void TestTerminalSession::russianPanel_data()
{
    // The full Russian line fills 80 columns exactly and the short one takes 59 of 60. Counting
    // bytes would cut both, as a Cyrillic letter takes two bytes in UTF-8.
    QTest::addColumn<int>("cols");
    QTest::addColumn<QString>("keyLine");

    QTest::newRow("80 columns: every key")
        << 80
        << QStringLiteral("Left/</h «<»  Right/>/l «>»  Enter/Space «<>»  c подключение  "
                          "? клавиши  q выход");
    QTest::newRow("60 columns: the shortest key of each")
        << 60 << QStringLiteral("< «<»  > «>»  Enter «<>»  c подключение  ? клавиши  q выход");
}

// The panel of a Russian user, in a real terminal at 80 and 60 columns: its own words and the
// status line in Russian, each Cyrillic letter one column, and nothing cut, the key help's box
// whole with its right border on every row. The device's screen is in Latin letters, so that
// every Cyrillic letter comes from the panel.
void TestTerminalSession::russianPanel()
{
    QFETCH(int, cols);
    QFETCH(QString, keyLine);

    SimProcess sim(
        {"--reply-hex", QString::fromLatin1(screenReply("Menu\nPressure\nTemp").toHex())});
    QVERIFY(sim.start());
    PanelRun panel;
    // These two variables go to this panel only and replace the plain locale that initTestCase()
    // set up for the others.
    QVERIFY(
        panel.start({"-c", sim.connectionString()}, {"LANG=ru_RU.UTF-8", "LANGUAGE=ru"}, cols, 24));
    QVERIFY2(panel.terminal.waitForText(QStringLiteral("экрана ещё нет: нажмите клавишу")),
             qPrintable(panel.terminal.lastScreen));
    // On 24 rows the status line is row 22 and the line of keys row 23, at either width.
    QStringList lines = panel.terminal.lastScreen.split('\n');
    QCOMPARE(lines.at(0), QStringLiteral("подключение ") + sim.connectionString());
    QCOMPARE(lines.at(22), QStringLiteral("готово: нажмите клавишу"));
    QCOMPARE(lines.at(23), keyLine);

    // After a press: the key by its own name, the count in its Russian form.
    QVERIFY(panel.terminal.keys({"Enter"}));
    // The number decides the form of the noun in Russian: 23 takes "байта", where 25 would take
    // "байт".
    static const QRegularExpression done(
        QStringLiteral("^готово; последняя клавиша «<>»: 23 байта за \\d+ мс$"));
    QVERIFY2(panel.terminal.waitFor([&](const QString &screen) {
        lines = screen.split('\n');
        return lines.size() > 23 && done.match(lines.at(22)).hasMatch();
    }),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.lastScreen.contains(QStringLiteral("Pressure")));
    QCOMPARE(lines.at(23), keyLine);

    // The key help: every row of the box between its borders, its words whole.
    QVERIFY(panel.terminal.keys({"?"}));
    const QString last = QStringLiteral("Любая клавиша закрывает эту справку.");
    QVERIFY2(panel.terminal.waitForText(last), qPrintable(panel.terminal.lastScreen));
    const QString screen = panel.terminal.lastScreen;
    // U+2026 is the mark the panel puts where it cuts a line, so its absence shows that nothing on
    // the screen was cut.
    QVERIFY2(!screen.contains(QChar(0x2026)), qPrintable(screen));
    for (const QString &words :
         {QStringLiteral("нажать «<»"), QStringLiteral("нажать «<>»"),
          QStringLiteral("изменить строку подключения:"), QStringLiteral("показать клавиши"),
          QStringLiteral("выход с кодом 130 (SIGINT)"), QStringLiteral("q, Esc"),
          QStringLiteral("Ctrl-C"), QStringLiteral("─ клавиши ─")})
        QVERIFY2(screen.contains(words), qPrintable(words + "\n" + screen));
    // U+2502 is the vertical border. A row that has one anywhere must both begin and end with it,
    // so text that ran over the right border, or a width counted wrongly, is found on its own row.
    const QChar side(0x2502);
    int rows = 0;
    for (const QString &line : screen.split('\n')) {
        if (!line.contains(side))
            continue;
        ++rows;
        const QString trimmed = line.trimmed();
        QVERIFY2(trimmed.startsWith(side) && trimmed.endsWith(side) && trimmed.size() <= cols,
                 qPrintable(line));
    }
    // Without a minimum the loop would pass on a screen with no box at all.
    QVERIFY2(rows >= 14, qPrintable(screen));

    // The help must be gone before q is sent, as any key typed over it only closes it and the
    // panel would then stay open.
    QVERIFY(panel.terminal.keys({"Escape"}));
    QVERIFY2(panel.terminal.waitFor([&](const QString &now) { return !now.contains(last); }),
             qPrintable(panel.terminal.lastScreen));
    QVERIFY(panel.terminal.keys({"q"}));
    QCOMPARE(panel.waitForExit(), 0);
}

// Supplies main() with a core application only, so the test needs no display. The include below
// brings in the code that moc generates for Q_OBJECT, needed here because the class is declared in
// a source file and not in a header.
QTEST_GUILESS_MAIN(TestTerminalSession)

#include "tst_terminalsession.moc"
