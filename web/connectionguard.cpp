#include "connectionguard.h"

#include "pressrecord.h"

#include <microhttpd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <linux/tcp.h>
#include <netinet/in.h>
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
// How long a connection let in waits, at most, for the daemon to let go of those the guard
// closed: they end within a look or two, and a client waiting longer has likely given up.
constexpr int HandOverWaitMs = 2000;
// How long a connection may have sent nothing before it ranks among the silent, the first closed
// for a newcomer: a client's first bytes follow its connect at once, within a millisecond on
// loopback and with its last step of the opening elsewhere, so that a connection whose request is
// on its way is not taken for a silent one; and short, since a crowd of newcomers that open and
// say nothing each live a few tens of milliseconds when they churn (96 places at 3,000 a second),
// and must still rank below a TLS handshake under way.
constexpr int SilentAfterMs = 10;
// How fast an address opens connections is counted over about this long (each one's weight halves
// in 0.7 of it): a page load and a few presses a second stay far below a crowd churning from
// each of a few hundred addresses.
constexpr double OpeningWindowMs = 1000;
// An address that opens more connections than this in about a second churns: its connections
// that have said nothing yet go before one that has spoken, however young they are, so that a
// burst of newcomers does not reach a TLS handshake under way once the silent ones are spent. A
// browser opens a handful at a page load and one a press; a churning crowd of 200 addresses at
// 3,000 a second opens 15 a second from each.
constexpr double ChurningRate = 10;
// Addresses whose count has faded away are forgotten once this many are kept, and no more than
// this many are kept.
constexpr int OpeningsKept = 4096;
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
    sockaddr_storage address;
    socklen_t length;
    qint64 sinceMs;       // its start, its last answer's end, or its answer's start
    bool waiting = true;  // for a request's headers; otherwise being answered
    bool token = false;   // the request being answered carries a valid token
    bool heard = false;   // it has sent a byte
    bool handed = false;  // to the daemon
    bool closing = false; // shut by the guard, no longer holding a place
};

namespace {

// Whether the client has sent a byte, read or not: the kernel's count.
bool heardFrom(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length <
            socklen_t(offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received))
        return true; // unknown: not ranked among the silent
    return info.tcpi_bytes_received > 0;
}

} // namespace

ConnectionGuard::ConnectionGuard(PressRecord &record, const Limits &limits)
    : mRecord(record), mLimits(limits)
{
}

ConnectionGuard::~ConnectionGuard()
{
    stop();
    qDeleteAll(mByFd);
    // Kept until now: the daemon's stop, after the guard's, still tells of connections closed.
    if (mRoomFd >= 0)
        ::close(mRoomFd);
}

bool ConnectionGuard::start(int listenFd, MHD_Daemon *daemon, QString *error)
{
    mListenFd = listenFd;
    mDaemon = daemon;
    mWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    mRoomFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (mWakeFd < 0 || mRoomFd < 0) {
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
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (Entry *entry : mWaiting) {
            ::close(entry->fd);
            mByFd.remove(entry->fd);
            forget(entry);
        }
        mWaiting.clear();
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
    fds.reserve(size_t(3 + qMax(0, mLimits.lingeringRoom)));
    for (;;) {
        qint64 now = PressRecord::steadyMs();
        closeLate(now);
        handOver();
        const bool paused = now < pausedUntil;
        fds.assign(
            {{paused ? -1 : mListenFd, POLLIN, 0}, {mWakeFd, POLLIN, 0}, {mRoomFd, POLLIN, 0}});
        for (const Lingering &lingering : mLingering)
            fds.push_back({lingering.fd, POLLIN, 0});
        const int wait = paused ? int(qMin<qint64>(pausedUntil - now, LookMs)) : LookMs;
        if (::poll(fds.data(), nfds_t(fds.size()), wait) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        if (fds[2].revents != 0) {
            uint64_t count = 0;
            while (::read(mRoomFd, &count, sizeof count) < 0 && errno == EINTR) {
            }
            handOver();
        }
        readLingering(fds.data() + 3, PressRecord::steadyMs());
        if (paused || (fds[0].revents & POLLIN) == 0)
            continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(mListenFd, reinterpret_cast<sockaddr *>(&address), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            admit(fd, peerAddress(reinterpret_cast<sockaddr *>(&address)), address, length);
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
                             .arg(QString::fromLocal8Bit(std::strerror(errno)),
                                  QString::number(held), QString::number(unsaid),
                                  QString::number(OutOfDescriptorsPauseMs)));
            said = true;
            saidAt = now;
            unsaid = 0;
        }
    }
}

void ConnectionGuard::admit(int fd, const QHostAddress &peer, const sockaddr_storage &address,
                            unsigned length)
{
    if (mLimits.sendBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &mLimits.sendBuffer, sizeof mLimits.sendBuffer);
    QString refused;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        openingRate(peer, PressRecord::steadyMs(), 1);
        const int fromPeer = mPerClient.value(peer);
        if (!mLimits.proxies.contains(peer) && fromPeer >= mLimits.perClient) {
            refused = QStringLiteral("it holds %1 connections already").arg(fromPeer);
        } else if (mHeld >= mLimits.connections) {
            if (Entry *closed = victim()) {
                ::shutdown(closed->fd, SHUT_RDWR);
                closed->closing = true;
                --mHeld;
                mRecord.limited(PressRecord::Kind::Refusal,
                                QStringLiteral("closed %1: without a token when every "
                                               "connection was taken")
                                    .arg(closed->peer.toString()));
            } else {
                refused = QStringLiteral("every connection is taken by requests");
            }
        }
        if (refused.isEmpty()) {
            // A socket of the same number left by a connection the daemon never reported closed.
            if (Entry *stale = mByFd.take(fd)) {
                if (stale->handed)
                    --mHanded;
                forget(stale);
            }
            auto *entry = new Entry{fd, peer, address, socklen_t(length), PressRecord::steadyMs()};
            mByFd.insert(fd, entry);
            ++mPerClient[peer];
            ++mHeld;
            mWaiting.push_back(entry);
        }
    }
    if (!refused.isEmpty()) {
        turnAway(fd);
        mRecord.limited(PressRecord::Kind::Refusal,
                        QStringLiteral("refused %1: %2").arg(peer.toString(), refused));
        return;
    }
    handOver();
}

// The connection to close for a newcomer, under the lock: never one being answered with a token.
ConnectionGuard::Entry *ConnectionGuard::victim()
{
    std::vector<Entry *> candidates;
    std::vector<pollfd> fds;
    for (Entry *candidate : qAsConst(mByFd)) {
        if (candidate->closing || (!candidate->waiting && candidate->token))
            continue;
        candidates.push_back(candidate);
        fds.push_back({candidate->fd, POLLRDHUP, 0});
    }
    if (::poll(fds.data(), nfds_t(fds.size()), 0) > 0) {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR))
                return candidates[i];
        }
    }
    const qint64 now = PressRecord::steadyMs();
    Entry *oldest = nullptr;
    Entry *silent = nullptr;
    double silentRate = 0;
    Entry *churning = nullptr; // young and silent, from an address that churns
    double churningRate = 0;
    for (Entry *candidate : candidates) {
        if (!candidate->heard)
            candidate->heard = heardFrom(candidate->fd);
        if (candidate->heard || now - candidate->sinceMs < SilentAfterMs) {
            if (!candidate->heard) {
                const double rate = openingRate(candidate->peer, now, 0);
                if (rate >= ChurningRate && (!churning || rate > churningRate)) {
                    churning = candidate;
                    churningRate = rate;
                }
            }
            if (!oldest || candidate->sinceMs < oldest->sinceMs)
                oldest = candidate;
            continue;
        }
        const double rate = openingRate(candidate->peer, now, 0);
        if (!silent || rate > silentRate ||
            (rate == silentRate && candidate->sinceMs < silent->sinceMs)) {
            silent = candidate;
            silentRate = rate;
        }
    }
    if (silent)
        return silent;
    return churning ? churning : oldest;
}

// The connections an address opened, each weighing less as it ages, with added more now.
double ConnectionGuard::openingRate(const QHostAddress &peer, qint64 now, double added)
{
    auto found = mOpenings.find(peer);
    if (found == mOpenings.end()) {
        if (added == 0)
            return 0;
        if (mOpenings.size() >= OpeningsKept) {
            for (auto it = mOpenings.begin(); it != mOpenings.end();) {
                if (it->count * std::exp(-double(now - it->atMs) / OpeningWindowMs) < 0.5)
                    it = mOpenings.erase(it);
                else
                    ++it;
            }
            // Every one still counts: this address goes uncounted rather than the memory grow.
            if (mOpenings.size() >= OpeningsKept)
                return added;
        }
        found = mOpenings.insert(peer, {0, now});
    }
    found->count = found->count * std::exp(-double(now - found->atMs) / OpeningWindowMs) + added;
    found->atMs = now;
    return found->count;
}

// Hands the connections let in to the daemon while it has room beside those the guard closed and
// it still holds; one that waited too long, or was closed meanwhile, is let go.
void ConnectionGuard::handOver()
{
    const qint64 now = PressRecord::steadyMs();
    for (;;) {
        Entry *entry = nullptr;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            size_t kept = 0;
            for (Entry *waiting : mWaiting) {
                if (!waiting->closing && now - waiting->sinceMs < HandOverWaitMs) {
                    mWaiting[kept++] = waiting;
                    continue;
                }
                if (!waiting->closing)
                    mRecord.limited(
                        PressRecord::Kind::Refusal,
                        QStringLiteral("closed %1: the server was still closing "
                                       "connections after %2 ms")
                            .arg(waiting->peer.toString(), QString::number(HandOverWaitMs)));
                ::close(waiting->fd);
                mByFd.remove(waiting->fd);
                forget(waiting);
            }
            mWaiting.resize(kept);
            if (mWaiting.empty() || mHanded >= mLimits.connections + mLimits.closingRoom)
                return;
            entry = mWaiting.front();
            mWaiting.erase(mWaiting.begin());
            entry->handed = true;
            ++mHanded;
        }
        // The daemon closes the socket when it cannot take it.
        if (MHD_add_connection(mDaemon, entry->fd,
                               reinterpret_cast<const sockaddr *>(&entry->address),
                               entry->length) != MHD_YES) {
            std::lock_guard<std::mutex> lock(mMutex);
            mRecord.limited(PressRecord::Kind::Refusal,
                            QStringLiteral("closed %1: the HTTP library did not take it (%2 held)")
                                .arg(entry->peer.toString(), QString::number(mHanded)));
            if (mByFd.value(entry->fd) == entry) {
                mByFd.remove(entry->fd);
                --mHanded;
                forget(entry);
            }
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
        if (entry->closing)
            continue;
        QString why;
        if (entry->waiting && now - entry->sinceMs >= mLimits.headerDeadlineMs)
            why = QStringLiteral("no whole request in %1 s").arg(mLimits.headerDeadlineMs / 1000);
        else if (!entry->waiting && !entry->token &&
                 now - entry->sinceMs >= mLimits.answerDeadlineMs)
            why = QStringLiteral("an answer not read in %1 s").arg(mLimits.answerDeadlineMs / 1000);
        else
            continue;
        // The connection's own thread sees its socket end and closes it.
        ::shutdown(entry->fd, SHUT_RDWR);
        entry->closing = true;
        --mHeld;
        mRecord.limited(PressRecord::Kind::Refusal,
                        QStringLiteral("closed %1: %2").arg(entry->peer.toString(), why));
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
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!entry || mByFd.value(entry->fd) != entry)
            return;
        mByFd.remove(entry->fd);
        --mHanded;
        forget(entry);
    }
    const uint64_t one = 1;
    while (::write(mRoomFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void ConnectionGuard::headersDone(MHD_Connection *connection, bool token)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (!info || !info->socket_context)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    auto *entry = static_cast<Entry *>(info->socket_context);
    entry->waiting = false;
    entry->token = token;
    entry->heard = true;
    entry->sinceMs = PressRecord::steadyMs();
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
    entry->token = false;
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
