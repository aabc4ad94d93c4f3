#include "connectionguard.h"

#include "pressrecord.h"

#include <microhttpd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long accept rests when the process or the system has no descriptor left: long enough not
// to spin, short enough that a place freed is taken soon.
constexpr int OutOfDescriptorsPauseMs = 100;
// How often the deadline of the headers is looked at.
constexpr int LookMs = 250;
// How long a new connection waits, at most, for those being closed to be gone: 40 times 5 ms.
constexpr int ClosingWaits = 40;
constexpr int ClosingWaitUs = 5000;
// How long a refused connection is read from after its answer, for the rest of its request.
constexpr int LingerMs = 2000;
constexpr int LingerBytes = 16 * 1024;

} // namespace

QHostAddress ConnectionGuard::peerAddress(const sockaddr *address)
{
    QHostAddress peer = address ? QHostAddress(address) : QHostAddress();
    if (peer.protocol() == QAbstractSocket::IPv6Protocol) {
        bool mapped = false;
        const QHostAddress v4(peer.toIPv4Address(&mapped));
        if (mapped)
            peer = v4;
    }
    return peer;
}

struct ConnectionGuard::Entry
{
    int fd;
    QHostAddress peer;
    qint64 sinceMs;       // its start or its last answer
    bool waiting = true;  // for a request's headers
    bool closing = false; // shut by the guard, no longer holding a place
};

ConnectionGuard::ConnectionGuard(PressRecord &record, const Limits &limits)
    : mRecord(record), mLimits(limits)
{
}

ConnectionGuard::~ConnectionGuard()
{
    stop();
    qDeleteAll(mByFd);
}

bool ConnectionGuard::start(int listenFd, MHD_Daemon *daemon, QString *error)
{
    mListenFd = listenFd;
    mDaemon = daemon;
    mWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (mWakeFd < 0) {
        *error =
            QStringLiteral("cannot serve: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    mThread = std::thread(&ConnectionGuard::run, this);
    return true;
}

void ConnectionGuard::stop()
{
    if (mThread.joinable()) {
        const uint64_t one = 1;
        while (::write(mWakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        mThread.join();
    }
    if (mWakeFd >= 0) {
        ::close(mWakeFd);
        mWakeFd = -1;
    }
    for (const Lingering &lingering : mLingering)
        ::close(lingering.fd);
    mLingering.clear();
}

void ConnectionGuard::run()
{
    qint64 pausedUntil = 0;
    qint64 saidAt = 0;
    bool said = false;
    int unsaid = 0;
    std::vector<pollfd> fds;
    fds.reserve(size_t(2 + qMax(0, mLimits.lingeringRoom)));
    for (;;) {
        qint64 now = PressRecord::steadyMs();
        closeLate(now);
        const bool paused = now < pausedUntil;
        fds.assign({{paused ? -1 : mListenFd, POLLIN, 0}, {mWakeFd, POLLIN, 0}});
        for (const Lingering &lingering : mLingering)
            fds.push_back({lingering.fd, POLLIN, 0});
        const int wait = paused ? int(qMin<qint64>(pausedUntil - now, LookMs)) : LookMs;
        if (::poll(fds.data(), nfds_t(fds.size()), wait) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        readLingering(fds.data() + 2, PressRecord::steadyMs());
        if (paused || (fds[0].revents & POLLIN) == 0)
            continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(mListenFd, reinterpret_cast<sockaddr *>(&address), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            admit(fd, peerAddress(reinterpret_cast<sockaddr *>(&address)), &address, length);
            continue;
        }
        if (errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM)
            continue; // the client gave up before it was accepted, a signal: nothing to wait for
        now = PressRecord::steadyMs();
        pausedUntil = now + OutOfDescriptorsPauseMs;
        ++unsaid;
        if (!said || now - saidAt >= 1000) {
            int held = 0;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                held = mByFd.size();
            }
            mRecord.line(QStringLiteral("warning: cannot accept a connection: %1 (%2 open; "
                                        "raise the limit of open files or lower --max-viewers); "
                                        "%3 tries failed since the last warning, accepting again "
                                        "in %4 ms")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))
                             .arg(held)
                             .arg(unsaid)
                             .arg(OutOfDescriptorsPauseMs));
            said = true;
            saidAt = now;
            unsaid = 0;
        }
    }
}

void ConnectionGuard::admit(int fd, const QHostAddress &peer, const void *address, unsigned length)
{
    QString refused;
    Entry *entry = nullptr;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // Connections the guard closed hold the daemon's places until their threads have ended,
        // a moment later: wait for them rather than have the daemon refuse this one.
        for (int i = 0;
             i < ClosingWaits && mByFd.size() >= mLimits.connections + mLimits.closingRoom; ++i) {
            lock.unlock();
            ::usleep(ClosingWaitUs);
            lock.lock();
        }
        const int fromPeer = mPerClient.value(peer);
        if (!mLimits.proxies.contains(peer) && fromPeer >= mLimits.perClient) {
            refused = QStringLiteral("it holds %1 connections already").arg(fromPeer);
        } else if (mHeld >= mLimits.connections) {
            Entry *oldest = nullptr;
            for (Entry *candidate : qAsConst(mByFd)) {
                if (candidate->waiting && !candidate->closing &&
                    (!oldest || candidate->sinceMs < oldest->sinceMs))
                    oldest = candidate;
            }
            if (!oldest) {
                refused = QStringLiteral("every connection is taken by requests");
            } else {
                ::shutdown(oldest->fd, SHUT_RDWR);
                oldest->closing = true;
                --mHeld;
                mRecord.limited(PressRecord::Kind::Refusal,
                                QStringLiteral("closed %1: still without a request when every "
                                               "connection was taken")
                                    .arg(oldest->peer.toString()));
            }
        }
        if (refused.isEmpty()) {
            // A socket of the same number left by a connection the daemon never reported closed.
            if (Entry *stale = mByFd.take(fd))
                forget(stale);
            entry = new Entry{fd, peer, PressRecord::steadyMs()};
            mByFd.insert(fd, entry);
            ++mPerClient[peer];
            ++mHeld;
        }
    }
    if (!refused.isEmpty()) {
        turnAway(fd);
        mRecord.limited(PressRecord::Kind::Refusal,
                        QStringLiteral("refused %1: %2").arg(peer.toString(), refused));
        return;
    }
    // The daemon closes the socket when it cannot take it.
    if (MHD_add_connection(mDaemon, fd, static_cast<const sockaddr *>(address), length) !=
        MHD_YES) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mByFd.value(fd) == entry) {
            mByFd.remove(fd);
            forget(entry);
        }
    }
}

// The answer is a few hundred bytes, which a new socket's send buffer always takes whole; the
// socket does not block, so that no client can make the guard wait.
void ConnectionGuard::turnAway(int fd)
{
    if (mLimits.refusal.isEmpty()) {
        ::close(fd);
        return;
    }
    ::send(fd, mLimits.refusal.constData(), size_t(mLimits.refusal.size()), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    if (int(mLingering.size()) >= mLimits.lingeringRoom) {
        ::close(fd);
        return;
    }
    mLingering.push_back({fd, PressRecord::steadyMs() + LingerMs, LingerBytes});
}

// What the refused clients still send is read and dropped: a socket closed with unread bytes
// resets the connection, and the client may lose the answer before it reads it. One read a
// round, and no more than a request's head in all, so that a client sending without end costs
// no more than one that sends its request.
void ConnectionGuard::readLingering(const pollfd *ready, qint64 now)
{
    size_t kept = 0;
    for (size_t i = 0; i < mLingering.size(); ++i) {
        Lingering &lingering = mLingering[i];
        bool ended = now >= lingering.untilMs;
        if (!ended && ready[i].revents != 0) {
            char bytes[4096];
            const ssize_t n = ::recv(lingering.fd, bytes, sizeof bytes, MSG_DONTWAIT);
            if (n > 0)
                lingering.bytesLeft -= int(n);
            ended = n == 0 || lingering.bytesLeft <= 0 ||
                    (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
        if (ended)
            ::close(lingering.fd);
        else
            mLingering[kept++] = lingering;
    }
    mLingering.resize(kept);
}

void ConnectionGuard::closeLate(qint64 now)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (Entry *entry : qAsConst(mByFd)) {
        if (!entry->waiting || entry->closing || now - entry->sinceMs < mLimits.headerDeadlineMs)
            continue;
        // The connection's own thread sees its socket end and closes it.
        ::shutdown(entry->fd, SHUT_RDWR);
        entry->closing = true;
        --mHeld;
        mRecord.limited(PressRecord::Kind::Refusal,
                        QStringLiteral("closed %1: no whole request in %2 s")
                            .arg(entry->peer.toString())
                            .arg(mLimits.headerDeadlineMs / 1000));
    }
}

void ConnectionGuard::forget(Entry *entry)
{
    if (!entry->closing)
        --mHeld;
    if (--mPerClient[entry->peer] <= 0)
        mPerClient.remove(entry->peer);
    delete entry;
}

void ConnectionGuard::started(MHD_Connection *connection, void **context)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    std::lock_guard<std::mutex> lock(mMutex);
    *context = info ? mByFd.value(info->connect_fd) : nullptr;
}

void ConnectionGuard::closed(void **context)
{
    auto *entry = static_cast<Entry *>(*context);
    *context = nullptr;
    std::lock_guard<std::mutex> lock(mMutex);
    if (entry && mByFd.value(entry->fd) == entry) {
        mByFd.remove(entry->fd);
        forget(entry);
    }
}

void ConnectionGuard::headersDone(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (!info || !info->socket_context)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    static_cast<Entry *>(info->socket_context)->waiting = false;
}

void ConnectionGuard::requestDone(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (!info || !info->socket_context)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    auto *entry = static_cast<Entry *>(info->socket_context);
    entry->waiting = true;
    entry->sinceMs = PressRecord::steadyMs();
}

int ConnectionGuard::raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > rlim_t(INT_MAX)
               ? INT_MAX
               : int(limit.rlim_cur);
}

int ConnectionGuard::openDescriptors()
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 0;
    int count = 0;
    while (const dirent *item = ::readdir(dir)) {
        if (item->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count - 1; // the directory's own
}
