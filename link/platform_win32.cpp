// Platform on Windows (the build chooses this file).

#include "platform.h"
#include "windowserror.h"

#include <QRegularExpression>

#include <windows.h>

namespace {

// The highest COM port number Windows gives.
constexpr int MaxComPort = 256;

} // namespace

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

QString Platform::serialPortNames()
{
    return QStringLiteral("COM1 to COM%1, or \\\\.\\COMn").arg(MaxComPort);
}

QString Platform::serialPortPath(const QString &dev)
{
    // COM1 to COM9 open by their names alone, COM10 and above only as \\.\COM10; both spellings
    // are taken for every port. A name given with \\.\ is opened as it is (a virtual port's
    // driver may name its ports otherwise).
    static const QRegularExpression comPort(QStringLiteral("^COM([1-9][0-9]{0,2})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comPort.match(dev);
    if (match.hasMatch() && match.captured(1).toInt() <= MaxComPort)
        return QStringLiteral("\\\\.\\COM") + match.captured(1);
    return dev.startsWith(QLatin1String("\\\\.\\")) ? dev : QString();
}

QString Platform::serialPortRefusal(const QString &dev)
{
    if (!serialPortPath(dev).isEmpty())
        return QString();
    return QStringLiteral("is not a serial port (%1); for TCP write host:port")
        .arg(serialPortNames());
}
