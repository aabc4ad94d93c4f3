/*
 * Each run builds its own DeviceLink, presses mCmd over it and emits the page as HTML when the
 * result is accepted.
 */
#include "mythread.h"

#include "devicelink.h"
#include "handover.h"
#include "keyexchange.h"
#include "keyframe.h"
#include "screenrenderer.h"

#include <cstdio>

MyThread::MyThread(QObject *parent) : QThread(parent) {}

void MyThread::startCommand(int cmd)
{
    if (isRunning())
        return;
    // Called before start(), so it comes ahead of anything run() does; run() ends with the
    // matching markHandOver.
    markTakeOver(this);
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

    const KeyResult result = pressKey(link, mCmd, mCRC16);
    if (result.accepted()) {
        // Rendered while link still exists, as it is local to run().
        emit response(screenToHtml(link.mRxBuf, result.reply.size()));
    } else if (mCmd == UD) {
        std::printf("ir=%d, mCRC16=%d\n", result.reply.size(), int(mCRC16));
        std::fflush(stdout);
    }
    markHandOver(this);
}
