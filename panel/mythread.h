#ifndef TARN57K_MYTHREAD_H
#define TARN57K_MYTHREAD_H

#include <QString>
#include <QThread>

// Runs one exchange with the device per start, away from the GUI thread. The owner writes
// mConnStr only while the thread is not running and then calls startCommand; the page comes
// back through response, queued to the owner's thread.
class MyThread : public QThread
{
    Q_OBJECT

public:
    explicit MyThread(QObject *parent = nullptr);

    // Starts one exchange with the key command (a KeyCommand value); does nothing while one runs.
    void startCommand(int cmd);

    QString mConnStr;
    int mCmd;
    quint16 mCRC16;

signals:
    void response(const QString &page);

protected:
    void run() override;
};

#endif
