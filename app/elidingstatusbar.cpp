#include "elidingstatusbar.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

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

QString ElidingStatusBar::drawnMessage() const
{
    const QString message = currentMessage();
    return fontMetrics().elidedText(message, Qt::ElideRight, messageRect().width());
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
    painter.drawText(messageRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     drawnMessage());
}
