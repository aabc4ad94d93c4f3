/*
 * Carries signals from the handler to the event loop through a non-blocking pipe shared by the
 * whole process. watch() makes the pipe and its notifier once, then installs the handler;
 * readPipe() emits caught() for the bytes that arrive. The destructor undoes this in reverse.
 */
#include "signalpipe.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};

void onSignal(int number)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds enough to wake the event loop.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

SignalPipe::SignalPipe(QObject *parent) : QObject(parent) {}

SignalPipe::~SignalPipe()
{
    // The old handlers go back before the pipe closes, so onSignal cannot write to a closed
    // descriptor.
    for (int i = 0; i < mNumbers.size(); ++i)
        ::sigaction(mNumbers.at(i), &mPrevious.at(i), nullptr);
    delete mNotifier;
    if (pipeFds[0] >= 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        pipeFds[0] = pipeFds[1] = -1;
    }
}

bool SignalPipe::watch(const QVector<int> &numbers, QString *error)
{
    // A later call reuses the pipe. O_NONBLOCK keeps the handler from waiting on a full pipe and
    // lets the loop in readPipe() end on an empty one.
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = QStringLiteral("cannot make a pipe for signals: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!mNotifier) {
        mNotifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
        connect(mNotifier, &QSocketNotifier::activated, this, &SignalPipe::readPipe);
    }
    for (const int number : numbers) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous = {};
        if (::sigaction(number, &action, &previous) != 0) {
            *error = QStringLiteral("cannot catch signal %1: %2")
                         .arg(number)
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // Noted only once installed, so after a failure further down the list the destructor still
        // restores the earlier ones.
        mNumbers << number;
        mPrevious << previous;
    }
    return true;
}

void SignalPipe::readPipe()
{
    unsigned char bytes[64];
    ssize_t n;
    while ((n = ::read(pipeFds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            emit caught(bytes[i]);
    }
}
