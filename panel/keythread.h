#ifndef TARN57K_KEYTHREAD_H
#define TARN57K_KEYTHREAD_H

#include "devicelink.h"

#include <QByteArray>
#include <QString>
#include <QThread>

// What one key exchange found, for a caller that shows more than the page: the reply's bytes
// whether accepted or not, and how the link ended.
struct KeyResult
{
    int command = 0;
    QByteArray reply;
    bool accepted = false;
    DeviceLink::Outcome outcome = DeviceLink::Outcome::None;
    QString outcomeText;  // the link's own words on how it ended
    qint64 elapsedMs = 0; // from opening the link to the end of the exchange
};

// Runs one key exchange per start, away from the caller's thread, as MyThread does for the
// window, but hands back the reply and the link's outcome instead of a page and prints nothing:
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
