#ifndef TARN57K_WEBSERVER_H
#define TARN57K_WEBSERVER_H

#include "accesstokens.h"
#include "requestrules.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class ConnectionGuard;
class DeviceHub;
class PressRecord;
class WebRoutes;
struct MHD_Connection;
struct MHD_Daemon;

// The web panel's HTTP server: the page, its script and styles; a push channel of server-sent
// events per viewer with every device's state; presses. libmicrohttpd parses the requests and
// holds each connection on a thread of its own, so that push channels never wait for one another
// or for a press; GnuTLS serves HTTPS. This class is the adapter to them: the listening socket,
// the daemon and its limits, the libraries' messages into the record. The routes are WebRoutes,
// a push channel is an EventStream, the page's files are PageFiles, and who may hold a
// connection is the ConnectionGuard's to say.
class WebServer
{
public:
    struct Options
    {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 port = 0;         // 0: a free one
        QStringList allowedHosts; // the names the Host header may give; the first for links
        int maxViewers = 64;      // push channels held at once
        QByteArray tlsCert;       // PEM; both empty: plain HTTP
        QByteArray tlsKey;
        QList<QHostAddress> trustedProxies; // whose X-Forwarded-For names the client
        RequestRules::PublicUrl publicUrl;  // null: the links name the first allowed host
    };

    // What a client can make the server hold, beyond the viewers.
    static constexpr int ExtraConnections = 32;     // page loads and presses beside the viewers
    static constexpr int RequestMemory = 16 * 1024; // request line and headers, per connection
    static constexpr int IdleTimeoutS = 30;         // a connection quiet for this long is closed
    static constexpr int HeartbeatMs = 10 * 1000;   // a push channel's heartbeat, well within it
    // Nobody without a token can take them all (see ConnectionGuard): one address holds at most
    // this many (a trusted proxy's are not counted so), enough for a few tabs of a browser that
    // opens six at a time; a connection has this long from its start or its last answer to send
    // a whole request line and headers, however slowly it trickles them; when every place is
    // taken, the oldest connection still without a request makes room for the new one.
    static constexpr int ConnectionsPerClient = 16;
    static constexpr int HeaderDeadlineS = 10;
    // A request without a token has this long to read its whole answer: the largest, the page's
    // script of 11 KB, needs only about 1 KB/s, below any link a browser works over; longer, and
    // a crowd of slow readers would keep the places from the page loads of those with a link.
    static constexpr int AnswerDeadlineS = 10;
    // What the kernel may queue for one connection (it doubles the figure for its own
    // bookkeeping): the page's largest file several times, a push channel's state many times,
    // where an unread page load otherwise held over 1 MB.
    static constexpr int SendBuffer = 32 * 1024;
    // Connections waiting to be accepted: enough for a burst of a few hundred clients opening at
    // once, as a crowd of churning ones does, so that the kernel drops no one's opening.
    static constexpr int ListenBacklog = 1024;
    // A connection refused so is told 503 and to come back after this long, by when tabs that
    // were loading have often let their connections go; over TLS it is closed without a word,
    // since telling it would take a handshake for each.
    static constexpr int RetryAfterS = 5;
    // Refused connections read from for a moment after their answer (see ConnectionGuard).
    static constexpr int LingeringRoom = 16;
    // Connections closed by those rules that libmicrohttpd holds until their threads end.
    static constexpr int ClosingRoom = 16;
    // Descriptors of the program's own beyond those open at start: the devices' lines, the
    // record, the library's pipes, a connection accepted only to be refused.
    static constexpr int OwnDescriptors = 64;

    // The most viewers that fit under the limit of open files, raised first to the hard limit:
    // each connection is a descriptor. The limit in limit.
    static int viewersThatFit(int *limit);

    WebServer(DeviceHub &hub, const AccessTokens &tokens, PressRecord &record,
              const Options &options);
    ~WebServer();
    WebServer(const WebServer &) = delete;
    WebServer &operator=(const WebServer &) = delete;

    // Listens and serves. False, with the reason in error, when it cannot.
    bool start(QString *error);
    // Ends every push channel and closes every connection; the devices' hub must be stopped
    // first, so that no push channel waits on.
    void stop();
    quint16 port() const { return mPort; }
    bool tls() const { return !mOptions.tlsCert.isEmpty(); }

    // The link of an entry: the public URL, or else scheme, the first allowed host and the port;
    // then the token in the fragment, which browsers never send to a server.
    QString link(const AccessTokens::Entry &entry) const;

    // For the libmicrohttpd callbacks.
    int handle(MHD_Connection *connection, const char *url, const char *method, size_t *uploadSize,
               void **state);
    ConnectionGuard *guard() const { return mGuard.get(); }

private:
    PressRecord &mRecord;
    const AccessTokens &mTokens;
    Options mOptions;
    std::unique_ptr<WebRoutes> mRoutes;
    MHD_Daemon *mDaemon = nullptr;
    std::unique_ptr<ConnectionGuard> mGuard;
    int mListenFd = -1;
    quint16 mPort = 0;
};

#endif
