#include "linkresult.h"
#include "showntext.h"

#include <QCoreApplication>

Phrase bytesPhrase(int count)
{
    return Phrase("Verdict", QT_TRANSLATE_N_NOOP("Verdict", "%n byte(s)"), count);
}

QString bytesText(int count)
{
    return bytesPhrase(count).english();
}

QString LinkResult::cutOffCause() const
{
    if (outcome == LinkOutcome::Interrupted)
        return QStringLiteral("exchange interrupted");
    if (serial)
        return QStringLiteral("serial port %1 failed: %2").arg(shownText(peer), reason);
    return QStringLiteral("%1 closed the connection").arg(shownText(peer));
}

QString LinkResult::closedText() const
{
    if (serial)
        return cutOffCause();
    return bytes.isEmpty()
               ? QStringLiteral("%1 closed the connection before replying").arg(shownText(peer))
               : QStringLiteral("%1 after %2 of the reply")
                     .arg(cutOffCause(), bytesText(bytes.size()));
}
