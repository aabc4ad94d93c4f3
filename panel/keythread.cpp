/*
 * Runs one key exchange at a time on a worker thread: startKey() passes the input, run() stores
 * the result, and result() is for reading once the thread has ended.
 */
#include "keythread.h"

#include "handover.h"

KeyThread::KeyThread(QObject *parent) : QThread(parent) {}

KeyThread::~KeyThread()
{
    finish();
}

void KeyThread::finish()
{
    requestInterruption();
    wait();
    markTakeOver(this);
}

bool KeyThread::startKey(int command, const ConnectionSettings &settings)
{
    if (isRunning())
        return false;
    markTakeOver(this);
    // Set before start(), while no run is under way, because run() reads both without a lock.
    mCommand = command;
    mSettings = settings;
    start();
    return true;
}

KeyResult KeyThread::result() const
{
    markTakeOver(this);
    return mResult;
}

void KeyThread::run()
{
    exchangeStarting();
    mResult = runExchange(mSettings, mCommand);
    exchangeEnded(mResult);
    markHandOver(this);
}
