#ifndef TARN57K_ELIDINGSTATUSBAR_H
#define TARN57K_ELIDINGSTATUSBAR_H

#include <QStatusBar>
#include <QStringList>

// A status bar whose message, when it is too long for one line, goes on in a second one, and
// when it is too long for two ends in "…" where QStatusBar would cut it off mid-word without a
// sign; the whole of it belongs in the bar's tool tip. Russian words are longer than English
// ones: a failure and the screen's age seldom fit one line in Russian. The second line takes the
// empty strip between the window's controls and the bar, so nothing else moves.
class ElidingStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit ElidingStatusBar(QWidget *parent = nullptr);

    static constexpr int MaxLines = 2;

    // The current message as it is drawn, line by line: whole, or the last line elided.
    QStringList drawnLines() const;
    bool isElided() const;
    // Where the message is drawn, as QStatusBar places it: beside the size grip, if one shows.
    QRect messageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitHeight();
};

#endif
