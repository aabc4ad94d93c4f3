#include "ptyconnection.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(const char *call)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(call),
                                        QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

PtyConnection *PtyConnection::create(SimDevice *device, QString *error, QObject *parent)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        *error = systemError("posix_openpt");
        return nullptr;
    }
    const char *name = nullptr;
    termios raw{};
    if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr ||
        tcgetattr(master, &raw) != 0) {
        *error = systemError("pseudo-terminal set-up");
        ::close(master);
        return nullptr;
    }
    // A serial line carries bytes as they are: no echo, no line editing, no CR/LF translation.
    cfmakeraw(&raw);
    const QString slaveName = QString::fromLocal8Bit(name);
    // The simulator keeps the slave open itself: when the last slave descriptor closes, as the
    // tool's does after every press, the master would read EIO until someone opens it again.
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0 || tcsetattr(master, TCSANOW, &raw) != 0 ||
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
        *error = systemError("pseudo-terminal set-up");
        if (slave >= 0)
            ::close(slave);
        ::close(master);
        return nullptr;
    }
    return new PtyConnection(master, slave, slaveName, device, parent);
}

PtyConnection::PtyConnection(int master, int slave, const QString &slaveName, SimDevice *device,
                             QObject *parent)
    : SimConnection(device, parent), mMaster(master), mSlave(slave), mSlaveName(slaveName),
      mReadNotifier(new QSocketNotifier(master, QSocketNotifier::Read, this)),
      mWriteNotifier(new QSocketNotifier(master, QSocketNotifier::Write, this))
{
    mWriteNotifier->setEnabled(false);
    connect(mReadNotifier, &QSocketNotifier::activated, this, &PtyConnection::readMaster);
    connect(mWriteNotifier, &QSocketNotifier::activated, this, &PtyConnection::writePending);
}

PtyConnection::~PtyConnection()
{
    delete mReadNotifier;
    delete mWriteNotifier;
    ::close(mSlave);
    ::close(mMaster);
}

void PtyConnection::readMaster()
{
    char buffer[4096];
    QByteArray bytes;
    for (;;) {
        const ssize_t n = ::read(mMaster, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Should not happen while the slave is held open; without this the notifier would spin.
        qWarning("tarn57k-sim: reading the pseudo-terminal failed: %s",
                 n == 0 ? "end of file" : strerror(errno));
        mReadNotifier->setEnabled(false);
        break;
    }
    if (!bytes.isEmpty())
        received(bytes);
}

void PtyConnection::writeBytes(const QByteArray &bytes)
{
    mPending += bytes;
    writePending();
}

// The slave's input queue is only a few kilobytes: what does not fit waits until the tool reads.
void PtyConnection::writePending()
{
    while (!mPending.isEmpty()) {
#if defined(__GNUC__) && !defined(__clang__)
// GCC at -O1 takes QByteArray's shared empty data for the buffer and warns; the loop never
// writes an empty buffer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
        const ssize_t n = ::write(mMaster, mPending.constData(), size_t(mPending.size()));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        if (n > 0) {
            mPending.remove(0, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            qWarning("tarn57k-sim: writing the pseudo-terminal failed: %s", strerror(errno));
            mPending.clear();
        }
        break;
    }
    mWriteNotifier->setEnabled(!mPending.isEmpty());
}
