// Platform on Windows (the build chooses this file).

#include "platform.h"
#include "windowserror.h"

#include <windows.h>

QString Platform::defaultSerialPort()
{
    return QStringLiteral("COM1");
}

QString Platform::openFailureReason(const QString &port, const QString &reason)
{
    // Windows opens a port for one program at a time and says "Access is denied" to the next.
    if (reason == windowsErrorText(ERROR_ACCESS_DENIED))
        return QStringLiteral("%1 is in use by another program").arg(port);
    if (reason == windowsErrorText(ERROR_FILE_NOT_FOUND) ||
        reason == windowsErrorText(ERROR_PATH_NOT_FOUND))
        return QStringLiteral("no such port");
    return reason;
}
