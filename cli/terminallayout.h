#ifndef TARN57K_TERMINALLAYOUT_H
#define TARN57K_TERMINALLAYOUT_H

#include <QString>
#include <QVector>

class TerminalModel;

// Where everything of a TerminalModel goes on a terminal of a given size, worked out without a
// terminal: rows, the frame around the device's screen, the part of each screen line in view and
// the message on the bottom row. TerminalView paints what it says and nothing else. Positions are
// zero-based rows and columns of the terminal; -1 marks what has no room.
struct TerminalLayout
{
    enum class Bottom { None, Keys, TooSmall };

    // One line of the device's screen as far as it is in view: cells first to first + count - 1
    // of line index go on row, from column on.
    struct Span
    {
        int index = 0;
        int row = 0;
        int column = 0;
        int first = 0;
        int count = 0;
    };

    // A rectangle of the terminal; empty when width or height is 0.
    struct Rect
    {
        int top = 0;
        int left = 0;
        int width = 0;
        int height = 0;
    };

    // The words before the connection string on the top row.
    static QString connectionLabel();
    // The key help box's title, on its top border.
    static QString helpTitle();
    // What shows that a line goes on past the terminal's edge.
    static QChar cutMark() { return QChar(0x2026); }
    // text in at most width cells: whole, or cut with cutMark() in its last cell, so that no line
    // loses its end unnoticed.
    static QString fitted(const QString &text, int width);

    int rows = 0;
    int cols = 0;

    int connectionRow = -1;
    int connectionColumn = 0; // where the string starts, after its label
    int connectionWidth = 0;  // cells left for the string
    int statusRow = -1;
    int keyRow = -1;

    // The rows between the connection line and the status line that the frame may use.
    int areaTop = 0;
    int areaBottom = -1;
    Rect frame; // the frame's border included; it may reach past the area and the terminal
    Rect blank; // the frame's inside in view, filled before the lines are drawn
    bool fits = false;
    bool placeholder = false; // no screen yet: the frame holds TerminalModel::placeholder()
    QVector<Span> spans;      // at most one per row in view

    Bottom bottom = Bottom::None;
    QString bottomText; // fitted to the terminal's width

    Rect help; // the key help box with its border, when shown
};

TerminalLayout layoutFor(const TerminalModel &model, int rows, int cols);

#endif
