#ifndef TARN57K_WEBROUTES_H
#define TARN57K_WEBROUTES_H

#include "accesstokens.h"
#include "pagefiles.h"
#include "requestrules.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>

class DeviceHub;
class PressRecord;
struct MHD_Connection;
struct MHD_Response;

// The web panel's routes: a table of method and path, each with who may ask (anyone for the
// page, a valid token for the state and the push channel, an operator's token from the page's
// own origin for a press) and a short handler that reads or changes the devices' hub and
// answers. Every request is checked for its Host first and refused with a body; every answer
// carries the same headers. Called on the connections' own threads.
class WebRoutes
{
public:
    struct Settings
    {
        QStringList allowedHosts;           // the names the Host header may give
        int maxViewers = 64;                // push channels held at once
        QList<QHostAddress> trustedProxies; // whose X-Forwarded-For names the client
        RequestRules::PublicUrl publicUrl;  // its host and origin accepted as the server's own
        bool tls = false;
        int heartbeatMs = 10 * 1000; // a push channel's heartbeat
    };

    WebRoutes(DeviceHub &hub, const AccessTokens &tokens, PressRecord &record,
              const Settings &settings);
    WebRoutes(const WebRoutes &) = delete;
    WebRoutes &operator=(const WebRoutes &) = delete;

    // The port the Host header must name, once the server listens; set before the first request.
    void setPort(quint16 port) { mPort = port; }

    // libmicrohttpd's request callback: called once with the headers (state still null), then
    // again for the answer. False closes the connection.
    bool handle(MHD_Connection *connection, const char *url, const char *method, size_t *uploadSize,
                void **state);

    // The whole answer, head and body, to a connection turned away before it reached
    // libmicrohttpd: 503, come back after retryAfterS, with the headers of every answer.
    static QByteArray busyAnswer(int retryAfterS);

private:
    struct Request;
    struct Answer;
    enum class Access { Page, Viewer, Operator };
    struct Route
    {
        const char *method;
        const char *path;
        Access access;
        Answer (WebRoutes::*handler)(Request &);
    };
    static const Route routes[];

    Answer page(Request &request);
    Answer session(Request &request);
    Answer events(Request &request);
    Answer state(Request &request);
    Answer press(Request &request);

    bool respond(MHD_Connection *connection, const Answer &answer);
    QString clientOf(MHD_Connection *connection) const;
    void refuse(const Request &request, int status, const QString &why);

    DeviceHub &mHub;
    const AccessTokens &mTokens;
    PressRecord &mRecord;
    const Settings mSettings;
    quint16 mPort = 0;
    std::atomic<int> mViewers{0};
    const PageFiles mFiles;
};

#endif
