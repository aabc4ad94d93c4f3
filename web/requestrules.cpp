#include "requestrules.h"

#include "keyframe.h"

#include <cctype>

namespace RequestRules {

QStringList allowedHosts(const QByteArray &listenAddress, const QStringList &extraHosts)
{
    const QHostAddress address(QString::fromLatin1(listenAddress));
    QStringList hosts;
    const auto add = [&hosts](const QString &name) {
        if (!hosts.contains(name, Qt::CaseInsensitive))
            hosts << name;
    };
    for (const QString &name : extraHosts)
        add(name);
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
    if (text.contains('.') && !isDottedQuad(text.mid(lastColon + 1)))
        return QHostAddress();
    const QHostAddress address(QString::fromLatin1(text));
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return QHostAddress();
    bool mapped = false;
    const QHostAddress v4(address.toIPv4Address(&mapped));
    return mapped ? v4 : address;
}

bool hostAllowed(const QByteArray &host, const QStringList &allowed, quint16 port, bool tls)
{
    QByteArray name = host;
    const int bracket = name.lastIndexOf(']');
    const int colon = name.lastIndexOf(':');
    if (colon > bracket) {
        bool ok = false;
        const uint given = name.mid(colon + 1).toUInt(&ok);
        if (!ok || given != port)
            return false;
        name.truncate(colon);
    } else if (port != (tls ? 443 : 80)) {
        // Browsers leave the port out only when it is the scheme's own.
        return false;
    }
    if (name.isEmpty())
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
                bool tls)
{
    if (!fetchSite.isEmpty() && fetchSite != "same-origin")
        return false;
    if (origin.isEmpty())
        return true;
    const QByteArray expected = (tls ? "https://" : "http://") + host.toLower();
    return origin.toLower() == expected;
}

QByteArray bearerToken(const QByteArray &authorization)
{
    static const QByteArray scheme = "bearer ";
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
        if (argument.first == "device" && number.isNull())
            number = argument.second.isNull() ? QByteArray("") : argument.second;
        else if (argument.first == "key" && key.isNull())
            key = argument.second.isNull() ? QByteArray("") : argument.second;
        else
            return false;
        ++seen;
    }
    if (seen != 2 || number.isEmpty() || number.size() > 4)
        return false;
    for (const char c : number) {
        if (c < '0' || c > '9')
            return false;
    }
    const int index = number.toInt();
    KeyCommand pressed = Dw;
    if (index >= deviceCount ||
        !keyFromName(QString::fromUtf8(key.constData(), key.size()), &pressed))
        return false;
    *device = index;
    *command = pressed;
    return true;
}

} // namespace RequestRules
