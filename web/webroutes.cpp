/*
 * Answers the web panel's HTTP requests, turning each one into a status, headers and a body or an
 * open event stream. handle() gathers a Request from the headers, passes it through checks for
 * body, Host, route, token and origin, and calls the handler that the route table names. A handler
 * returns an Answer and leaves the sending to respond(), the one place that hands a response to
 * libmicrohttpd; a refusal is also noted in the record. Requests run on several threads at once,
 * so what they share here is constant after start-up, apart from the atomic count of viewers and
 * the hub and record held by reference.
 */
#include "webroutes.h"

#include "connectionguard.h"
#include "devicehub.h"
#include "eventstream.h"
#include "keyframe.h"
#include "language.h"
#include "phrase.h"
#include "pressrecord.h"
#include "recordtext.h"
#include "requestrules.h"
#include "viewerlanguage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <microhttpd.h>

namespace {

// Every answer: only the page's own script and styles, no referrer to anywhere, no framing, no
// guessing of types.
const char *const ContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Headers on every answer, a refusal by the connection guard's included.
const struct
{
    const char *name;
    const char *value;
} EveryAnswer[] = {
    {"Content-Security-Policy", ContentSecurityPolicy},
    {"Referrer-Policy", "no-referrer"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
};

QByteArray jsonOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray header(MHD_Connection *connection, const char *name)
{
    const char *value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? QByteArray(value) : QByteArray();
}

// Called by libmicrohttpd once per query argument. MHD_NO ends the walk, so a long query string
// cannot grow the list without end: sizes 0 to 8 still append, which leaves at most nine. An
// argument without "=" comes with a null value and is kept as an empty one.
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
    // cls carries both the name looked for and the list to fill. Header names compare without
    // regard to case, and MHD_YES keeps the walk going past a match so that later lines of the
    // same header are found too.
    auto *found = static_cast<QPair<const char *, QList<QByteArray>> *>(cls);
    if (value && qstricmp(key, found->first) == 0)
        found->second.append(QByteArray(value));
    return MHD_YES;
}

// A request that says a body follows.
bool announcesBody(MHD_Connection *connection)
{
    // "Content-Length: 0" announces no body, so a POST that sends it passes. A chunked body has no
    // length, hence the look at Transfer-Encoding.
    const QByteArray length = header(connection, "Content-Length");
    return (!length.isEmpty() && length.trimmed() != "0") ||
           !header(connection, "Transfer-Encoding").isEmpty();
}

} // namespace

// What the checks and handlers need to know of one request. handle() builds it anew on each of
// libmicrohttpd's calls, so nothing put here in the first call is there in the second.
struct WebRoutes::Request
{
    MHD_Connection *connection;
    QByteArray method;
    QByteArray path;
    QByteArray host;
    QString client;
    // Stays at its default until handle() has checked the token, and for page routes, which need
    // none.
    AccessTokens::Entry entry;
    // The viewer's language, for the words the page shows; the record's stay English.
    const Language *language;

    QString who() const
    {
        // Gives the client alone, or the client followed by the link's name in quotes. Both values
        // go into one arg() call, so a "%1" or "%2" inside a name is not replaced in turn.
        return entry.name.isEmpty() ? client : QStringLiteral("%1 \"%2\"").arg(client, entry.name);
    }
};

// What a handler returns for respond() to send. json(), page() and state() fill it by position, so
// a change in the order of the fields must be made in all three.
struct WebRoutes::Answer
{
    int status = MHD_HTTP_OK;
    QByteArray type;
    QByteArray body;
    MHD_Response *stream = nullptr; // a push channel in place of a body
    bool cacheable = false;
    bool byLanguage = false; // a cache keeps one for each Accept-Language

    static Answer json(int status, const QJsonObject &object)
    {
        return {status, "application/json", jsonOf(object), nullptr, false, false};
    }
    static Answer error(int status, const QString &why)
    {
        return json(status, {{QStringLiteral("error"), why}});
    }
    // A refusal the page shows its viewer: error for scripts, message in the viewer's words.
    static Answer error(int status, const QString &why, const Phrase &message,
                        const Language &language)
    {
        return json(status, {{QStringLiteral("error"), why},
                             {QStringLiteral("message"), message.in(language)}});
    }
};

// The order of the rows does not matter, since no path appears twice. The table has to be defined
// above handle(): the class declares it without a size, which the loop there needs.
const WebRoutes::Route WebRoutes::routes[] = {
    {"GET", "/", Access::Page, &WebRoutes::page},
    {"GET", "/app.js", Access::Page, &WebRoutes::page},
    {"GET", "/style.css", Access::Page, &WebRoutes::page},
    {"GET", "/codes.css", Access::Page, &WebRoutes::page},
    {"GET", "/panel.js", Access::Page, &WebRoutes::page},
    {"GET", "/favicon.ico", Access::Page, &WebRoutes::page},
    {"POST", "/api/session", Access::Viewer, &WebRoutes::session},
    {"GET", "/api/events", Access::Viewer, &WebRoutes::events},
    {"GET", "/api/state", Access::Viewer, &WebRoutes::state},
    {"POST", "/api/press", Access::Operator, &WebRoutes::press},
};

// The hub, the tokens and the record are kept by reference and must outlive this object; the
// settings are copied. The port is still 0 here and comes through setPort() once the listening
// socket has one.
WebRoutes::WebRoutes(DeviceHub &hub, const AccessTokens &tokens, PressRecord &record,
                     const Settings &settings)
    : mHub(hub), mTokens(tokens), mRecord(record), mSettings(settings)
{
}

// Written by hand: the connection guard sends it itself, and the connection never reaches
// libmicrohttpd, which would give it a thread.
QByteArray WebRoutes::busyAnswer(int retryAfterS)
{
    const QByteArray body =
        jsonOf({{QStringLiteral("error"),
                 QStringLiteral("too many connections; try again in %1 s").arg(retryAfterS)}});
    // Status line and headers must each end in CRLF, with an empty line before the body.
    // Strict-Transport-Security, which respond() adds under TLS, is left out: the server uses this
    // answer over plain HTTP only.
    QByteArray answer = "HTTP/1.1 503 Service Unavailable\r\n"
                        "Content-Type: application/json\r\n";
    for (const auto &every : EveryAnswer)
        answer += QByteArray(every.name) + ": " + every.value + "\r\n";
    // The length is the body's size in bytes, taken after the seconds were put into its text, so
    // it stays right for 5 as for 10.
    return answer + "Cache-Control: no-store\r\nRetry-After: " + QByteArray::number(retryAfterS) +
           "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

QString WebRoutes::clientOf(MHD_Connection *connection) const
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    // Without connection info the lookup gets a null address instead of reading through a null
    // pointer.
    const QHostAddress peer = ConnectionGuard::peerAddress(info ? info->client_addr : nullptr);
    // Behind a reverse proxy of ours, the client is the last address, the one the proxy added;
    // the ones before it are the client's to say.
    if (mSettings.trustedProxies.contains(peer)) {
        // X-Forwarded-For is read only when the direct peer is a listed proxy; from anyone else
        // the header is ignored, since a client can write whatever it likes there.
        QPair<const char *, QList<QByteArray>> forwarded{"X-Forwarded-For", {}};
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &forwarded);
        const QHostAddress client = RequestRules::forwardedClient(forwarded.second);
        // When the header is missing or yields no address, the proxy's own address stands in for
        // the client.
        if (!client.isNull())
            return client.toString();
    }
    return peer.toString();
}

// Writes to the record only, through its limit; the caller still has to send the answer. It uses
// the client's address and not the token's entry, so it can be called before the token is checked.
void WebRoutes::refuse(const Request &request, int status, const QString &why)
{
    mRecord.limited(PressRecord::Kind::Refusal,
                    RecordText::refusal(request.client, request.method, request.path, why, status));
}

bool WebRoutes::handle(MHD_Connection *connection, const char *url, const char *method,
                       size_t *uploadSize, void **state)
{
    Request request{connection,
                    QByteArray(method),
                    QByteArray(url),
                    header(connection, "Host"),
                    clientOf(connection),
                    AccessTokens::Entry(),
                    &ViewerLanguage::of(header(connection, "Accept-Language"))};
    // The first call has the headers only; the answer comes with the second. No route takes a
    // body, and one is refused here, unread: libmicrohttpd takes an answer before the body
    // starts or after it has all come, and refuses one queued in between.
    if (!*state) {
        *state = this;
        // Returning true with nothing queued makes libmicrohttpd call again. *state is set by
        // then, so that call goes on to the checks below.
        if (!announcesBody(connection))
            return true;
        refuse(request, MHD_HTTP_CONTENT_TOO_LARGE, QStringLiteral("a body"));
        return respond(connection, Answer::error(MHD_HTTP_CONTENT_TOO_LARGE,
                                                 QStringLiteral("no request takes a body")));
    }
    // Catches body bytes that the headers did not announce. Setting the size to 0 tells
    // libmicrohttpd that they have been consumed.
    if (*uploadSize != 0) {
        *uploadSize = 0;
        refuse(request, MHD_HTTP_CONTENT_TOO_LARGE, QStringLiteral("a body"));
        return respond(connection, Answer::error(MHD_HTTP_CONTENT_TOO_LARGE,
                                                 QStringLiteral("no request takes a body")));
    }
    // Comes before the route lookup, so even the page and the "not found" answers go only to
    // requests that name an accepted host. It compares with mPort, which is why setPort() must run
    // before the first request.
    if (!RequestRules::hostAllowed(request.host, mSettings.allowedHosts, mPort, mSettings.tls,
                                   mSettings.publicUrl)) {
        // The Host text is the client's own, so it is cleaned and limited to 80 before it enters
        // the record; the answer does not repeat it.
        refuse(request, MHD_HTTP_FORBIDDEN,
               QStringLiteral("Host \"%1\" is not this server")
                   .arg(RecordText::clean(QString::fromUtf8(request.host), 80)));
        return respond(connection,
                       Answer::error(MHD_HTTP_FORBIDDEN, QStringLiteral("unknown Host")));
    }
    // Path and method are matched apart to tell two failures from each other: GET /api/press finds
    // the path but no route and gets 405, while GET /nothing gets 404. HEAD is in no row, so HEAD
    // / gets 405 as well.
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
        // The entry found here is what session() reports and what who() names in the record, so
        // both depend on this check having run first.
        request.entry =
            mTokens.check(RequestRules::bearerToken(header(connection, "Authorization")));
        if (request.entry.role == AccessTokens::Role::None) {
            refuse(request, MHD_HTTP_UNAUTHORIZED, QStringLiteral("no valid token"));
            return respond(connection, Answer::error(MHD_HTTP_UNAUTHORIZED,
                                                     QStringLiteral("this link is not valid")));
        }
    }
    // The role is checked before the origin, so a view-only link is told that it cannot press
    // wherever the request came from. Both refusals carry a message in the viewer's language for
    // the page to show.
    if (route->access == Access::Operator) {
        if (request.entry.role != AccessTokens::Role::Operator) {
            refuse(request, MHD_HTTP_FORBIDDEN, QStringLiteral("a view-only link"));
            return respond(
                connection,
                Answer::error(MHD_HTTP_FORBIDDEN, QStringLiteral("a view-only link cannot press"),
                              Phrase("Page", QT_TRANSLATE_NOOP("Page", "a view-only link cannot "
                                                                       "press keys")),
                              *request.language));
        }
        if (!RequestRules::sameOrigin(header(connection, "Origin"),
                                      header(connection, "Sec-Fetch-Site"), request.host,
                                      mSettings.tls, mSettings.publicUrl)) {
            refuse(request, MHD_HTTP_FORBIDDEN, QStringLiteral("another origin"));
            return respond(connection,
                           Answer::error(MHD_HTTP_FORBIDDEN, QStringLiteral("another origin"),
                                         Phrase("Page", QT_TRANSLATE_NOOP(
                                                            "Page", "the press came from another "
                                                                    "site")),
                                         *request.language));
        }
    }
    return respond(connection, (this->*route->handler)(request));
}

// Sends an Answer and takes over its stream, if it has one. False means that nothing was queued,
// and libmicrohttpd then closes the connection.
bool WebRoutes::respond(MHD_Connection *connection, const Answer &answer)
{
    MHD_Response *response = answer.stream;
    // The body must be copied: the Answer is often a temporary that is gone when handle() returns,
    // while libmicrohttpd sends the bytes later.
    if (!response)
        response = MHD_create_response_from_buffer(size_t(answer.body.size()),
                                                   const_cast<char *>(answer.body.constData()),
                                                   MHD_RESPMEM_MUST_COPY);
    if (!response)
        return false;
    if (!answer.type.isEmpty())
        MHD_add_response_header(response, "Content-Type", answer.type.constData());
    for (const auto &every : EveryAnswer)
        MHD_add_response_header(response, every.name, every.value);
    // no-cache lets a browser store the page's files but makes it ask again before using them;
    // no-store keeps states, sessions and errors out of caches altogether.
    MHD_add_response_header(response, "Cache-Control", answer.cacheable ? "no-cache" : "no-store");
    if (answer.byLanguage)
        MHD_add_response_header(response, "Vary", "Accept-Language");
    // 31536000 seconds are 365 days. Browsers heed this header only over HTTPS.
    if (mSettings.tls)
        MHD_add_response_header(response, "Strict-Transport-Security", "max-age=31536000");
    const MHD_Result queued = MHD_queue_response(connection, unsigned(answer.status), response);
    // Gives up this method's own reference, whether queueing worked or not. A queued response
    // lives on through the reference that libmicrohttpd took; without this call every answer would
    // leak.
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

WebRoutes::Answer WebRoutes::page(Request &request)
{
    // Being in the route table is not enough: a path that mFiles does not hold ends in 404 here.
    const PageFiles::File *file = mFiles.find(request.path, *request.language);
    if (!file)
        return Answer::error(MHD_HTTP_NOT_FOUND, QStringLiteral("not found"));
    return {MHD_HTTP_OK, file->type, file->bytes, nullptr, true, file->byLanguage};
}

WebRoutes::Answer WebRoutes::session(Request &request)
{
    QJsonArray names;
    // The names keep the order of the hub's devices, the same list that press() indexes with its
    // device number.
    for (const DeviceHub::Device &device : mHub.devices())
        names.append(device.name);
    // handle() has already turned away requests without a valid role, so whatever is not an
    // operator here is a view-only link.
    const bool operatorLink = request.entry.role == AccessTokens::Role::Operator;
    return Answer::json(MHD_HTTP_OK,
                        {{QStringLiteral("role"),
                          operatorLink ? QStringLiteral("operator") : QStringLiteral("view-only")},
                         {QStringLiteral("name"), request.entry.name},
                         {QStringLiteral("devices"), names}});
}

WebRoutes::Answer WebRoutes::state(Request &request)
{
    // snapshot() wants somewhere to put the version, but a single answer has no use for it. The
    // text depends on the language, hence the last true, which adds the Vary header.
    quint64 version = 0;
    return {
        MHD_HTTP_OK, "application/json", mHub.snapshot(&version, *request.language), nullptr, false,
        true};
}

WebRoutes::Answer WebRoutes::events(Request &request)
{
    // Counting first and comparing afterwards is one atomic step, so two threads cannot both take
    // the last place. With 64 allowed and 64 held, the next request makes it 65, is refused and
    // puts the count back to 64.
    if (++mViewers > mSettings.maxViewers) {
        --mViewers;
        refuse(request, MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("all viewers' places taken"));
        return Answer::error(MHD_HTTP_SERVICE_UNAVAILABLE,
                             QStringLiteral("too many viewers; try again later"));
    }
    Answer answer;
    answer.type = "text/event-stream";
    answer.stream = EventStream::open(mHub, mViewers, mSettings.heartbeatMs, *request.language);
    if (!answer.stream)
        return Answer::error(MHD_HTTP_INTERNAL_SERVER_ERROR, QStringLiteral("no stream"));
    return answer;
}

WebRoutes::Answer WebRoutes::press(Request &request)
{
    RequestRules::Arguments arguments;
    // The arguments come from the query string, as no request may have a body.
    MHD_get_connection_values(request.connection, MHD_GET_ARGUMENT_KIND, &collectArgument,
                              &arguments);
    int device = 0;
    int command = 0;
    // The number of devices goes in as the bound for device, on which the devices().at(device)
    // below relies.
    if (!RequestRules::parsePress(arguments, mHub.devices().size(), &device, &command)) {
        refuse(request, MHD_HTTP_BAD_REQUEST, QStringLiteral("not a press"));
        return Answer::error(MHD_HTTP_BAD_REQUEST,
                             QStringLiteral("a press is device=N&key=dw, up or ud"));
    }
    DeviceHub::Dropped dropped;
    if (mHub.press(device, command, request.who(), &dropped) == DeviceHub::Press::Dropped) {
        // The reason is put into words twice: in English for the record, and in the viewer's
        // language for the 409 answer.
        mRecord.limited(PressRecord::Kind::Drop,
                        QStringLiteral("dropped %1 device \"%2\" key \"%3\": %4")
                            .arg(request.who(), mHub.devices().at(device).name, keyLabel(command),
                                 dropped.in(Language::english())));
        return Answer::json(MHD_HTTP_CONFLICT,
                            {{QStringLiteral("dropped"), dropped.in(*request.language)}});
    }
    // 202 says that the press was taken on, not that it is finished; each result of the hub other
    // than Dropped ends here.
    return Answer::json(MHD_HTTP_ACCEPTED, {{QStringLiteral("started"), true}});
}
