#include "terminalscreen.h"

#include "terminalmodel.h"
#include "terminalcolours.h"

#include <QRegularExpression>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Last, since ncurses defines names (OK, ERR, TRUE) that Qt's headers must not see; without its
// macros, as its functions would otherwise hide names such as QTimer::timeout.
#define NCURSES_NOMACROS
#include <curses.h>

namespace {

// Colour pairs 1 to 6 are the device's codes 0 to 5; pair 0 is the terminal's own colours.
constexpr int CodePairBase = 1;
// A lone Esc is told from the start of an escape sequence by this much silence after it.
constexpr int EscapeDelayMs = 50;

int terminfoColours(const char *name, int fd);

// Writes cells into the rows top to bottom, dropping whatever falls outside them or the
// terminal's width, so that a terminal too small for the screen shows what fits.
class Painter
{
public:
    Painter(int top, int bottom) : mTop(top), mBottom(bottom), mCols(COLS) {}

    void put(int y, int x, QChar ch, attr_t attr = A_NORMAL, int pair = 0) const
    {
        if (!inside(y, x))
            return;
        // One cell per character: anything that is not one plain cell wide shows as '?'.
        wchar_t text[2] = {wchar_t(ch.unicode()), L'\0'};
        if (ch.isSurrogate() || ::wcwidth(text[0]) != 1)
            text[0] = L'?';
        cchar_t cell;
        setcchar(&cell, text, attr, 0, &pair);
        mvwadd_wch(stdscr, y, x, &cell);
    }

    void put(int y, int x, const cchar_t *cell) const
    {
        if (inside(y, x))
            mvwadd_wch(stdscr, y, x, cell);
    }

    // Text from x on, cut at width cells.
    void text(int y, int x, const QString &s, int width, attr_t attr = A_NORMAL) const
    {
        for (int i = 0; i < s.size() && i < width; ++i)
            put(y, x + i, s.at(i), attr);
    }

    void box(int top, int left, int height, int width) const
    {
        const int bottom = top + height - 1;
        const int right = left + width - 1;
        put(top, left, WACS_ULCORNER);
        put(top, right, WACS_URCORNER);
        put(bottom, left, WACS_LLCORNER);
        put(bottom, right, WACS_LRCORNER);
        for (int x = left + 1; x < right; ++x) {
            put(top, x, WACS_HLINE);
            put(bottom, x, WACS_HLINE);
        }
        for (int y = top + 1; y < bottom; ++y) {
            put(y, left, WACS_VLINE);
            put(y, right, WACS_VLINE);
        }
    }

private:
    bool inside(int y, int x) const { return y >= mTop && y <= mBottom && x >= 0 && x < mCols; }

    int mTop;
    int mBottom;
    int mCols;
};

} // namespace

bool TerminalScreen::open(const Options &options, QString *error)
{
    if (mScreen)
        return true;
    if (options.term.isEmpty()) {
        *error = QStringLiteral("the terminal type is not known: TERM is not set");
        return false;
    }
    const int outFd = ::fileno(options.out);
    mTermName = options.term;
    // ncurses gives 24-bit colours only through a terminfo entry that describes them; the
    // "-direct" variant of the usual entries does, for terminals that say they take them.
    if (options.colours && options.trueColour && terminfoColours(mTermName, outFd) < 0x1000000) {
        static const QRegularExpression usual(QStringLiteral("^([a-z0-9]+)(-256color)?$"));
        const auto match = usual.match(QString::fromLatin1(mTermName));
        const QByteArray direct = match.captured(1).toLatin1() + "-direct";
        if (match.hasMatch() && terminfoColours(direct, outFd) >= 0x1000000)
            mTermName = direct;
    }

    mScreen = newterm(mTermName.constData(), options.out, options.in);
    if (!mScreen) {
        *error =
            QStringLiteral("no terminfo entry for TERM=%1").arg(QString::fromLocal8Bit(mTermName));
        return false;
    }
    mIn = options.in;
    mOut = options.out;
    set_term(mScreen);
    // Raw keys: Ctrl-C arrives as a key, not as SIGINT.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(EscapeDelayMs);
    // With keypad() on, the keypad's Enter sends ESC O M; some entries (tmux-256color) do not
    // name that key, and it would arrive as Esc.
    if (key_defined("\033OM") == 0)
        define_key("\033OM", KEY_ENTER);
    curs_set(0);
    if (options.colours)
        initColours();
    return true;
}

void TerminalScreen::initColours()
{
    if (!has_colors() || start_color() != OK)
        return;
    use_default_colors();
    // A direct-colour entry takes colours as 0xRRGGBB; otherwise the palette's nearest entries
    // stand in. The palette itself is left alone: redefining it would change the colours of
    // everything else in the terminal.
    const bool direct = COLORS >= 0x1000000;
    if (!direct && COLORS < 8)
        return;
    mColours = direct ? Colours::Direct : Colours::Palette;
    // Direct-colour entries read the numbers 0 to 7 as the eight ANSI colours, which themes
    // change; black goes out as the next thing to it.
    const auto colour = [direct](Rgb rgb) {
        if (!direct)
            return nearestPaletteIndex(rgb, COLORS);
        return int(rgb < 8 ? 0x010101 : rgb);
    };
    for (int code = 0; code <= 5; ++code) {
        const CodeColours c = codeColours(code);
        init_extended_pair(CodePairBase + code, colour(c.text), colour(c.background));
    }
}

void TerminalScreen::close()
{
    if (!mScreen)
        return;
    set_term(mScreen);
    endwin();
    delscreen(mScreen);
    mScreen = nullptr;
    std::fflush(mOut);
}

int TerminalScreen::inputFd() const
{
    return mIn ? ::fileno(mIn) : -1;
}

void TerminalScreen::resize()
{
    if (!mScreen)
        return;
    winsize size{};
    if (::ioctl(::fileno(mOut), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    // The terminal may have moved or dropped what was on it; paint everything anew.
    clearok(curscr, TRUE);
}

QVector<TerminalKey> TerminalScreen::readKeys(bool *atEnd)
{
    QVector<TerminalKey> keys;
    *atEnd = false;
    if (!mScreen)
        return keys;
    wint_t ch = 0;
    for (;;) {
        const int kind = wget_wch(stdscr, &ch);
        if (kind == ERR)
            break;
        TerminalKey key;
        if (kind == KEY_CODE_YES) {
            switch (ch) {
            case KEY_LEFT:
                key.kind = TerminalKey::Left;
                break;
            case KEY_RIGHT:
                key.kind = TerminalKey::Right;
                break;
            case KEY_HOME:
                key.kind = TerminalKey::Home;
                break;
            case KEY_END:
                key.kind = TerminalKey::End;
                break;
            case KEY_ENTER:
                key.kind = TerminalKey::Enter;
                break;
            case KEY_BACKSPACE:
                key.kind = TerminalKey::Backspace;
                break;
            case KEY_DC:
                key.kind = TerminalKey::Delete;
                break;
            case KEY_RESIZE:
                key.kind = TerminalKey::Resize;
                break;
            default:
                key.kind = TerminalKey::Other;
            }
        } else if (ch == L'\r' || ch == L'\n') {
            key.kind = TerminalKey::Enter;
        } else if (ch == 0x1b) {
            key.kind = TerminalKey::Escape;
        } else if (ch == 0x7f || ch == 0x08) {
            key.kind = TerminalKey::Backspace;
        } else {
            key.kind = TerminalKey::Char;
            key.ch = char32_t(ch);
        }
        keys.append(key);
    }
    // An Esc with more input right behind it is the start of a sequence that the terminfo entry
    // does not name (a key it lacks, Alt with a key), not the Esc key: that Esc and what came
    // with it are dropped rather than taken for Esc and loose letters.
    for (int i = 0; i + 1 < keys.size(); ++i) {
        if (keys.at(i).kind == TerminalKey::Escape) {
            keys.resize(i);
            break;
        }
    }
    if (keys.isEmpty()) {
        // Woken for input that holds no key: the terminal has hung up, and every read now ends
        // at once. Anything else leaves bytes waiting or nothing to poll.
        pollfd input{inputFd(), POLLIN, 0};
        int waiting = 0;
        if (::poll(&input, 1, 0) > 0 &&
            ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) ||
             (::ioctl(input.fd, FIONREAD, &waiting) == 0 && waiting == 0)))
            *atEnd = true;
    }
    return keys;
}

void TerminalScreen::draw(const TerminalModel &model)
{
    if (!mScreen)
        return;
    werase(stdscr);
    const int rows = LINES;
    const int cols = COLS;
    const bool colours = mColours != Colours::None;

    const int connRow = rows >= 2 ? 0 : -1;
    const int statusRow = rows >= 2 ? rows - 2 : 0;
    const int keyRow = rows >= 3 ? rows - 1 : -1;
    const int areaTop = 1;
    const int areaBottom = rows - 3;
    const int areaHeight = qMax(0, areaBottom - areaTop + 1);

    // The connection line; while edited, the view follows the cursor, drawn in reverse video.
    const Painter whole(0, rows - 1);
    if (connRow >= 0) {
        const QString label = QStringLiteral("connection ");
        whole.text(connRow, 0, label, cols, A_BOLD);
        const int width = cols - label.size();
        if (!model.mEditing) {
            whole.text(connRow, label.size(), model.mConnStr, width);
        } else if (width > 0) {
            const int first = qMax(0, model.mEditCursor - width + 1);
            const QString shown = model.mEditText.mid(first, width);
            whole.text(connRow, label.size(), shown, width, A_UNDERLINE);
            const int at = model.mEditCursor - first;
            whole.put(connRow, label.size() + at, at < shown.size() ? shown.at(at) : QChar(u' '),
                      A_REVERSE);
        }
    }

    // The device's screen in its frame, each line centred as in the window.
    const QString placeholder = QStringLiteral("no screen yet: press a key");
    const int innerWidth = model.mHasScreen ? qMax(1, model.screenWidth()) : placeholder.size();
    const int innerHeight = model.mHasScreen ? qMax(1, model.mScreen.size()) : 1;
    const int frameWidth = innerWidth + 4;
    const int frameHeight = innerHeight + 2;
    const bool fits = frameWidth <= cols && frameHeight <= areaHeight;
    const int left = frameWidth <= cols ? (cols - frameWidth) / 2 : 0;
    const int top = areaTop + (frameHeight <= areaHeight ? (areaHeight - frameHeight) / 2 : 0);
    if (areaHeight > 0) {
        const Painter area(areaTop, areaBottom);
        area.box(top, left, frameHeight, frameWidth);
        if (!model.mHasScreen) {
            area.text(top + 1, left + 2, placeholder, innerWidth, A_DIM);
        } else {
            const int blank = colours ? CodePairBase : 0;
            for (int y = 0; y < innerHeight; ++y) {
                for (int x = 1; x < frameWidth - 1; ++x)
                    area.put(top + 1 + y, left + x, QChar(u' '), A_NORMAL, blank);
            }
            // Only the rows and columns in view are visited: a reply may be one line of 16378
            // characters.
            const int firstRow = qMax(0, areaTop - top - 1);
            const int lastRow = qMin(model.mScreen.size() - 1, areaBottom - top - 1);
            for (int y = firstRow; y <= lastRow; ++y) {
                const ScreenLine &line = model.mScreen.at(y);
                const int start = left + 2 + (innerWidth - line.size()) / 2;
                const int end = qMin(line.size(), cols - start);
                for (int i = qMax(0, -start); i < end; ++i) {
                    const ScreenCell &cell = line.at(i);
                    area.put(top + 1 + y, start + i, cell.ch, A_NORMAL,
                             colours ? CodePairBase + cell.code : 0);
                }
            }
        }
    }

    whole.text(statusRow, 0, model.statusLine(), cols, model.statusFailed() ? A_BOLD : A_NORMAL);
    if (keyRow >= 0) {
        if (!fits && (model.mHasScreen || areaHeight < 3)) {
            whole.text(keyRow, 0,
                       QStringLiteral("terminal %1x%2 too small for the screen (%3x%4): showing "
                                      "what fits")
                           .arg(cols)
                           .arg(rows)
                           .arg(frameWidth)
                           .arg(frameHeight + 3),
                       cols, A_REVERSE);
        } else {
            whole.text(keyRow, 0, model.keyLine(), cols, A_DIM);
        }
    }

    if (model.mHelpShown) {
        const QStringList help = TerminalModel::helpLines();
        int width = 0;
        for (const QString &line : help)
            width = qMax(width, line.size());
        const int boxWidth = width + 4;
        const int boxHeight = help.size() + 2;
        const int boxLeft = qMax(0, (cols - boxWidth) / 2);
        const int boxTop = qMax(0, (rows - boxHeight) / 2);
        for (int y = 0; y < boxHeight; ++y) {
            for (int x = 0; x < boxWidth; ++x)
                whole.put(boxTop + y, boxLeft + x, QChar(u' '));
        }
        whole.box(boxTop, boxLeft, boxHeight, boxWidth);
        whole.text(boxTop, boxLeft + 2, QStringLiteral(" keys "), boxWidth - 4, A_BOLD);
        for (int i = 0; i < help.size(); ++i)
            whole.text(boxTop + 1 + i, boxLeft + 2, help.at(i), cols - boxLeft - 2);
    }

    wnoutrefresh(stdscr);
    doupdate();
}

// term.h comes last: it defines capability names such as "lines" and "columns" as macros.
#include <term.h>

namespace {

// The colours that the terminfo entry name gives the terminal; -1 when there is no such entry.
int terminfoColours(const char *name, int fd)
{
    int status = 0;
    TERMINAL *saved = cur_term;
    if (setupterm(name, fd, &status) != OK)
        return -1;
    const int count = tigetnum("colors");
    del_curterm(cur_term);
    set_curterm(saved);
    return count;
}

} // namespace
