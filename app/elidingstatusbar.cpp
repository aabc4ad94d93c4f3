#include "elidingstatusbar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>

ElidingStatusBar::ElidingStatusBar(QWidget *parent) : QStatusBar(parent)
{
    connect(this, &QStatusBar::messageChanged, this, &ElidingStatusBar::fitHeight);
}

QRect ElidingStatusBar::messageRect() const
{
    // QStatusBar's own margins for its message: 6 on the leading side, 12 on the other.
    int left = 6;
    int right = width() - 12;
    const auto *grip = findChild<QSizeGrip *>(QString(), Qt::FindDirectChildrenOnly);
    if (grip && grip->isVisible()) {
        if (layoutDirection() == Qt::RightToLeft)
            left = grip->x() + grip->width();
        else
            right = grip->x();
    }
    return QRect(left, 0, right - left, height());
}

QStringList ElidingStatusBar::drawnLines() const
{
    const QString message = currentMessage();
    if (message.isEmpty())
        return {};
    const int room = messageRect().width();
    // Broken between its parts where they fit ("what went wrong;" above "how old the screen
    // is"), so that no part is split across the lines.
    const auto fits = [&](const QString &line) {
        return fontMetrics().horizontalAdvance(line) <= room;
    };
    QStringList lines;
    for (const QString &part : message.split(QStringLiteral("; "))) {
        if (lines.isEmpty()) {
            lines << part;
            continue;
        }
        const QString joined = lines.last() + QStringLiteral("; ") + part;
        if (fits(joined)) {
            lines.last() = joined;
        } else {
            lines.last() += QLatin1Char(';');
            lines << part;
        }
    }
    if (lines.size() <= MaxLines && std::all_of(lines.cbegin(), lines.cend(), fits))
        return lines;
    lines.clear();
    QTextLayout layout(message, font(), const_cast<ElidingStatusBar *>(this));
    QTextOption option;
    // A path or a host name longer than a line breaks where it must.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        if (lines.size() == MaxLines - 1) {
            lines << fontMetrics().elidedText(message.mid(line.textStart()), Qt::ElideRight, room);
            break;
        }
        lines << message.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // The space a line broke at is not drawn.
    for (QString &line : lines) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
    }
    return lines;
}

bool ElidingStatusBar::isElided() const
{
    const QStringList lines = drawnLines();
    return !lines.isEmpty() && lines.size() == MaxLines && lines.last().endsWith(QChar(0x2026)) &&
           !currentMessage().endsWith(QChar(0x2026));
}

void ElidingStatusBar::fitHeight()
{
    // QStatusBar is one line high (its layout's strut, with 3 above and 2 below); a second line
    // of message asks for one line more.
    const int lines = std::max<int>(1, drawnLines().size());
    const int wanted = lines > 1 ? fontMetrics().height() + lines * fontMetrics().lineSpacing() -
                                       fontMetrics().lineSpacing() + 5
                                 : 0;
    if (minimumHeight() != wanted)
        setMinimumHeight(wanted);
    update();
}

void ElidingStatusBar::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    fitHeight();
}

void ElidingStatusBar::changeEvent(QEvent *event)
{
    QStatusBar::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitHeight();
}

void ElidingStatusBar::paintEvent(QPaintEvent *event)
{
    // With widgets of its own, QStatusBar frames them too; the window adds none.
    const QList<QWidget *> widgets = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    const bool onlyGrip = std::all_of(widgets.cbegin(), widgets.cend(), [](const QWidget *w) {
        return qobject_cast<const QSizeGrip *>(w) != nullptr;
    });
    if (currentMessage().isEmpty() || !onlyGrip) {
        QStatusBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    painter.setPen(palette().windowText().color());
    const QStringList lines = drawnLines();
    const QRect rect = messageRect();
    if (lines.size() == 1) {
        painter.drawText(rect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                         lines.first());
        return;
    }
    // The lines as a block, centred as QStatusBar centres its one.
    const int spacing = fontMetrics().lineSpacing();
    const int block = fontMetrics().height() + (lines.size() - 1) * spacing;
    int top = rect.top() + (rect.height() - block) / 2;
    for (const QString &line : lines) {
        painter.drawText(QRect(rect.left(), top, rect.width(), fontMetrics().height()),
                         Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += spacing;
    }
}
