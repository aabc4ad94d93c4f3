/*
 * Judges the parts of an HTTP request that decide whether and how it is served. parsePublicUrl()
 * and allowedHosts() turn settings into the forms that hostAllowed() and sameOrigin() compare with
 * the headers; these two share namesPublicHost() to tell a request sent to the proxy's public
 * address from one sent to the server's own. forwardedClient(), bearerToken() and parsePress()
 * each read one input independently. Nothing is remembered between calls, and a header or argument
 * that cannot be read gives a null, empty or false result.
 */
#include "requestrules.h"

#include "keyframe.h"

#include <cctype>
#include <optional>

namespace RequestRules {

PublicUrl parsePublicUrl(const QString &text, QString *error)
{
    // Writes through error unchecked, so callers must pass a real string. The default PublicUrl
    // has an empty text, which is what isNull() tests.
    const auto refuse = [error, &text](const QString &why) {
        *error = QStringLiteral("--public-url takes %1, not \"%2\"").arg(why, text);
        return PublicUrl();
    };
    const QString absolute = QStringLiteral("an absolute http:// or https:// URL such as "
                                            "https://panel.example/boiler/");
    // Strict mode makes a malformed URL invalid where the tolerant default would repair it.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return refuse(absolute);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return refuse(absolute);
    if (!url.userInfo().isEmpty() || text.contains(QLatin1Char('@')))
        return refuse(QStringLiteral("a URL without a user name or password"));
    if (url.hasQuery() || url.hasFragment())
        return refuse(QStringLiteral("a URL without a query (?) or fragment (#): the links put "
                                     "their token in the fragment"));
    if (!url.path().endsWith(QLatin1Char('/')))
        return refuse(QStringLiteral("a URL whose path ends in '/', since the page asks for "
                                     "its files relative to it"));
    if (url.port() == 0)
        return refuse(QStringLiteral("a URL with a port from 1 to 65535"));
    PublicUrl publicUrl;
    publicUrl.tls = scheme == QLatin1String("https");
    // A port that is the scheme's own is dropped from the URL, so ":443" after an https host
    // vanishes from text. port(own) then gives 443 back for the port field, whether it was written
    // or not.
    const int own = publicUrl.tls ? 443 : 80;
    if (url.port() == own)
        url.setPort(-1);
    publicUrl.port = quint16(url.port(own));
    publicUrl.text = url.toString(QUrl::FullyEncoded);
    // host() returns an IPv6 address without brackets. They are put back because splitHost()
    // leaves them on the name it takes from a Host header, and the two are compared byte for byte.
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1().toLower();
    if (host.contains(':'))
        host = '[' + host + ']';
    publicUrl.host = host;
    publicUrl.origin = scheme.toLatin1() + "://" + host;
    // Browsers leave the scheme's own port out of Origin, so it is left out here: https on 8443
    // ends in ":8443", on 443 in the bare host.
    if (publicUrl.port != own)
        publicUrl.origin += ':' + QByteArray::number(publicUrl.port);
    return publicUrl;
}

QStringList allowedHosts(const QByteArray &listenAddress, const QStringList &extraHosts)
{
    const QHostAddress address(QString::fromLatin1(listenAddress));
    QStringList hosts;
    // The first spelling of a name stays and later ones differing only in case are dropped, which
    // keeps the order that decides the first name.
    const auto add = [&hosts](const QString &name) {
        if (!hosts.contains(name, Qt::CaseInsensitive))
            hosts << name;
    };
    for (const QString &name : extraHosts)
        add(name);
    // Bracketed as in a Host header, since hostAllowed() compares whole names.
    const QString written = address.protocol() == QAbstractSocket::IPv6Protocol
                                ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                                : address.toString();
    // An unspecified address (0.0.0.0, ::) is not a name anybody reaches the server by.
    if (!address.isNull() && address != QHostAddress::AnyIPv4 && address != QHostAddress::AnyIPv6)
        add(written);
    // On loopback, the names of this machine too: a browser here, or a proxy here, uses them.
    if (address.isLoopback()) {
        add(QStringLiteral("127.0.0.1"));
        add(QStringLiteral("[::1]"));
        add(QStringLiteral("localhost"));
    }
    return hosts;
}

namespace {

// Four decimal parts of 0 to 255, none with a leading zero: the one form everybody reads alike.
// inet_aton, and QHostAddress with it, also takes "10.1" (10.0.0.1), octal "010" and hex "0x0a".
bool isDottedQuad(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 4)
        return false;
    for (const QByteArray &part : parts) {
        // Three digits at most also keeps toInt() below from overflowing. A lone "0" passes, "010"
        // does not.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith('0')))
            return false;
        for (const char c : part) {
            if (c < '0' || c > '9')
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

QHostAddress forwardedClient(const QList<QByteArray> &forwardedFor)
{
    if (forwardedFor.isEmpty())
        return QHostAddress();
    // Each proxy appends the peer it saw, so what stands before the last entry may be the client's
    // own invention. For "a, b" in the last line only b is read.
    const QByteArray text = forwardedFor.constLast().split(',').constLast().trimmed();
    if (isDottedQuad(text))
        return QHostAddress(QString::fromLatin1(text));
    // IPv6: hex groups and colons, and a dotted quad at the end of one that embeds IPv4; no
    // brackets, no port, no scope id (which may hold anything).
    if (!text.contains(':'))
        return QHostAddress();
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
            return QHostAddress();
    }
    const int lastColon = text.lastIndexOf(':');
    // With a dot anywhere, what follows the last colon must be a strict dotted quad; a dot further
    // left leaves a tail that is none, and is refused as well.
    if (text.contains('.') && !isDottedQuad(text.mid(lastColon + 1)))
        return QHostAddress();
    const QHostAddress address(QString::fromLatin1(text));
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return QHostAddress();
    bool mapped = false;
    const QHostAddress v4(address.toIPv4Address(&mapped));
    return mapped ? v4 : address;
}

namespace {

// The name and port of a Host header; false when its port is there but not a port.
bool splitHost(const QByteArray &host, QByteArray *name, std::optional<quint16> *port)
{
    *name = host;
    port->reset();
    // A colon starts a port only when it comes after the closing bracket. "[::1]:8080" has them at
    // 4 and 5, giving "[::1]" and 8080; in "[::1]" the last colon is at 2, so there is no port.
    // Without either, both are -1 and the name stays whole.
    const int bracket = name->lastIndexOf(']');
    const int colon = name->lastIndexOf(':');
    if (colon > bracket) {
        bool ok = false;
        const uint given = name->mid(colon + 1).toUInt(&ok);
        if (!ok || given > 65535)
            return false;
        *port = quint16(given);
        name->truncate(colon);
    }
    return !name->isEmpty();
}

bool namesPublicHost(const QByteArray &host, const PublicUrl &publicUrl)
{
    QByteArray name;
    std::optional<quint16> port;
    if (publicUrl.isNull() || !splitHost(host, &name, &port))
        return false;
    // A missing port means the public scheme's own, not this server's: behind an https proxy a
    // bare host counts as 443 even when the server itself speaks plain HTTP.
    return name.toLower() == publicUrl.host &&
           port.value_or(publicUrl.tls ? 443 : 80) == publicUrl.port;
}

} // namespace

bool hostAllowed(const QByteArray &host, const QStringList &allowed, quint16 port, bool tls,
                 const PublicUrl &publicUrl)
{
    // Comes before the check against port, which is the server's own and may differ from the
    // public one.
    if (namesPublicHost(host, publicUrl))
        return true;
    QByteArray name;
    std::optional<quint16> given;
    if (!splitHost(host, &name, &given))
        return false;
    // Browsers leave the port out only when it is the scheme's own.
    if (given.value_or(tls ? 443 : 80) != port)
        return false;
    // With the size: QString::fromLatin1(QByteArray) stops at a NUL, and "localhost\0..." would
    // pass as localhost.
    const QString text = QString::fromLatin1(name.constData(), name.size());
    for (const QString &candidate : allowed) {
        if (text.compare(candidate, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool sameOrigin(const QByteArray &origin, const QByteArray &fetchSite, const QByteArray &host,
                bool tls, const PublicUrl &publicUrl)
{
    // Any other value that is sent, "same-site" and "none" included, refuses the request even if
    // its Origin would match.
    if (!fetchSite.isEmpty() && fetchSite != "same-origin")
        return false;
    if (origin.isEmpty())
        return true;
    const QByteArray given = origin.toLower();
    if (!publicUrl.isNull() && given == publicUrl.origin)
        return true;
    if (namesPublicHost(host, publicUrl))
        return false;
    const QByteArray expected = (tls ? "https://" : "http://") + host.toLower();
    return given == expected;
}

QByteArray bearerToken(const QByteArray &authorization)
{
    static const QByteArray scheme = "bearer ";
    // The scheme matches in any case, but the token is cut from the header as sent, keeping its
    // own case. The size test leaves a header with nothing after the space empty.
    if (authorization.size() <= scheme.size() ||
        authorization.left(scheme.size()).toLower() != scheme)
        return QByteArray();
    return authorization.mid(scheme.size()).trimmed();
}

bool parsePress(const Arguments &arguments, int deviceCount, int *device, int *command)
{
    QByteArray number;
    QByteArray key;
    int seen = 0;
    for (const auto &argument : arguments) {
        // Null means not seen yet, so an empty value is stored as a non-null "". Otherwise
        // "device=&device=1" would pass its second device as the first; here a repeat falls
        // through to the refusal.
        if (argument.first == "device" && number.isNull())
            number = argument.second.isNull() ? QByteArray("") : argument.second;
        else if (argument.first == "key" && key.isNull())
            key = argument.second.isNull() ? QByteArray("") : argument.second;
        else
            return false;
        ++seen;
    }
    // Each name gets through once at most, so two seen means one of each. Four digits keep the
    // number within 9999.
    if (seen != 2 || number.isEmpty() || number.size() > 4)
        return false;
    // toInt() would also take a sign or spaces. With digits alone the index cannot be negative,
    // and only its upper bound is left to check.
    for (const char c : number) {
        if (c < '0' || c > '9')
            return false;
    }
    const int index = number.toInt();
    KeyCommand pressed = Dw;
    // Given the size, so that bytes after a NUL still count as part of the key. The outputs are
    // set only once both checks pass; on false they keep what the caller had in them.
    if (index >= deviceCount ||
        !keyFromName(QString::fromUtf8(key.constData(), key.size()), &pressed))
        return false;
    *device = index;
    *command = pressed;
    return true;
}

} // namespace RequestRules
