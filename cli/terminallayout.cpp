#include "terminallayout.h"

#include "terminalmodel.h"

#include <QCoreApplication>

namespace {

// A frame's border takes a row above and below its lines, and a column and a space each side.
constexpr int FrameRows = 2;
constexpr int FrameCols = 4;

// The notice of a terminal too small for the screen, the longest that fits.
QString tooSmallNotice(int cols, int rows, int neededCols, int neededRows)
{
    const QString needed = QStringLiteral("%1x%2").arg(neededCols).arg(neededRows);
    const QString forms[] = {
        QCoreApplication::translate("TerminalPanel",
                                    "terminal %1x%2 too small for the screen (%3): showing what "
                                    "fits")
            .arg(cols)
            .arg(rows)
            .arg(needed),
        QCoreApplication::translate("TerminalPanel", "too small: needs %1").arg(needed),
        QCoreApplication::translate("TerminalPanel", "needs %1").arg(needed),
    };
    for (const QString &form : forms) {
        if (form.size() <= cols)
            return form;
    }
    return TerminalLayout::fitted(forms[2], cols);
}

} // namespace

QString TerminalLayout::connectionLabel()
{
    // The same word as the key line's for the key that edits it.
    return QCoreApplication::translate("TerminalPanel", "connection") + QLatin1Char(' ');
}

QString TerminalLayout::helpTitle()
{
    // The same word as the key line's for the key that shows the box.
    return QLatin1Char(' ') + QCoreApplication::translate("TerminalPanel", "keys") +
           QLatin1Char(' ');
}

QString TerminalLayout::fitted(const QString &text, int width)
{
    if (text.size() <= width)
        return text;
    if (width <= 0)
        return QString();
    QString kept = text.left(width - 1);
    while (kept.endsWith(QLatin1Char(' ')))
        kept.chop(1);
    return kept + cutMark();
}

TerminalLayout layoutFor(const TerminalModel &model, int rows, int cols)
{
    TerminalLayout layout;
    layout.rows = rows;
    layout.cols = cols;
    if (rows <= 0 || cols <= 0)
        return layout;

    // Top to bottom: connection, the frame's area, status, key help. A short terminal gives up
    // the key help first, then the connection line; the status line stays to the last.
    layout.connectionRow = rows >= 2 ? 0 : -1;
    layout.statusRow = rows >= 3 ? rows - 2 : rows - 1;
    layout.keyRow = rows >= 3 ? rows - 1 : -1;
    layout.connectionColumn = TerminalLayout::connectionLabel().size();
    layout.connectionWidth = qMax(0, cols - layout.connectionColumn);
    layout.areaTop = 1;
    layout.areaBottom = rows - 3;
    const int areaHeight = qMax(0, layout.areaBottom - layout.areaTop + 1);

    // The device's screen in its frame, centred in the area as in the window.
    layout.placeholder = !model.hasScreen();
    const int innerWidth =
        model.hasScreen() ? qMax(1, model.screenWidth()) : TerminalModel::placeholder().size();
    const int innerHeight = model.hasScreen() ? qMax(1, model.screen().size()) : 1;
    TerminalLayout::Rect &frame = layout.frame;
    frame.width = innerWidth + FrameCols;
    frame.height = innerHeight + FrameRows;
    layout.fits = frame.width <= cols && frame.height <= areaHeight;
    frame.left = frame.width <= cols ? (cols - frame.width) / 2 : 0;
    frame.top = layout.areaTop + (frame.height <= areaHeight ? (areaHeight - frame.height) / 2 : 0);

    if (areaHeight > 0 && model.hasScreen()) {
        // The inside as far as it is in view: a screen wider or taller than the terminal costs
        // no more than the terminal holds.
        const int insideTop = frame.top + 1;
        const int insideBottom = qMin(frame.top + frame.height - 2, layout.areaBottom);
        const int insideLeft = frame.left + 1;
        const int insideRight = qMin(frame.left + frame.width - 2, cols - 1);
        layout.blank = {insideTop, insideLeft, qMax(0, insideRight - insideLeft + 1),
                        qMax(0, insideBottom - insideTop + 1)};

        // Each line centred in the frame; only the rows and columns in view are visited, since a
        // reply may be one line of 16378 characters or thousands of short ones.
        const int firstLine = qMax(0, layout.areaTop - insideTop);
        const int lastLine = qMin(model.screen().size() - 1, layout.areaBottom - insideTop);
        for (int y = firstLine; y <= lastLine; ++y) {
            const int length = model.screen().at(y).size();
            const int start = frame.left + 2 + (innerWidth - length) / 2;
            const int first = qMax(0, -start);
            const int end = qMin(length, cols - start);
            if (end > first)
                layout.spans.append({y, insideTop + y, start + first, first, end - first});
        }
    }

    if (layout.keyRow >= 0) {
        // Without a screen the placeholder may be cut off too, but that is worth saying only
        // when not even its frame fits.
        if (!layout.fits && (model.hasScreen() || areaHeight < 3)) {
            layout.bottom = TerminalLayout::Bottom::TooSmall;
            layout.bottomText = tooSmallNotice(cols, rows, frame.width, frame.height + 3);
        } else {
            layout.bottom = TerminalLayout::Bottom::Keys;
            layout.bottomText = TerminalLayout::fitted(model.keyLine(cols), cols);
        }
    }

    if (model.helpShown()) {
        const QStringList lines = TerminalModel::helpLines(cols - FrameCols);
        int width = 0;
        for (const QString &line : lines)
            width = qMax(width, line.size());
        TerminalLayout::Rect &help = layout.help;
        help.width = width + FrameCols;
        help.height = lines.size() + FrameRows;
        help.left = qMax(0, (cols - help.width) / 2);
        help.top = qMax(0, (rows - help.height) / 2);
    }
    return layout;
}
