#ifndef TARN57K_HOSTPORT_H
#define TARN57K_HOSTPORT_H

#include "phrase.h"

#include <QHostAddress>
#include <QString>

// A TCP host and port, written "host:port", an IPv6 address in brackets: "[::1]:10001". Parsed
// once from text, with the reason when the text is not one; printed back the same way.
class HostPort
{
public:
    // How text is read. Strict takes a host (a name, an IPv4 address, or an IPv6 address in
    // brackets), one ':' and a port of decimal digits alone from 1 to 65535, and refuses
    // anything else with the reason; ZeroAllowed is as strict but takes port 0 too, which a
    // server asks for to be given a free one. Lenient is the window's reading, which takes
    // anything: the host up to the first ':' (or in brackets), the port the low 16 bits of the
    // number after it, 0 where that is not a number.
    enum class Reading { Strict, ZeroAllowed, Lenient };
    // The servers' readings name it for the port: parse(text, HostPort::Port::ZeroAllowed).
    using Port = Reading;

    HostPort() = default;
    HostPort(const QString &host, quint16 port);

    static HostPort parse(const QString &text, Reading reading = Reading::Strict);

    bool isValid() const { return mError.isEmpty(); }
    // Why the text is not a host and port, e.g. "port 99999 is outside 1 to 65535".
    // errorString() is the English, errorPhrase() the words for the program's user.
    QString errorString() const { return mError.english(); }
    Phrase errorPhrase() const { return mError; }

    QString host() const { return mHost; }
    quint16 port() const { return mPort; }
    // The host as an address to listen on: an IPv4 or IPv6 address as written, "localhost" as
    // 127.0.0.1; null for any other name, since a server binds where nobody had to look up.
    QHostAddress listenAddress() const;
    // "host:port", "[::1]:port".
    QString toString() const { return format(mHost, mPort); }
    static QString format(const QString &host, quint16 port);

private:
    QString mHost;
    quint16 mPort = 0;
    Phrase mError;
};

#endif
