#ifndef TARN57K_SIGNALPIPE_H
#define TARN57K_SIGNALPIPE_H

#include <QObject>
#include <QVector>

class QSocketNotifier;

// Turns signals into events of the event loop: the handler only writes the signal's number to a
// pipe, and caught() is emitted from the event loop, where anything may be done. One at a time
// in a process.
class SignalPipe : public QObject
{
    Q_OBJECT

public:
    explicit SignalPipe(QObject *parent = nullptr);
    // Puts the handlers back that were there before.
    ~SignalPipe() override;

    // Catches these signals from now on. False, with the reason in error, when it cannot.
    bool watch(const QVector<int> &numbers, QString *error);

signals:
    void caught(int number);

private:
    void readPipe();

    QSocketNotifier *mNotifier = nullptr;
    QVector<int> mNumbers;
    QVector<struct sigaction> mPrevious;
};

#endif
