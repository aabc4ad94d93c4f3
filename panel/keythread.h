#ifndef TARN57K_KEYTHREAD_H
#define TARN57K_KEYTHREAD_H

#include "connectionsettings.h"
#include "keyexchange.h"

#include <QThread>

// Runs one key exchange per start, away from the caller's thread, and hands back the judged
// exchange. The owner reads result() after finished(), which Qt queues to the owner's thread once
// run() has returned; a front end that must act on the worker's own thread (the window prints
// its lines there) overrides exchangeEnded().
class KeyThread : public QThread
{
    Q_OBJECT

public:
    explicit KeyThread(QObject *parent = nullptr);
    // A QThread destroyed while it runs aborts the process; the link gives up at its next poll.
    ~KeyThread() override;

    // Asks an exchange under way to stop, and waits for the thread to end. A subclass that
    // overrides the hooks calls it in its own destructor: the hooks then never run on an object
    // half destroyed, and the end of the thread is ordered before the destruction.
    void finish();

    // Starts one exchange of the key command (a KeyCommand value) with the device the settings
    // name. False, and nothing started, while an exchange runs.
    bool startKey(int command, const ConnectionSettings &settings);

    // What the last exchange found; read it only while the thread is not running.
    KeyResult result() const;

protected:
    void run() override;
    // Called on the worker thread as the exchange starts and when it has ended, before the
    // thread finishes.
    virtual void exchangeStarting() {}
    virtual void exchangeEnded(const KeyResult &result) { Q_UNUSED(result) }

private:
    ConnectionSettings mSettings;
    int mCommand = 0;
    KeyResult mResult;
};

#endif
