// The look-up and the connect of HostConnector on POSIX systems (the build chooses this file).

#include "hostconnector.h"
#include "socketaddress.h"

#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

QString HostConnector::errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool HostConnector::isRefusal(int error)
{
    return error == ECONNREFUSED;
}

HostLookup HostConnector::systemLookup(const QString &host)
{
    HostLookup lookup;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int error = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (error != 0) {
        lookup.notFound = error == EAI_NONAME || error == EAI_NODATA;
        lookup.error = error == EAI_SYSTEM ? QString::fromLocal8Bit(std::strerror(errno))
                                           : QString::fromLocal8Bit(::gai_strerror(error));
        return lookup;
    }
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        const QHostAddress address(entry->ai_addr);
        if (!address.isNull() && !lookup.addresses.contains(address))
            lookup.addresses << address;
    }
    ::freeaddrinfo(found);
    return lookup;
}

// Connects to one address without Qt's help and hands the connected descriptor to the socket.
// Qt's own connect cannot be waited for in slices: waitForConnected() abandons the connection
// when it runs out, a connecting socket hides its descriptor unless it was bound first, and a
// host name that Qt finds in its host cache skips the binding. So the link gives Qt neither a
// name nor a connection to make. What it still relies on, each with a test in tst_devicelink:
// - setSocketDescriptor() takes over a connected descriptor, and the socket's blocking waits,
//   reads and writes then work on a thread without an event loop (every exchange test);
// - the socket closes that descriptor when it is closed or deleted
//   (noDescriptorOutlivesTheLink);
// - a read that finds the peer gone leaves the socket unconnected, and the bytes that came
//   before stay readable (peerClosesConnection).
HostConnector::Step HostConnector::connectAddress(QTcpSocket &socket, const QHostAddress &address,
                                                  int &polls, int &error)
{
    sockaddr_storage storage{};
    const socklen_t size = socklen_t(socketAddress(address, mPort, &storage));
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return Step::Failed;
    }
    const auto fail = [&](int why) {
        ::close(fd);
        error = why;
        return Step::Failed;
    };
    if (::connect(fd, reinterpret_cast<sockaddr *>(&storage), size) != 0) {
        if (errno != EINPROGRESS)
            return fail(errno);
        for (;;) {
            if (QThread::currentThread()->isInterruptionRequested()) {
                ::close(fd);
                return Step::Interrupted;
            }
            if (polls <= 0) {
                ::close(fd);
                mOutcome = LinkOutcome::ConnectTimedOut;
                return Step::TimedOut;
            }
            pollfd writable{fd, POLLOUT, 0};
            const int ready = ::poll(&writable, 1, LinkTransport::PollMs);
            if (ready < 0 && errno != EINTR)
                return fail(errno);
            if (ready == 0)
                --polls;
            if (ready > 0)
                break;
        }
        int result = 0;
        socklen_t resultSize = sizeof result;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &resultSize) != 0)
            return fail(errno);
        if (result != 0)
            return fail(result);
    }
    // Qt takes the descriptor over: it makes it non-blocking, reads and writes it, and closes it
    // with the socket.
    if (!socket.setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite))
        return fail(EBADF);
    return Step::Done;
}
