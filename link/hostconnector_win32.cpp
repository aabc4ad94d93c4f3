// The look-up and the connect of HostConnector on Windows, with Winsock (the build chooses this
// file). As on POSIX systems, the link connects by itself, waiting in slices of a poll so that the
// exchange's time-out and a stop request are seen, and hands the connected socket to Qt.

#include "hostconnector.h"
#include "socketaddress.h"
#include "windowserror.h"

#include <QTcpSocket>
#include <QThread>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

// Winsock must be started once in a process before any of its calls; Qt starts it too, but only
// when it makes a socket of its own, after the link has made its connection.
bool winsockStarted()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

} // namespace

QString HostConnector::errorText(int error)
{
    return windowsErrorText(unsigned(error));
}

bool HostConnector::isRefusal(int error)
{
    return error == WSAECONNREFUSED;
}

HostLookup HostConnector::systemLookup(const QString &host)
{
    HostLookup lookup;
    if (!winsockStarted()) {
        lookup.error = windowsErrorText(unsigned(WSAGetLastError()));
        return lookup;
    }
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW *found = nullptr;
    const int error = GetAddrInfoW(reinterpret_cast<const wchar_t *>(host.utf16()), nullptr,
                                   &hints, &found);
    if (error != 0) {
        lookup.notFound = error == WSAHOST_NOT_FOUND || error == WSANO_DATA;
        lookup.error = windowsErrorText(unsigned(error));
        return lookup;
    }
    for (const ADDRINFOW *entry = found; entry; entry = entry->ai_next) {
        const QHostAddress address(entry->ai_addr);
        if (!address.isNull() && !lookup.addresses.contains(address))
            lookup.addresses << address;
    }
    FreeAddrInfoW(found);
    return lookup;
}

// A connect that fails is reported by select() in the exception set on Windows, not as writable;
// WSAPoll() on older Windows does not report it at all, so select() it is.
HostConnector::Step HostConnector::connectAddress(QTcpSocket &socket, const QHostAddress &address,
                                                  int &polls, int &error)
{
    if (!winsockStarted()) {
        error = WSAGetLastError();
        return Step::Failed;
    }
    sockaddr_storage storage{};
    const int size = socketAddress(address, mPort, &storage);
    const SOCKET fd = ::WSASocketW(storage.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (fd == INVALID_SOCKET) {
        error = WSAGetLastError();
        return Step::Failed;
    }
    const auto fail = [&](int why) {
        ::closesocket(fd);
        error = why;
        return Step::Failed;
    };
    u_long nonBlocking = 1;
    if (::ioctlsocket(fd, FIONBIO, &nonBlocking) != 0)
        return fail(WSAGetLastError());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&storage), size) != 0) {
        const int started = WSAGetLastError();
        if (started != WSAEWOULDBLOCK && started != WSAEINPROGRESS)
            return fail(started);
        for (;;) {
            if (QThread::currentThread()->isInterruptionRequested()) {
                ::closesocket(fd);
                return Step::Interrupted;
            }
            if (polls <= 0) {
                ::closesocket(fd);
                mOutcome = LinkOutcome::ConnectTimedOut;
                return Step::TimedOut;
            }
            fd_set writable;
            fd_set failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(fd, &writable);
            FD_SET(fd, &failed);
            timeval wait{0, LinkTransport::PollMs * 1000};
            const int ready = ::select(0, nullptr, &writable, &failed, &wait);
            if (ready == SOCKET_ERROR)
                return fail(WSAGetLastError());
            if (ready == 0) {
                --polls;
                continue;
            }
            break;
        }
        int result = 0;
        int resultSize = sizeof result;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&result),
                         &resultSize) != 0)
            return fail(WSAGetLastError());
        if (result != 0)
            return fail(result);
    }
    // Qt takes the socket over: it reads and writes it, and closes it with the QTcpSocket.
    if (!socket.setSocketDescriptor(qintptr(fd), QAbstractSocket::ConnectedState,
                                    QIODevice::ReadWrite))
        return fail(WSAENOTSOCK);
    return Step::Done;
}
