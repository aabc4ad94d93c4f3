#ifndef TARN57K_HOSTCONNECTOR_H
#define TARN57K_HOSTCONNECTOR_H

#include "hostlookup.h"
#include "hostport.h"
#include "linktransport.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QString>

class QTcpSocket;

// Makes the TCP connection of a link (TcpLine): looks the host up (unless it is an address already)
// and connects to its addresses in the resolver's order, each until it connects, refuses or the
// polls of the exchange run out. The look-up and the connect are the system's own calls; their
// POSIX versions are in hostconnector_posix.cpp, the Winsock ones in hostconnector_win32.cpp; the
// build chooses.
class HostConnector
{
public:
    // How a step of making the connection ended; Failed and TimedOut leave outcome() set.
    enum class Step { Done, Failed, TimedOut, Interrupted };

    // clock is the link's, for the times in the trace.
    HostConnector(const HostPort &where, const QElapsedTimer &clock);

    // Connects socket to the host, spending polls of the exchange's budget.
    Step connect(QTcpSocket &socket, const HostResolver &resolver, int &polls);
    LinkOutcome outcome() const { return mOutcome; }
    // The system's words on the failure, where it gave any.
    QString reason() const { return mReason; }

    // The system's resolver: every address of a host name, for a stream socket.
    static HostLookup systemLookup(const QString &host);

private:
    Step lookUp(const HostResolver &resolver, QList<QHostAddress> &addresses, int &polls);
    // Connects to one address; on Failed, error holds the system's code of the failure (errno,
    // or a Winsock error on Windows).
    Step connectAddress(QTcpSocket &socket, const QHostAddress &address, int &polls, int &error);
    // The system's words on such a code, and whether it says the peer refused the connection.
    static QString errorText(int error);
    static bool isRefusal(int error);

    QString mHost;
    quint16 mPort = 0;
    const QElapsedTimer &mClock;
    LinkOutcome mOutcome = LinkOutcome::None;
    QString mReason;
};

#endif
