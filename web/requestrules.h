#ifndef TARN57K_REQUESTRULES_H
#define TARN57K_REQUESTRULES_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QUrl>

// What the web panel reads of a request beyond what the HTTP library parses: the Host it was sent
// to, its Origin, its token and the press it asks for. Plain functions of their input, so that a
// fuzzer can throw anything at them.
namespace RequestRules {

// The address users reach the server by through a reverse proxy (--public-url), such as
// https://panel.plant.example/boiler/: the links are made under it, its origin is the page's own
// and its host is accepted in Host, so that a proxy may pass Host and Origin through unchanged.
struct PublicUrl
{
    QString text;      // as links begin, ASCII only (a host's Unicode as punycode)
    QByteArray host;   // lower case, an IPv6 address in brackets
    quint16 port = 0;  // the scheme's own when the URL names none
    bool tls = false;  // https
    QByteArray origin; // scheme://host, and :port when it is not the scheme's own
    bool isNull() const { return text.isEmpty(); }
};

// The public URL of text; a null one, with the reason in error, for anything but an absolute
// http or https URL with a host and a path ending in '/' (the page's files and api/ are
// addressed relative to it), without user, query or fragment.
PublicUrl parsePublicUrl(const QString &text, QString *error);

// The names the server answers to: the --allow-host names, then the listening address (unless
// it is 0.0.0.0 or ::); on loopback also 127.0.0.1, [::1] and localhost. The first names the
// printed links.
QStringList allowedHosts(const QByteArray &listenAddress, const QStringList &extraHosts);

// A Host header names one of the allowed hosts and the server's port, which may be left out only
// when it is the scheme's own (80, or 443 with TLS), as browsers do; or the public URL's host and
// port, as a proxy passes them through. A DNS-rebinding page's requests carry its own name and
// are refused.
bool hostAllowed(const QByteArray &host, const QStringList &allowed, quint16 port, bool tls,
                 const PublicUrl &publicUrl = PublicUrl());

// A request that changes something must come from the page itself: its Origin header, when the
// browser sends one, is the public URL's origin, or this server's scheme and Host when Host is not
// the public one (a proxy's Host names the public host, whose scheme may not be ours);
// Sec-Fetch-Site, when sent, says same-origin. A request with neither (a script that is not a
// browser) holds the token anyway.
bool sameOrigin(const QByteArray &origin, const QByteArray &fetchSite, const QByteArray &host,
                bool tls, const PublicUrl &publicUrl = PublicUrl());

// The token of "Authorization: Bearer TOKEN"; empty when the header is not of that form.
QByteArray bearerToken(const QByteArray &authorization);

// The client a trusted proxy names: the last address of its last X-Forwarded-For line, when it
// is written as a dotted quad (four decimal parts of 0 to 255, no leading zeros) or an IPv6
// address without a scope id; an IPv4 address mapped into IPv6 comes back as IPv4, as a peer's
// does. A null address for anything else (a name, "10.1", "010.0.0.1", a port, a zone), and the
// proxy then stands in for the client.
QHostAddress forwardedClient(const QList<QByteArray> &forwardedFor);

// A press: the device's number (0 for the first -c) and the key's word or label, from the query
// arguments "device=N&key=K" as the HTTP library decoded them. False for anything else: another
// argument, a number out of range, a key that is none.
using Arguments = QList<QPair<QByteArray, QByteArray>>;
bool parsePress(const Arguments &arguments, int deviceCount, int *device, int *command);

} // namespace RequestRules

#endif
