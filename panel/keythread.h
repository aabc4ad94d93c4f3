#ifndef TARN57K_KEYTHREAD_H
#define TARN57K_KEYTHREAD_H

#include "keyexchange.h"

#include <QString>
#include <QThread>

// Runs one key exchange per start, away from the caller's thread, as MyThread does for the
// window, but hands back the judged exchange instead of a page and prints nothing:
// the terminal panel owns the terminal. The owner reads result() after finished(), which Qt
// queues to the owner's thread once run() has returned.
class KeyThread : public QThread
{
    Q_OBJECT

public:
    explicit KeyThread(QObject *parent = nullptr);
    // A QThread destroyed while it runs aborts the process; the link gives up at its next poll.
    ~KeyThread() override;

    // Starts one exchange of the key command (a KeyCommand value) with the device that the
    // connection string names. False, and nothing started, while an exchange runs.
    bool startKey(int command, const QString &connection);

    // What the last exchange found; read it only while the thread is not running.
    KeyResult result() const;

protected:
    void run() override;

private:
    QString mConnStr;
    int mCmd = 0;
    KeyResult mResult;
};

#endif
