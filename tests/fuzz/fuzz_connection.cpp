// Whatever the user types as the connection string: reading it in either way must neither crash
// nor pick a transport the string does not ask for; the tools' reading refuses in one line or
// takes the string as the window would, with every value in its range. Nothing is opened.
#include "connectionsettings.h"
#include "hostport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameValues(const ConnectionSettings &a, const ConnectionSettings &b)
{
    return a.dev() == b.dev() && a.isSerial() == b.isSerial() &&
           a.hostPort().host() == b.hostPort().host() &&
           a.hostPort().port() == b.hostPort().port() && a.baud() == b.baud() &&
           a.adr() == b.adr() && a.gapMs() == b.gapMs() && a.timeoutMs() == b.timeoutMs() &&
           a.name() == b.name();
}

bool inRange(int value, int min, int max)
{
    return value >= min && value <= max;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString text = QString::fromUtf8(bytes);

    // The window's reading: refuses nothing, and each key's value is the text between "key=" and
    // the next "=" or ";" of its last item; baud and adr are that value as a number, or 0.
    const ConnectionSettings lenient =
        ConnectionSettings::parse(text, ConnectionSettings::Reading::Lenient);
    require(lenient.isValid() && lenient.errorString().isEmpty());
    QString dev;
    bool devSeen = false;
    int baud = ConnectionSettings::DefaultBaud;
    int adr = 0;
    for (const QString &item : text.split(QLatin1Char(';'))) {
        const QStringList pair = item.split(QLatin1Char('='));
        if (pair.size() < 2)
            continue;
        if (pair.at(0) == QLatin1String("dev")) {
            dev = pair.at(1);
            devSeen = true;
        } else if (pair.at(0) == QLatin1String("baud")) {
            baud = pair.at(1).toInt();
        } else if (pair.at(0) == QLatin1String("adr")) {
            adr = pair.at(1).toInt();
        }
    }
    if (devSeen)
        require(lenient.dev() == dev);
    require(!lenient.dev().contains(QLatin1Char(';')) && !lenient.dev().contains(QLatin1Char('=')));
    require(lenient.baud() == baud && lenient.adr() == adr);
    // A gap or time-out out of range is passed over, never taken.
    require(lenient.gapMs() == 0 ||
            inRange(lenient.gapMs(), ConnectionSettings::MinGapMs, ConnectionSettings::MaxGapMs));
    require(inRange(lenient.timeoutMs(), ConnectionSettings::MinTimeoutMs,
                    ConnectionSettings::MaxTimeoutMs));

    require(lenient.isSerial() == !lenient.dev().contains(QLatin1Char(':')));
    if (!lenient.isSerial()) {
        // Without brackets the host ends at the first colon; with them it is what they enclose.
        const QString &d = lenient.dev();
        const bool bracketed = d.startsWith(QLatin1Char('[')) && d.indexOf(QLatin1String("]:")) > 0;
        const QString host = lenient.hostPort().host();
        require(bracketed || !host.contains(QLatin1Char(':')));
        require(d.contains(host));
    }

    // The tools' reading: a refusal is a reason, naming nothing beyond one line of what was
    // typed; a string it takes reads as the window reads it, every value in its range.
    const ConnectionSettings strict =
        ConnectionSettings::parse(text, ConnectionSettings::Reading::Strict);
    if (!strict.isValid()) {
        require(!strict.errorString().isEmpty());
        if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
            require(!strict.errorString().contains(QLatin1Char('\n')));
        return 0;
    }
    require(strict.errorString().isEmpty());
    require(sameValues(strict, lenient));
    require(!strict.dev().isEmpty());
    require(strict.baud() > 0);
    require(inRange(strict.adr(), 0, 255));
    if (!strict.isSerial()) {
        const HostPort hostPort = strict.hostPort();
        require(hostPort.isValid() && !hostPort.host().isEmpty() && hostPort.port() > 0);
        // host:port printed back reads as the same host and port.
        const HostPort again = HostPort::parse(hostPort.toString());
        require(again.isValid() && again.host() == hostPort.host() &&
                again.port() == hostPort.port());
    }
    return 0;
}
