#ifndef TARN57K_SOCKETADDRESS_H
#define TARN57K_SOCKETADDRESS_H

#include <QHostAddress>

struct sockaddr_storage;

// The system's socket address of an address and port, for the link's connect and a server's
// bind: fills storage and returns the size it takes. A link-local IPv6 address keeps its
// interface, given by number or by name (fe80::1%eth0).
int socketAddress(const QHostAddress &address, quint16 port, sockaddr_storage *storage);

// The port of a socket address that socketAddress() or the system filled.
quint16 socketPort(const sockaddr_storage &storage);

#endif
