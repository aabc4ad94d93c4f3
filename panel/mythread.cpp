#include "mythread.h"

#include "devicelink.h"
#include "keyframe.h"
#include "screenrenderer.h"

#include <cstdio>

MyThread::MyThread(QObject *parent) : QThread(parent) {}

void MyThread::startCommand(int cmd)
{
    if (isRunning())
        return;
    mCmd = cmd;
    start();
}

void MyThread::run()
{
    // Flushed at once: with stdout on a pipe the lines would otherwise arrive only at exit.
    std::printf("run\n");
    std::fflush(stdout);

    DeviceLink link;
    link.parseConnection(mConnStr.toUtf8().constData());
    link.open();

    char request[KeyRequestSize];
    buildKeyRequest(mCRC16, link.mAdr, static_cast<KeyCommand>(mCmd), request);
    const int n = link.exchange(request, KeyRequestSize);

    if (checkReply(mCRC16, link.mRxBuf, n)) {
        emit response(screenToHtml(link.mRxBuf, n));
    } else if (mCmd == UD) {
        std::printf("ir=%d, mCRC16=%d\n", n, int(mCRC16));
        std::fflush(stdout);
    }
}
