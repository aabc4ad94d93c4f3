#ifndef TARN57K_TERMINALSCREEN_H
#define TARN57K_TERMINALSCREEN_H

#include "terminalcolours.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdio>

struct screen;

// A key as the panel understands it, decoded by ncurses from the terminal's input.
struct TerminalKey
{
    enum Kind { Char, Left, Right, Home, End, Enter, Escape, Backspace, Delete, Resize, Other };
    Kind kind = Other;
    char32_t ch = 0; // for Char: the character typed, control characters included (Ctrl-C is 3)
};

// The terminal under ncurses: taking it over and giving it back, its colours, decoding keys and
// following its size. TerminalView paints on it; nothing else in the program writes to the
// terminal while it is open.
class TerminalScreen
{
public:
    using Colours = TerminalColours;
    // Colour pairs from CodePairBase on are the device's codes 0 to LastColourCode; pair 0 is the
    // terminal's own colours.
    static constexpr int CodePairBase = 1;

    struct Options
    {
        std::FILE *in = stdin;
        std::FILE *out = stdout;
        QByteArray term;     // the terminal type, as in TERM
        bool colours = true; // false for --plain or NO_COLOR
        bool trueColour =
            false; // COLORTERM says the terminal takes 24-bit colours (terminalcolours.h)
    };

    TerminalScreen() = default;
    ~TerminalScreen() { close(); }
    TerminalScreen(const TerminalScreen &) = delete;
    TerminalScreen &operator=(const TerminalScreen &) = delete;

    // Takes the terminal over: the alternate screen, no cursor, raw keys, the device's colours
    // as far as the terminal has them. False, with the reason in error and the terminal left as
    // it was, when it cannot.
    bool open(const Options &options, QString *error);
    // Gives the terminal back as it was found: normal screen, cursor shown, echo and line
    // editing back. The one place that does; does nothing when it is not open.
    void close();
    bool isOpen() const { return mScreen != nullptr; }

    // Every key waiting on the input. atEnd is set when the input has ended: the terminal is
    // gone.
    QVector<TerminalKey> readKeys(bool *atEnd);
    // Takes on the terminal's size after a SIGWINCH; the next TerminalView::draw fills it.
    void resize();

    Colours colours() const { return mColours; }
    // The terminfo entry in use: TERM, or its "-direct" variant for 24-bit colours.
    QByteArray termName() const { return mTermName; }
    int inputFd() const;

private:
    void initColours();

    screen *mScreen = nullptr;
    std::FILE *mIn = nullptr;
    std::FILE *mOut = nullptr;
    Colours mColours = Colours::None;
    QByteArray mTermName;
};

#endif
