#include "linktransport.h"
#include "connectionsettings.h"
#include "serialline.h"
#include "tcpline.h"

std::unique_ptr<LinkTransport> LinkTransport::create(const ConnectionSettings &settings,
                                                     const HostResolver &resolver,
                                                     const SettingApplier &applier)
{
    if (settings.isSerial())
        return std::make_unique<SerialLine>(settings.dev(), settings.baud(), applier);
    return std::make_unique<TcpLine>(settings.hostPort(), resolver);
}

QString LinkTransport::peerName(const ConnectionSettings &settings)
{
    return settings.isSerial() ? settings.dev() : settings.hostPort().toString();
}
