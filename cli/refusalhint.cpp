#include "refusalhint.h"

QString refusedDefaultHint(const KeyResult &result, bool defaultConnection)
{
    if (!defaultConnection || result.outcome != LinkOutcome::Refused)
        return QString();
    return QStringLiteral(" (is the simulator running? `scripts/run` starts it)");
}
