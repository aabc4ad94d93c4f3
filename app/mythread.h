#ifndef TARN57K_MYTHREAD_H
#define TARN57K_MYTHREAD_H

#include "keythread.h"

#include <QString>

// The window's worker: one exchange with the device per start, away from the GUI thread, with
// the window's two lines on standard output ("run" as an exchange starts, "ir=N, mCRC16=C" when a
// "<>" exchange gets no usable reply) and the screen page for an accepted reply. The owner writes
// mConnStr only while the thread is not running and then calls startCommand; the page comes back
// through response, queued to the owner's thread.
class MyThread : public KeyThread
{
    Q_OBJECT

public:
    explicit MyThread(QObject *parent = nullptr);
    // The hooks below run on the worker: it ends before this object starts to go.
    ~MyThread() override;

    // Starts one exchange with the key command (a KeyCommand value) and the device that mConnStr
    // names, read as the window reads it; does nothing while one runs.
    void startCommand(int cmd);

    QString mConnStr;
    int mCmd = 0;
    quint16 mCRC16 = 0;

signals:
    void response(const QString &page);

protected:
    void exchangeStarting() override;
    void exchangeEnded(const KeyResult &result) override;
};

#endif
