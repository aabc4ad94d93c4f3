#include "linkresult.h"

QString bytesText(int count)
{
    return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

QString LinkResult::cutOffCause() const
{
    if (outcome == LinkOutcome::Interrupted)
        return QStringLiteral("exchange interrupted");
    if (serial)
        return QStringLiteral("serial port %1 failed: %2").arg(peer, reason);
    return QStringLiteral("%1 closed the connection").arg(peer);
}

QString LinkResult::closedText() const
{
    if (serial)
        return cutOffCause();
    return bytes.isEmpty()
               ? QStringLiteral("%1 closed the connection before replying").arg(peer)
               : QStringLiteral("%1 after %2 of the reply")
                     .arg(cutOffCause(), bytesText(bytes.size()));
}
