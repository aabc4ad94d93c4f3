#ifndef TARN57K_TESTS_WORKERWAIT_H
#define TARN57K_TESTS_WORKERWAIT_H

// Waiting for a worker's exchange from the test's thread, with the event loop running meanwhile
// (for a peer in this thread, and for the worker's queued signals).

#include "handover.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

// Until the worker's run has returned; false if it had not within msecs. What the worker wrote,
// a signal spy filled on its thread included, is then the test's to read.
inline bool waitForExchange(QThread &thread, int msecs = 15000)
{
    QDeadlineTimer deadline(msecs);
    while (thread.isRunning() && !deadline.hasExpired())
        QTest::qWait(5);
    if (thread.isRunning())
        return false;
    markTakeOver(&thread);
    return true;
}

#endif
