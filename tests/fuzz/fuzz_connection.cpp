// Whatever the user types as the connection string: parsing it and choosing the transport must
// neither crash nor pick a transport the string does not ask for. Nothing is opened.
#include "devicelink.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size)); // NUL-terminated copy
    DeviceLink link;
    if (!link.parseConnection(text.constData()))
        std::abort();

    // Each key's value is the text between "key=" and the next "=" or ";" of its last item.
    const QString decoded = QString::fromUtf8(text.constData());
    QString dev;
    bool devSeen = false;
    for (const QString &item : decoded.split(QLatin1Char(';'))) {
        const QStringList pair = item.split(QLatin1Char('='));
        if (pair.size() >= 2 && pair.at(0) == QLatin1String("dev")) {
            dev = pair.at(1);
            devSeen = true;
        }
    }
    if (devSeen && link.mDev != dev)
        std::abort();
    if (devSeen && (link.mDev.contains(QLatin1Char(';')) || link.mDev.contains(QLatin1Char('='))))
        std::abort();

    const DeviceLink::Transport transport = DeviceLink::transportFor(link.mDev);
    if (transport.serial == link.mDev.contains(QLatin1Char(':')))
        std::abort();
    if (!transport.serial) {
        // Without brackets the host ends at the first colon; with them it is what they enclose.
        const bool bracketed =
            link.mDev.startsWith(QLatin1Char('[')) && link.mDev.indexOf(QLatin1String("]:")) > 0;
        if (!bracketed && transport.host.contains(QLatin1Char(':')))
            std::abort();
        if (!link.mDev.contains(transport.host))
            std::abort();
    }
    return 0;
}
