/*
 * Turns the text of a TCP address into a host and port and back, and tells which hosts a server
 * may bind to. Parsing splits the text at the bracket or colon, then checks the host and last the
 * port; the first failure puts its reason in mError, which is what makes a result invalid.
 * Brackets are stripped on the way in and put back by format(), so the stored host never carries
 * those that parse() took off.
 */
#include "hostport.h"

#include "wholenumber.h"

#include <QCoreApplication>

#include <QHostAddress>
#include <QStringList>

namespace {

// A bracketed host, "[::1]:10001": the index of its "]:", or -1.
int bracketEnd(const QString &text)
{
    // In "[::1]:10001" this is 4, so the host is the 3 characters from index 1 and the port text
    // starts at index 6.
    const int end = text.indexOf(QLatin1String("]:"));
    return text.startsWith(QLatin1Char('[')) && end > 0 ? end : -1;
}

} // namespace

HostPort::HostPort(const QString &host, quint16 port) : mHost(host), mPort(port)
{
    // Only an empty host is refused here; port 0 is accepted, unlike in a Strict parse.
    if (mHost.isEmpty())
        mError = Phrase("Connection", QT_TRANSLATE_NOOP("Connection", "no host name"));
}

QString HostPort::format(const QString &host, quint16 port)
{
    // A colon in the host is taken as the mark of an IPv6 address, so the host must come without
    // brackets or it would get a second pair.
    const bool v6 = host.contains(QLatin1Char(':'));
    return (v6 ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') +
           QString::number(port);
}

HostPort HostPort::parse(const QString &text, Reading reading)
{
    HostPort result;
    const int bracket = bracketEnd(text);
    if (reading == Reading::Lenient) {
        // Empty parts are kept so that even an empty text yields one part, which at(0) below
        // relies on.
        const QStringList parts = (bracket > 0 ? text.mid(bracket + 2) : text)
                                      .split(QLatin1Char(':'), Qt::KeepEmptyParts);
        result.mHost = bracket > 0 ? text.mid(1, bracket - 1) : parts.at(0);
        // A missing part reads as an empty string and so as 0, and the cast keeps the low 16 bits:
        // 70000 becomes 4464.
        result.mPort = quint16(parts.value(bracket > 0 ? 0 : 1).toInt());
        return result;
    }
    QString portText;
    if (bracket > 0) {
        result.mHost = text.mid(1, bracket - 1);
        portText = text.mid(bracket + 2);
        QHostAddress address;
        // An IPv4 address or a name in brackets is refused too, and so is "[]:80", whose host is
        // empty.
        if (!address.setAddress(result.mHost) ||
            address.protocol() != QAbstractSocket::IPv6Protocol) {
            result.mError =
                Phrase("Connection", QT_TRANSLATE_NOOP("Connection", "[%1] is not an IPv6 address"))
                    .arg(result.mHost);
            return result;
        }
    } else if (text.startsWith(QLatin1Char('['))) {
        result.mError = Phrase(
            "Connection",
            QT_TRANSLATE_NOOP("Connection",
                              "an IPv6 address in brackets needs \"]:\" and a port after it"));
        return result;
    } else {
        const int colon = text.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            result.mError =
                Phrase("Connection", QT_TRANSLATE_NOOP("Connection", "no port: write host:port"));
            return result;
        }
        const int last = text.lastIndexOf(QLatin1Char(':'));
        if (last != colon) {
            // "::1:10001" cannot say where the address ends and the port begins.
            QHostAddress address;
            // The suggestion is made only when the part before the last colon is an address:
            // "::1:10001" is answered with [::1]:10001, "a:b:1" with the plain message.
            result.mError =
                address.setAddress(text.left(last))
                    ? Phrase("Connection",
                             QT_TRANSLATE_NOOP("Connection",
                                               "an IPv6 address goes in brackets: [%1]:%2"))
                          .arg(text.left(last))
                          .arg(text.mid(last + 1))
                    : Phrase(
                          "Connection",
                          QT_TRANSLATE_NOOP("Connection", "more than one \":\": write host:port"));
            return result;
        }
        result.mHost = text.left(colon);
        portText = text.mid(colon + 1);
    }
    // Reached with an empty host for text such as ":80".
    if (result.mHost.isEmpty()) {
        result.mError =
            Phrase("Connection", QT_TRANSLATE_NOOP("Connection", "no host name before the port"));
        return result;
    }
    const int lowest = reading == Reading::ZeroAllowed ? 0 : 1;
    int number = 0;
    if (portText.isEmpty()) {
        result.mError =
            Phrase("Connection", QT_TRANSLATE_NOOP("Connection", "no port after the host"));
    } else if (!wholeNumberIn(portText, lowest, 65535, &number)) {
        result.mError = Phrase("Connection",
                               QT_TRANSLATE_NOOP("Connection",
                                                 "port %1 is not a whole number from %2 to 65535"))
                            .arg(portText)
                            .arg(lowest);
    } else {
        result.mPort = quint16(number);
    }
    // After a port error the result still holds the host, with port 0, so callers must ask
    // isValid() first.
    return result;
}

QHostAddress HostPort::listenAddress() const
{
    // The comparison is case-sensitive, and the name is answered without any look-up.
    if (mHost == QLatin1String("localhost"))
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (!address.setAddress(mHost))
        return QHostAddress();
    // The system also reads "0x7f.1" or "127.1" as 127.0.0.1: a server binds only where the
    // address is written out, four numbers in decimal.
    if (address.protocol() == QAbstractSocket::IPv4Protocol && address.toString() != mHost)
        return QHostAddress();
    // An IPv6 address is accepted in any spelling that setAddress() reads, as the check above
    // compares only IPv4 text.
    return address;
}
