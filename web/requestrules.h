#ifndef TARN57K_REQUESTRULES_H
#define TARN57K_REQUESTRULES_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>

// What the web panel reads of a request beyond what the HTTP library parses: the Host it was sent
// to, its Origin, its token and the press it asks for. Plain functions of their input, so that a
// fuzzer can throw anything at them.
namespace RequestRules {

// The names the server answers to: the --allow-host names, then the listening address (unless
// it is 0.0.0.0 or ::); on loopback also 127.0.0.1, [::1] and localhost. The first names the
// printed links.
QStringList allowedHosts(const QByteArray &listenAddress, const QStringList &extraHosts);

// A Host header names one of the allowed hosts and the server's port, which may be left out only
// when it is the scheme's own (80, or 443 with TLS), as browsers do. A DNS-rebinding page's
// requests carry its own name and are refused.
bool hostAllowed(const QByteArray &host, const QStringList &allowed, quint16 port, bool tls);

// A request that changes something must come from the page itself: its Origin header, when the
// browser sends one, is this server's scheme and Host; Sec-Fetch-Site, when sent, says
// same-origin. A request with neither (a script that is not a browser) holds the token anyway.
bool sameOrigin(const QByteArray &origin, const QByteArray &fetchSite, const QByteArray &host,
                bool tls);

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
