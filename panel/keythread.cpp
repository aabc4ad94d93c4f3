#include "keythread.h"

#include "handover.h"
#include "keyexchange.h"

KeyThread::KeyThread(QObject *parent) : QThread(parent) {}

KeyThread::~KeyThread()
{
    requestInterruption();
    wait();
}

bool KeyThread::startKey(int command, const QString &connection)
{
    if (isRunning())
        return false;
    markTakeOver(this);
    mCmd = command;
    mConnStr = connection;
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
    DeviceLink link;
    link.parseConnection(mConnStr.toUtf8().constData());
    link.open();
    quint16 crc = 0;
    mResult = pressKey(link, mCmd, crc);
    markHandOver(this);
}
