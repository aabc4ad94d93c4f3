#ifndef TARN57K_ELIDINGSTATUSBAR_H
#define TARN57K_ELIDINGSTATUSBAR_H

#include <QStatusBar>

// A status bar whose message, when the bar is too narrow for it, ends in "…" where QStatusBar
// would cut it off mid-word without a sign; the whole of it belongs in the bar's tool tip. Russian
// words are longer than English ones, and a verdict with a host name or a port may not fit.
class ElidingStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    using QStatusBar::QStatusBar;

    // The current message as it is drawn: whole, or elided at its end.
    QString drawnMessage() const;
    bool isElided() const { return drawnMessage() != currentMessage(); }
    // Where the message is drawn, as QStatusBar places it: beside the size grip, if one shows.
    QRect messageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

#endif
