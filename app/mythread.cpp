#include "mythread.h"

#include "keyframe.h"
#include "screenrenderer.h"

#include <cstdio>

MyThread::MyThread(QObject *parent) : KeyThread(parent) {}

MyThread::~MyThread()
{
    finish();
}

void MyThread::startCommand(int cmd)
{
    if (isRunning())
        return;
    mCmd = cmd;
    startKey(cmd, ConnectionSettings::parse(mConnStr, ConnectionSettings::Reading::Lenient));
}

void MyThread::exchangeStarting()
{
    // Flushed at once: with stdout on a pipe the lines would otherwise arrive only at exit.
    std::printf("run\n");
    std::fflush(stdout);
}

void MyThread::exchangeEnded(const KeyResult &result)
{
    mCRC16 = result.crc;
    if (result.accepted()) {
        emit response(screenToHtml(result.reply.constData(), result.reply.size()));
    } else if (mCmd == UD) {
        std::printf("ir=%d, mCRC16=%d\n", result.reply.size(), int(mCRC16));
        std::fflush(stdout);
    }
}
