#include "webserver.h"

#include "connectionguard.h"
#include "eventstream.h"
#include "hostport.h"
#include "pressrecord.h"
#include "recordtext.h"
#include "requestrules.h"
#include "socketaddress.h"
#include "tlsfiles.h"
#include "webroutes.h"

#include <gnutls/gnutls.h>
#include <microhttpd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *url, const char *method,
                     const char *, const char *, size_t *uploadSize, void **state)
{
    return static_cast<WebServer *>(cls)->handle(connection, url, method, uploadSize, state)
               ? MHD_YES
               : MHD_NO;
}

void onConnection(void *cls, MHD_Connection *connection, void **context,
                  MHD_ConnectionNotificationCode code)
{
    auto *guard = static_cast<WebServer *>(cls)->guard();
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        guard->started(connection, context);
    else
        guard->closed(context);
}

void onRequestDone(void *cls, MHD_Connection *connection, void **, MHD_RequestTerminationCode)
{
    static_cast<WebServer *>(cls)->guard()->requestDone(connection);
}

// A library's own message, from any of its threads: into the record's queue and its limit, never
// straight to a standard error that nobody may read.
void libraryMessage(PressRecord &record, const char *library, const char *text)
{
    record.limited(PressRecord::Kind::Message,
                   QLatin1String(library) + QStringLiteral(": ") +
                       RecordText::clean(QString::fromUtf8(text).trimmed(), 200));
}

void logMessage(void *cls, const char *format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    libraryMessage(*static_cast<PressRecord *>(cls), "libmicrohttpd", text);
}

// GnuTLS's messages (only when GNUTLS_DEBUG_LEVEL asks for them) and its audit messages come from
// the connections' threads with no limit, and would go to standard error: they go through the
// record's limit instead. GnuTLS takes a plain function, hence the record in a global.
std::atomic<PressRecord *> tlsRecord{nullptr};

void logTls(const char *text)
{
    if (PressRecord *record = tlsRecord.load())
        libraryMessage(*record, "GnuTLS", text);
}

void logTlsMessage(int, const char *text)
{
    logTls(text);
}

void logTlsAudit(gnutls_session_t, const char *text)
{
    logTls(text);
}

} // namespace

WebServer::WebServer(DeviceHub &hub, const AccessTokens &tokens, PressRecord &record,
                     const Options &options)
    : mRecord(record), mTokens(tokens), mOptions(options), mPort(options.port)
{
    QVector<QByteArray> secrets;
    for (const AccessTokens::Entry &entry : tokens.entries())
        secrets << entry.token;
    mRecord.hideTokens(secrets);
    WebRoutes::Settings settings;
    settings.allowedHosts = options.allowedHosts;
    settings.maxViewers = options.maxViewers;
    settings.trustedProxies = options.trustedProxies;
    settings.publicUrl = options.publicUrl;
    settings.tls = tls();
    settings.heartbeatMs = HeartbeatMs;
    mRoutes = std::make_unique<WebRoutes>(hub, tokens, record, settings);
}

WebServer::~WebServer()
{
    stop();
}

bool WebServer::start(QString *error)
{
    const bool v6 = mOptions.address.protocol() == QAbstractSocket::IPv6Protocol;
    mListenFd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage storage{};
    const socklen_t size = socklen_t(socketAddress(mOptions.address, mOptions.port, &storage));
    const int on = 1;
    const auto failed = [&](const char *what) {
        *error = QStringLiteral("cannot %1 %2: %3")
                     .arg(QLatin1String(what),
                          HostPort::format(mOptions.address.toString(), mOptions.port),
                          QString::fromLocal8Bit(std::strerror(errno)));
        if (mListenFd >= 0)
            ::close(mListenFd);
        mListenFd = -1;
        return false;
    };
    if (mListenFd < 0)
        return failed("listen on");
    ::setsockopt(mListenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (v6)
        ::setsockopt(mListenFd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(mListenFd, reinterpret_cast<sockaddr *>(&storage), size) != 0)
        return failed("listen on");
    if (::listen(mListenFd, ListenBacklog) != 0)
        return failed("listen on");
    socklen_t length = sizeof storage;
    ::getsockname(mListenFd, reinterpret_cast<sockaddr *>(&storage), &length);
    mPort = socketPort(storage);
    mRoutes->setPort(mPort);

    // MHD_USE_ITC: a connection's thread closes its socket through the listening thread, which
    // without the channel wakes only for the next connection; until then every viewer that left
    // kept its descriptor open.
    // The guard accepts the connections and hands them to the daemon, which listens on nothing
    // itself.
    unsigned int flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD |
                         MHD_USE_POLL | MHD_USE_ITC | MHD_USE_ERROR_LOG | MHD_USE_NO_LISTEN_SOCKET;
    if (tls())
        flags |= MHD_USE_TLS;
    QVector<MHD_OptionItem> options{
        // Beyond the guard's own count, room for connections it heard closed that the daemon
        // still counts for a moment, so that it never refuses one the guard hands it.
        {MHD_OPTION_CONNECTION_LIMIT, mOptions.maxViewers + ExtraConnections + 2 * ClosingRoom,
         nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, intptr_t(&onConnection), this},
        {MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&onRequestDone), this},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, RequestMemory, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, IdleTimeoutS, nullptr},
        {MHD_OPTION_THREAD_STACK_SIZE, 512 * 1024, nullptr},
    };
    if (tls()) {
        options.append(
            {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(mOptions.tlsCert.constData())});
        options.append(
            {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(mOptions.tlsKey.constData())});
        options.append({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char *>(TlsFiles::Priorities)});
    }
    options.append({MHD_OPTION_END, 0, nullptr});
    ConnectionGuard::Limits limits;
    limits.connections = mOptions.maxViewers + ExtraConnections;
    limits.perClient = ConnectionsPerClient;
    limits.headerDeadlineMs = HeaderDeadlineS * 1000;
    limits.answerDeadlineMs = AnswerDeadlineS * 1000;
    limits.sendBuffer = SendBuffer;
    limits.closingRoom = ClosingRoom;
    limits.lingeringRoom = LingeringRoom;
    limits.proxies = mOptions.trustedProxies;
    if (!tls())
        limits.refusal = WebRoutes::busyAnswer(RetryAfterS);
    mGuard = std::make_unique<ConnectionGuard>(mRecord, limits);
    if (tls()) {
        tlsRecord = &mRecord;
        gnutls_global_set_log_function(&logTlsMessage);
        gnutls_global_set_audit_log_function(&logTlsAudit);
    }
    mDaemon =
        MHD_start_daemon(flags, 0, nullptr, nullptr, &onRequest, this, MHD_OPTION_EXTERNAL_LOGGER,
                         &logMessage, &mRecord, MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
    if (!mDaemon) {
        *error = tls() ? QStringLiteral("cannot serve HTTPS: the certificate or key is not usable")
                       : QStringLiteral("cannot start serving on port %1").arg(mPort);
        ::close(mListenFd);
        mListenFd = -1;
        return false;
    }
    if (!mGuard->start(mListenFd, mDaemon, error)) {
        stop();
        return false;
    }
    return true;
}

int WebServer::viewersThatFit(int *limit)
{
    *limit = ConnectionGuard::raiseDescriptorLimit();
    const qint64 room = qint64(*limit) - ConnectionGuard::openDescriptors() - OwnDescriptors -
                        ExtraConnections - ClosingRoom - LingeringRoom;
    return int(qBound<qint64>(0, room, INT_MAX));
}

void WebServer::stop()
{
    // The guard first, so that it hands the daemon nothing more; it hears of every connection's
    // end from the daemon's stop.
    if (mGuard)
        mGuard->stop();
    if (mDaemon) {
        MHD_stop_daemon(mDaemon);
        mDaemon = nullptr;
    }
    // The record may go once the server has stopped; GnuTLS keeps its functions.
    PressRecord *mine = &mRecord;
    tlsRecord.compare_exchange_strong(mine, nullptr);
    if (mListenFd >= 0) {
        ::close(mListenFd);
        mListenFd = -1;
    }
    mGuard.reset();
}

QString WebServer::link(const AccessTokens::Entry &entry) const
{
    if (!mOptions.publicUrl.isNull())
        return mOptions.publicUrl.text + QLatin1Char('#') + QString::fromLatin1(entry.token);
    const QString host = mOptions.allowedHosts.value(0, QStringLiteral("127.0.0.1"));
    return QStringLiteral("%1://%2:%3/#%4")
        .arg(tls() ? QStringLiteral("https") : QStringLiteral("http"), host, QString::number(mPort),
             QString::fromLatin1(entry.token));
}

int WebServer::handle(MHD_Connection *connection, const char *url, const char *method,
                      size_t *uploadSize, void **state)
{
    if (!*state) {
        const char *authorization =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Authorization");
        const bool token =
            authorization && mTokens.check(RequestRules::bearerToken(authorization)).role !=
                                 AccessTokens::Role::None;
        mGuard->headersDone(connection, token);
    }
    EventStream::handling(connection);
    return mRoutes->handle(connection, url, method, uploadSize, state);
}
