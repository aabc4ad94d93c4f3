// Socket addresses, the same on every system; the system's socket headers come from the file the
// build names (systemsockets_posix.h, systemsockets_win32.h).

#include "socketaddress.h"

#include TARN57K_SYSTEM_SOCKETS

#include <cstring>

// An address that is not IPv6 is written as IPv4; the size returned is the chosen structure's, not
// the storage's.
int socketAddress(const QHostAddress &address, quint16 port, sockaddr_storage *storage)
{
    *storage = sockaddr_storage{};
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // Qt gives the sixteen bytes in network order already, so they are copied unswapped.
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        bool numeric = false;
        // toUInt() gives 0 for a scope that is no number: an empty one stays 0, while a name such
        // as eth0 is looked up next.
        in6->sin6_scope_id = address.scopeId().toUInt(&numeric);
        if (!numeric && !address.scopeId().isEmpty())
            in6->sin6_scope_id = ::if_nametoindex(address.scopeId().toLocal8Bit().constData());
        return int(sizeof *in6);
    }
    auto *in4 = reinterpret_cast<sockaddr_in *>(storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    in4->sin_addr.s_addr = htonl(address.toIPv4Address());
    return int(sizeof *in4);
}

quint16 socketPort(const sockaddr_storage &storage)
{
    if (storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(storage).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in &>(storage).sin_port);
}
