#ifndef TARN57K_TERMINALVIEW_H
#define TARN57K_TERMINALVIEW_H

class TerminalModel;
class TerminalScreen;

// Paints a TerminalModel on the terminal that a TerminalScreen has opened, where layoutFor puts
// it. ncurses sends only what changed since the last draw.
class TerminalView
{
public:
    explicit TerminalView(const TerminalScreen &screen) : mScreen(screen) {}

    // Paints the whole model, clipped to the terminal's size; nothing while the terminal is not
    // open.
    void draw(const TerminalModel &model) const;

private:
    const TerminalScreen &mScreen;
};

#endif
