#ifndef TARN57K_TESTS_LOOPBACK_H
#define TARN57K_TESTS_LOOPBACK_H

// Loopback addresses for tests that need a peer that is not there.

#include <QHostAddress>
#include <QTcpServer>

// A loopback port that refuses connections: free a moment ago, nothing listens there now. 0 if no
// port could be had.
inline quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

#endif
