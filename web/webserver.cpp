#include "webserver.h"

#include "connectionguard.h"
#include "devicehub.h"
#include "exchangestatus.h"
#include "hostport.h"
#include "keyframe.h"
#include "pressrecord.h"
#include "requestrules.h"
#include "screencolours.h"
#include "socketaddress.h"
#include "tlsfiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

// Every answer: only the page's own script and styles, no referrer to anywhere, no framing, no
// guessing of types.
const char *const ContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

QByteArray header(MHD_Connection *connection, const char *name)
{
    const char *value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? QByteArray(value) : QByteArray();
}

QByteArray jsonOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One push channel: the state it sent last and the rest of the event being written. A viewer
// that reads slowly gets the newest state when it is ready for more, never a queue of old ones.
struct EventStream
{
    WebServer *server;
    DeviceHub *hub;
    quint64 seen = 0;
    QByteArray pending;
    int offset = 0;
};

ssize_t readEvents(void *cls, uint64_t, char *buffer, size_t max)
{
    auto *stream = static_cast<EventStream *>(cls);
    while (stream->offset >= stream->pending.size()) {
        if (stream->hub->stopped())
            return MHD_CONTENT_READER_END_OF_STREAM;
        if (stream->seen != 0 &&
            !stream->hub->waitForChange(stream->seen, WebServer::HeartbeatMs)) {
            if (stream->hub->stopped())
                return MHD_CONTENT_READER_END_OF_STREAM;
            stream->pending = ": heartbeat\n\n";
            stream->offset = 0;
            break;
        }
        quint64 version = 0;
        const QByteArray state = stream->hub->snapshot(&version);
        stream->seen = version;
        stream->pending = "event: state\ndata: " + state + "\n\n";
        stream->offset = 0;
    }
    const size_t n = qMin(max, size_t(stream->pending.size() - stream->offset));
    std::memcpy(buffer, stream->pending.constData() + stream->offset, n);
    stream->offset += int(n);
    return ssize_t(n);
}

void freeEvents(void *cls)
{
    auto *stream = static_cast<EventStream *>(cls);
    stream->server->streamClosed();
    delete stream;
}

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

MHD_Result collectArgument(void *cls, enum MHD_ValueKind, const char *key, const char *value)
{
    auto *arguments = static_cast<RequestRules::Arguments *>(cls);
    if (arguments->size() > 8)
        return MHD_NO;
    arguments->append({QByteArray(key), value ? QByteArray(value) : QByteArray()});
    return MHD_YES;
}

// Every value of a header given on several lines, in order.
MHD_Result collectHeader(void *cls, enum MHD_ValueKind, const char *key, const char *value)
{
    auto *found = static_cast<QPair<const char *, QList<QByteArray>> *>(cls);
    if (value && qstricmp(key, found->first) == 0)
        found->second.append(QByteArray(value));
    return MHD_YES;
}

// A library's own message, from any of its threads: into the record's queue and its limit, never
// straight to a standard error that nobody may read.
void libraryMessage(PressRecord &record, const char *library, const char *text)
{
    record.limited(PressRecord::Kind::Message,
                   QLatin1String(library) + QStringLiteral(": ") +
                       PressRecord::clean(QString::fromUtf8(text).trimmed(), 200));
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

// A request that says a body follows.
bool announcesBody(MHD_Connection *connection)
{
    const QByteArray length = header(connection, "Content-Length");
    return (!length.isEmpty() && length.trimmed() != "0") ||
           !header(connection, "Transfer-Encoding").isEmpty();
}

} // namespace

struct WebServer::Request
{
    MHD_Connection *connection;
    QByteArray method;
    QByteArray path;
    QByteArray host;
    QString client;
    AccessTokens::Entry entry;

    QString who() const
    {
        return entry.name.isEmpty() ? client : QStringLiteral("%1 \"%2\"").arg(client, entry.name);
    }
};

struct WebServer::Answer
{
    int status = MHD_HTTP_OK;
    QByteArray type;
    QByteArray body;
    MHD_Response *stream = nullptr; // a push channel in place of a body
    bool cacheable = false;

    static Answer json(int status, const QJsonObject &object)
    {
        return {status, "application/json", jsonOf(object), nullptr, false};
    }
    static Answer error(int status, const QString &why)
    {
        return json(status, {{QStringLiteral("error"), why}});
    }
};

const WebServer::Route WebServer::routes[] = {
    {"GET", "/", Access::Page, &WebServer::page},
    {"GET", "/app.js", Access::Page, &WebServer::page},
    {"GET", "/style.css", Access::Page, &WebServer::page},
    {"GET", "/codes.css", Access::Page, &WebServer::page},
    {"GET", "/panel.js", Access::Page, &WebServer::page},
    {"GET", "/favicon.ico", Access::Page, &WebServer::page},
    {"POST", "/api/session", Access::Viewer, &WebServer::session},
    {"GET", "/api/events", Access::Viewer, &WebServer::events},
    {"GET", "/api/state", Access::Viewer, &WebServer::state},
    {"POST", "/api/press", Access::Operator, &WebServer::press},
};

WebServer::WebServer(DeviceHub &hub, const AccessTokens &tokens, PressRecord &record,
                     const Options &options)
    : mHub(hub), mTokens(tokens), mRecord(record), mOptions(options), mPort(options.port)
{
    QVector<QByteArray> secrets;
    for (const AccessTokens::Entry &entry : tokens.entries())
        secrets << entry.token;
    mRecord.hideTokens(secrets);
    // The page is built into the library, whose resources a static link does not register.
    Q_INIT_RESOURCE(page);
    const auto load = [this](const char *path, const char *resource, const char *type) {
        QFile file{QLatin1String(resource)};
        if (file.open(QIODevice::ReadOnly))
            mFiles.insert(path, {type, file.readAll()});
    };
    load("/", ":/web/index.html", "text/html; charset=utf-8");
    load("/app.js", ":/web/app.js", "text/javascript; charset=utf-8");
    load("/style.css", ":/web/style.css", "text/css; charset=utf-8");
    // The project's icon, which the page names; browsers ask for /favicon.ico when a page names
    // none, and take an SVG there as well.
    load("/favicon.ico", ":/web/icon.svg", "image/svg+xml");
    // The colour codes' colours as classes c0 to c5, from the one table every front end uses.
    QByteArray css;
    QJsonArray codes;
    for (int code = 0; code <= LastColourCode; ++code) {
        const CodeColours c = codeColours(code);
        css += QStringLiteral(".c%1 { color: %2; background-color: %3; }\n")
                   .arg(code)
                   .arg(hexColour(c.text), hexColour(c.background))
                   .toLatin1();
        codes.append(code);
    }
    mFiles.insert("/codes.css", {"text/css; charset=utf-8", css});
    // The keys, in the device's order, and the colour codes that codes.css styles, from the
    // frame library and the colour table, so that the page hard-codes neither. A script rather
    // than JSON to fetch: it runs before app.js, which then needs no second round trip.
    QJsonArray keys;
    for (const KeyName &key : keyNames)
        keys.append(QJsonObject{{QStringLiteral("word"), QLatin1String(key.word)},
                                {QStringLiteral("label"), QLatin1String(key.label)}});
    // The words for a screen's age, which the page counts on by itself between pushes.
    const ExchangeStatus::AgeWords age = ExchangeStatus::ageWords();
    const QJsonObject ageWords{{QStringLiteral("seconds"), age.seconds},
                               {QStringLiteral("minutes"), age.minutes},
                               {QStringLiteral("hours"), age.hours},
                               {QStringLiteral("none"), ExchangeStatus::noScreenText()}};
    mFiles.insert("/panel.js", {"text/javascript; charset=utf-8",
                                "'use strict';\nwindow.tarn57kPanel = Object.freeze(" +
                                    jsonOf({{QStringLiteral("keys"), keys},
                                            {QStringLiteral("colourCodes"), codes},
                                            {QStringLiteral("ageWords"), ageWords}}) +
                                    ");\n"});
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
    if (::listen(mListenFd, 64) != 0)
        return failed("listen on");
    socklen_t length = sizeof storage;
    ::getsockname(mListenFd, reinterpret_cast<sockaddr *>(&storage), &length);
    mPort = socketPort(storage);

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
        {MHD_OPTION_CONNECTION_LIMIT, mOptions.maxViewers + ExtraConnections + ClosingRoom,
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
    limits.closingRoom = ClosingRoom;
    limits.proxies = mOptions.trustedProxies;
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
                        ExtraConnections - ClosingRoom;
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
    const QString host = mOptions.allowedHosts.value(0, QStringLiteral("127.0.0.1"));
    return QStringLiteral("%1://%2:%3/#%4")
        .arg(tls() ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(mPort)
        .arg(QString::fromLatin1(entry.token));
}

QString WebServer::clientOf(MHD_Connection *connection) const
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const QHostAddress peer = ConnectionGuard::peerAddress(info ? info->client_addr : nullptr);
    // Behind a reverse proxy of ours, the client is the last address, the one the proxy added;
    // the ones before it are the client's to say. One that is not a plain address (a name, a
    // scope id, which may hold anything) names nobody, and the proxy stands in for the client.
    if (mOptions.trustedProxies.contains(peer)) {
        QPair<const char *, QList<QByteArray>> forwarded{"X-Forwarded-For", {}};
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &forwarded);
        if (!forwarded.second.isEmpty()) {
            const QHostAddress client(
                QString::fromLatin1(forwarded.second.constLast().split(',').constLast().trimmed()));
            if (!client.isNull() && client.scopeId().isEmpty())
                return client.toString();
        }
    }
    return peer.toString();
}

void WebServer::refuse(const Request &request, int status, const QString &why)
{
    mRecord.limited(PressRecord::Kind::Refusal, PressRecord::refusal(request.client, request.method,
                                                                     request.path, why, status));
}

int WebServer::handle(MHD_Connection *connection, const char *url, const char *method,
                      size_t *uploadSize, void **state)
{
    Request request{connection,           QByteArray(method),
                    QByteArray(url),      header(connection, "Host"),
                    clientOf(connection), AccessTokens::Entry()};
    // The first call has the headers only; the answer comes with the second. No route takes a
    // body, and one is refused here, unread: libmicrohttpd takes an answer before the body
    // starts or after it has all come, and refuses one queued in between.
    if (!*state) {
        *state = this;
        mGuard->headersDone(connection);
        if (!announcesBody(connection))
            return true;
        refuse(request, MHD_HTTP_CONTENT_TOO_LARGE, QStringLiteral("a body"));
        return respond(connection, Answer::error(MHD_HTTP_CONTENT_TOO_LARGE,
                                                 QStringLiteral("no request takes a body")));
    }
    if (*uploadSize != 0) {
        *uploadSize = 0;
        refuse(request, MHD_HTTP_CONTENT_TOO_LARGE, QStringLiteral("a body"));
        return respond(connection, Answer::error(MHD_HTTP_CONTENT_TOO_LARGE,
                                                 QStringLiteral("no request takes a body")));
    }
    if (!RequestRules::hostAllowed(request.host, mOptions.allowedHosts, mPort, tls())) {
        refuse(request, MHD_HTTP_FORBIDDEN,
               QStringLiteral("Host \"%1\" is not this server")
                   .arg(PressRecord::clean(QString::fromUtf8(request.host), 80)));
        return respond(connection,
                       Answer::error(MHD_HTTP_FORBIDDEN, QStringLiteral("unknown Host")));
    }
    const Route *route = nullptr;
    bool pathKnown = false;
    for (const Route &candidate : routes) {
        if (request.path == candidate.path) {
            pathKnown = true;
            if (request.method == candidate.method)
                route = &candidate;
        }
    }
    if (!route) {
        const int status = pathKnown ? MHD_HTTP_METHOD_NOT_ALLOWED : MHD_HTTP_NOT_FOUND;
        refuse(request, status,
               pathKnown ? QStringLiteral("method") : QStringLiteral("no such page"));
        return respond(connection, Answer::error(status, pathKnown ? QStringLiteral("wrong method")
                                                                   : QStringLiteral("not found")));
    }
    if (route->access != Access::Page) {
        request.entry =
            mTokens.check(RequestRules::bearerToken(header(connection, "Authorization")));
        if (request.entry.role == AccessTokens::Role::None) {
            refuse(request, MHD_HTTP_UNAUTHORIZED, QStringLiteral("no valid token"));
            return respond(connection, Answer::error(MHD_HTTP_UNAUTHORIZED,
                                                     QStringLiteral("this link is not valid")));
        }
    }
    if (route->access == Access::Operator) {
        if (request.entry.role != AccessTokens::Role::Operator) {
            refuse(request, MHD_HTTP_FORBIDDEN, QStringLiteral("a view-only link"));
            return respond(
                connection,
                Answer::error(MHD_HTTP_FORBIDDEN, QStringLiteral("a view-only link cannot press")));
        }
        if (!RequestRules::sameOrigin(header(connection, "Origin"),
                                      header(connection, "Sec-Fetch-Site"), request.host, tls())) {
            refuse(request, MHD_HTTP_FORBIDDEN, QStringLiteral("another origin"));
            return respond(connection,
                           Answer::error(MHD_HTTP_FORBIDDEN, QStringLiteral("another origin")));
        }
    }
    return respond(connection, (this->*route->handler)(request));
}

int WebServer::respond(MHD_Connection *connection, const Answer &answer)
{
    MHD_Response *response = answer.stream;
    if (!response)
        response = MHD_create_response_from_buffer(size_t(answer.body.size()),
                                                   const_cast<char *>(answer.body.constData()),
                                                   MHD_RESPMEM_MUST_COPY);
    if (!response)
        return false;
    if (!answer.type.isEmpty())
        MHD_add_response_header(response, "Content-Type", answer.type.constData());
    MHD_add_response_header(response, "Content-Security-Policy", ContentSecurityPolicy);
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, "Cache-Control", answer.cacheable ? "no-cache" : "no-store");
    if (tls())
        MHD_add_response_header(response, "Strict-Transport-Security", "max-age=31536000");
    const MHD_Result queued = MHD_queue_response(connection, unsigned(answer.status), response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

WebServer::Answer WebServer::page(Request &request)
{
    const auto file = mFiles.constFind(request.path);
    if (file == mFiles.constEnd())
        return Answer::error(MHD_HTTP_NOT_FOUND, QStringLiteral("not found"));
    return {MHD_HTTP_OK, file->type, file->bytes, nullptr, true};
}

WebServer::Answer WebServer::session(Request &request)
{
    QJsonArray names;
    for (const DeviceHub::Device &device : mHub.devices())
        names.append(device.name);
    const bool operatorLink = request.entry.role == AccessTokens::Role::Operator;
    return Answer::json(MHD_HTTP_OK,
                        {{QStringLiteral("role"),
                          operatorLink ? QStringLiteral("operator") : QStringLiteral("view-only")},
                         {QStringLiteral("name"), request.entry.name},
                         {QStringLiteral("devices"), names}});
}

WebServer::Answer WebServer::state(Request &)
{
    quint64 version = 0;
    return {MHD_HTTP_OK, "application/json", mHub.snapshot(&version), nullptr, false};
}

WebServer::Answer WebServer::events(Request &request)
{
    if (++mViewers > mOptions.maxViewers) {
        --mViewers;
        refuse(request, MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("all viewers' places taken"));
        return Answer::error(MHD_HTTP_SERVICE_UNAVAILABLE,
                             QStringLiteral("too many viewers; try again later"));
    }
    auto *stream = new EventStream{this, &mHub, 0, QByteArray(), 0};
    Answer answer;
    answer.type = "text/event-stream";
    answer.stream =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &readEvents, stream, &freeEvents);
    if (!answer.stream) {
        freeEvents(stream);
        return Answer::error(MHD_HTTP_INTERNAL_SERVER_ERROR, QStringLiteral("no stream"));
    }
    return answer;
}

void WebServer::streamClosed()
{
    --mViewers;
}

WebServer::Answer WebServer::press(Request &request)
{
    RequestRules::Arguments arguments;
    MHD_get_connection_values(request.connection, MHD_GET_ARGUMENT_KIND, &collectArgument,
                              &arguments);
    int device = 0;
    int command = 0;
    if (!RequestRules::parsePress(arguments, mHub.devices().size(), &device, &command)) {
        refuse(request, MHD_HTTP_BAD_REQUEST, QStringLiteral("not a press"));
        return Answer::error(MHD_HTTP_BAD_REQUEST,
                             QStringLiteral("a press is device=N&key=dw, up or ud"));
    }
    QString dropped;
    if (mHub.press(device, command, request.who(), &dropped) == DeviceHub::Press::Dropped) {
        mRecord.limited(
            PressRecord::Kind::Drop,
            QStringLiteral("dropped %1 device \"%2\" key \"%3\": %4")
                .arg(request.who(), mHub.devices().at(device).name, keyLabel(command), dropped));
        return Answer::json(MHD_HTTP_CONFLICT, {{QStringLiteral("dropped"), dropped}});
    }
    return Answer::json(MHD_HTTP_ACCEPTED, {{QStringLiteral("started"), true}});
}
