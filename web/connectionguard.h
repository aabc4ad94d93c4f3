#ifndef TARN57K_CONNECTIONGUARD_H
#define TARN57K_CONNECTIONGUARD_H

#include <QHash>
#include <QHostAddress>
#include <QList>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class PressRecord;
struct pollfd;
struct sockaddr_storage;
struct MHD_Connection;
struct MHD_Daemon;

// Who may hold the web panel's connections. It accepts them itself and hands them to
// libmicrohttpd, so that it decides before a connection takes a place:
// - one client address holds at most a few connections (a trusted proxy's carry many clients,
//   and are not counted so);
// - a connection has a few seconds from its start, or from its last answer, to send a request's
//   whole line and headers, however it trickles them: an idle time-out restarts with every byte;
// - a request without a valid token has a few seconds to read its whole answer, however slowly
//   it reads, and each socket queues little (SO_SNDBUF), so that a page load read slowly costs
//   a place for a bounded time and little memory;
// - when every place is taken, one connection without a token is closed for the new one: first
//   one whose client has hung up, then one that has sent nothing at all from the address that
//   opens connections the fastest, the oldest of them (so that a TLS handshake under way, or a
//   client slow to write its request, outlives a crowd of silent newcomers), then the oldest of
//   the rest.
//   Connections whose request carries a valid token (a push channel, a press) are never, so that
//   nobody without a token can take the last places from those with one.
// A connection refused by those rules is told so with a ready-made answer (a 503 with a
// Retry-After), written at once and never waited on, and then closed; a few such connections are
// read from for a moment before they close, so that the client's request does not turn the close
// into a reset that loses the answer. Without that answer (over TLS, where it would take a
// handshake) it is closed without a word.
// Connections let in while the daemon still holds those it was told to close wait beside it,
// never in the listening socket's backlog: accepting never sleeps.
// When accept fails for want of descriptors it waits a little and says so at most once a second,
// instead of trying again at once and filling the log.
class ConnectionGuard
{
public:
    struct Limits
    {
        int connections = 96;         // held at once
        int perClient = 16;           // held at once by one address
        int headerDeadlineMs = 10000; // from the start or the last answer to a request's headers
        int answerDeadlineMs = 10000; // to read a whole answer to a request without a token
        int sendBuffer = 0;           // SO_SNDBUF of every connection; 0: the system's
        int closingRoom = 16;         // closed by the guard, not yet by the daemon, beyond those
        QList<QHostAddress> proxies;  // whose connections carry many clients
        QByteArray refusal;           // the whole answer to a refused connection; empty: none
        int lingeringRoom = 16;       // refused connections read from until their end, at most
    };

    ConnectionGuard(PressRecord &record, const Limits &limits);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard &) = delete;
    ConnectionGuard &operator=(const ConnectionGuard &) = delete;

    // Accepts on the listening socket and hands each connection it lets in to the daemon, until
    // stop(). False, with the reason in error, when it cannot.
    bool start(int listenFd, MHD_Daemon *daemon, QString *error);
    void stop();

    // From the daemon's callbacks.
    void started(MHD_Connection *connection, void **context);
    void closed(void **context);
    // A request's headers are in; token: it carries a valid one.
    void headersDone(MHD_Connection *connection, bool token);
    void requestDone(MHD_Connection *connection);

    // A peer's address as the limits and the record name it: an IPv4 address that reached an
    // IPv6 socket (::ffff:a.b.c.d) as IPv4; null for none.
    static QHostAddress peerAddress(const struct sockaddr *address);

    // The descriptors the process may open: the soft limit raised to the hard one.
    static int raiseDescriptorLimit();
    // Descriptors open now.
    static int openDescriptors();

private:
    struct Entry;
    void run();
    void admit(int fd, const QHostAddress &peer, const sockaddr_storage &address, unsigned length);
    Entry *victim();
    void handOver();
    void turnAway(int fd);
    void readLingering(const pollfd *ready, qint64 now);
    void closeLate(qint64 now);
    void forget(Entry *entry);

    PressRecord &mRecord;
    const Limits mLimits;
    int mListenFd = -1;
    int mWakeFd = -1;
    int mRoomFd = -1; // written when the daemon lets a connection go
    MHD_Daemon *mDaemon = nullptr;
    std::thread mThread;
    // Refused connections being read from until their end, or their time, is up; the guard's
    // thread alone touches them.
    struct Lingering
    {
        int fd;
        qint64 untilMs;
        int bytesLeft; // read before it is closed all the same
    };
    std::vector<Lingering> mLingering;

    std::mutex mMutex;
    QHash<int, Entry *> mByFd;           // every connection handed to the daemon, by socket
    QHash<QHostAddress, int> mPerClient; // how many each address holds
    struct Opening
    {
        double count; // connections opened, each weighing less as it ages
        qint64 atMs;  // when count was last brought up to date
    };
    QHash<QHostAddress, Opening> mOpenings; // how fast each address opens connections
    double openingRate(const QHostAddress &peer, qint64 now, double added);
    int mHeld = 0;                 // connections not being closed by the guard
    int mHanded = 0;               // connections the daemon holds
    std::vector<Entry *> mWaiting; // let in, waiting for the daemon to have room
};

#endif
