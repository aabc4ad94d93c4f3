#include "terminalscreen.h"

#include "terminalcolours.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Last, since ncurses defines names (OK, ERR, TRUE) that Qt's headers must not see; without its
// macros, as its functions would otherwise hide names such as QTimer::timeout.
#define NCURSES_NOMACROS
#include <curses.h>

namespace {

// A lone Esc is told from the start of an escape sequence by this much silence after it.
constexpr int EscapeDelayMs = 50;

int terminfoColours(const char *name, int fd);
// Whether the terminfo entry name can move the cursor; true when there is no such entry, which
// newterm reports in its own words.
bool terminfoMovesCursor(const char *name, int fd);

} // namespace

bool TerminalScreen::open(const Options &options, QString *error)
{
    if (mScreen)
        return true;
    if (options.term.isEmpty()) {
        *error = QCoreApplication::translate("TerminalPanel",
                                             "the terminal type is not known: TERM is not set");
        return false;
    }
    const int outFd = ::fileno(options.out);
    // A terminal that cannot put the cursor where it is wanted (TERM=dumb, as in an editor's shell
    // buffer) gets a garble of lines from ncurses: refused, with the tool's keys the way left.
    if (!terminfoMovesCursor(options.term, outFd)) {
        *error = QCoreApplication::translate("TerminalPanel",
                                             "TERM=%1 cannot move the cursor, which the panel "
                                             "needs; give keys to print screens instead")
                     .arg(QString::fromLocal8Bit(options.term));
        return false;
    }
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
        *error = QCoreApplication::translate("TerminalPanel", "no terminfo entry for TERM=%1")
                     .arg(QString::fromLocal8Bit(mTermName));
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
    for (int code = 0; code <= LastColourCode; ++code) {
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

bool terminfoMovesCursor(const char *name, int fd)
{
    int status = 0;
    TERMINAL *saved = cur_term;
    if (setupterm(name, fd, &status) != OK)
        return true;
    char *move = tigetstr("cup");
    const bool moves = move != nullptr && move != reinterpret_cast<char *>(-1);
    del_curterm(cur_term);
    set_curterm(saved);
    return moves;
}

} // namespace
