#include "terminalview.h"

#include "terminallayout.h"
#include "terminalmodel.h"
#include "terminalscreen.h"

// Last, since ncurses defines names (OK, ERR, TRUE) that Qt's headers must not see; without its
// macros, as its functions would otherwise hide names such as QTimer::timeout.
#define NCURSES_NOMACROS
#include <curses.h>

namespace {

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
        // The model has already turned control characters into '?'. What remains to guard is
        // the grid: a character that is not exactly one cell wide (a wide or combining one, half
        // of a surrogate pair) would shift or merge its neighbours.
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

    // A border around r; only the part in view is visited, however large r is.
    void box(const TerminalLayout::Rect &r) const
    {
        const int bottom = r.top + r.height - 1;
        const int right = r.left + r.width - 1;
        put(r.top, r.left, WACS_ULCORNER);
        put(r.top, right, WACS_URCORNER);
        put(bottom, r.left, WACS_LLCORNER);
        put(bottom, right, WACS_LRCORNER);
        for (int x = qMax(r.left + 1, 0); x < qMin(right, mCols); ++x) {
            put(r.top, x, WACS_HLINE);
            put(bottom, x, WACS_HLINE);
        }
        for (int y = qMax(r.top + 1, mTop); y < qMin(bottom, mBottom + 1); ++y) {
            put(y, r.left, WACS_VLINE);
            put(y, right, WACS_VLINE);
        }
    }

    void fill(const TerminalLayout::Rect &r, int pair = 0) const
    {
        for (int y = r.top; y < r.top + r.height; ++y) {
            for (int x = r.left; x < r.left + r.width; ++x)
                put(y, x, QChar(u' '), A_NORMAL, pair);
        }
    }

private:
    bool inside(int y, int x) const { return y >= mTop && y <= mBottom && x >= 0 && x < mCols; }

    int mTop;
    int mBottom;
    int mCols;
};

} // namespace

void TerminalView::draw(const TerminalModel &model) const
{
    if (!mScreen.isOpen())
        return;
    werase(stdscr);
    const TerminalLayout layout = layoutFor(model, LINES, COLS);
    const bool colours = mScreen.colours() != TerminalScreen::Colours::None;
    const auto pair = [colours](int code) {
        return colours ? TerminalScreen::CodePairBase + code : 0;
    };
    const Painter whole(0, layout.rows - 1);

    // The connection line; while edited, the view follows the cursor, drawn in reverse video.
    if (layout.connectionRow >= 0) {
        const int row = layout.connectionRow;
        if (!model.editing()) {
            const QString line = TerminalLayout::fitted(
                TerminalLayout::connectionLabel() + model.connStr(), layout.cols);
            const int label = qMin(line.size(), layout.connectionColumn);
            whole.text(row, 0, line.left(label), label, A_BOLD);
            whole.text(row, label, line.mid(label), layout.cols - label);
        } else {
            whole.text(row, 0,
                       TerminalLayout::fitted(TerminalLayout::connectionLabel(), layout.cols),
                       layout.cols, A_BOLD);
        }
        if (model.editing() && layout.connectionWidth > 0) {
            const ConnectionEdit::View shown = model.editor().view(layout.connectionWidth);
            whole.text(row, layout.connectionColumn, shown.text, layout.connectionWidth,
                       A_UNDERLINE);
            const int at = shown.cursor;
            whole.put(row, layout.connectionColumn + at,
                      at < shown.text.size() ? shown.text.at(at) : QChar(u' '), A_REVERSE);
        }
    }

    // The device's screen in its frame, each cell as the model holds it.
    if (layout.areaBottom >= layout.areaTop) {
        const Painter area(layout.areaTop, layout.areaBottom);
        area.box(layout.frame);
        if (layout.placeholder) {
            area.text(layout.frame.top + 1, layout.frame.left + 2, TerminalModel::placeholder(),
                      layout.frame.width - 4, A_DIM);
        } else {
            area.fill(layout.blank, pair(0));
            for (const TerminalLayout::Span &span : layout.spans) {
                const ScreenLine &line = model.screen().at(span.index);
                for (int i = 0; i < span.count; ++i) {
                    const ScreenCell &cell = line.at(span.first + i);
                    area.put(span.row, span.column + i, cell.ch, A_NORMAL, pair(cell.code));
                }
            }
        }
    }

    if (layout.statusRow >= 0) {
        whole.text(layout.statusRow, 0, TerminalLayout::fitted(model.statusLine(), layout.cols),
                   layout.cols, model.statusFailed() ? A_BOLD : A_NORMAL);
    }
    if (layout.bottom != TerminalLayout::Bottom::None) {
        whole.text(layout.keyRow, 0, layout.bottomText, layout.cols,
                   layout.bottom == TerminalLayout::Bottom::TooSmall ? A_REVERSE : A_DIM);
    }

    if (layout.help.width > 0) {
        const TerminalLayout::Rect &help = layout.help;
        whole.fill(help);
        whole.box(help);
        whole.text(help.top, help.left + 2, TerminalLayout::helpTitle(), help.width - 4, A_BOLD);
        const QStringList lines = TerminalModel::helpLines(layout.cols - 4);
        const int width = qMin(help.width - 4, layout.cols - help.left - 2);
        for (int i = 0; i < lines.size(); ++i)
            whole.text(help.top + 1 + i, help.left + 2, TerminalLayout::fitted(lines.at(i), width),
                       width);
    }

    wnoutrefresh(stdscr);
    doupdate();
}
