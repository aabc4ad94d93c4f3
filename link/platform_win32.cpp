// Platform on Windows (the build chooses this file).

#include "platform.h"
#include "showntext.h"
#include "windowserror.h"

#include <QCoreApplication>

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

Phrase Platform::openFailureReason(const QString &port, const QString &reason)
{
    // Windows opens a port for one program at a time and says "Access is denied" to the next.
    if (reason == windowsErrorText(ERROR_ACCESS_DENIED))
        return Phrase("Verdict", QT_TRANSLATE_NOOP("Verdict", "%1 is in use by another program"))
            .arg(port);
    if (reason == windowsErrorText(ERROR_FILE_NOT_FOUND) ||
        reason == windowsErrorText(ERROR_PATH_NOT_FOUND))
        return Phrase("Verdict", QT_TRANSLATE_NOOP("Verdict", "no such port"));
    return Phrase::verbatim(reason);
}

Phrase Platform::serialPortNames()
{
    return Phrase("Connection", QT_TRANSLATE_NOOP("Connection", "COM1 to COM%1, or %2"))
        .arg(MaxComPort)
        .arg(QStringLiteral("\\\\.\\COMn"));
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

Phrase Platform::serialPortRefusal(const QString &dev)
{
    if (!serialPortPath(dev).isEmpty())
        return Phrase();
    return Phrase("Connection", QT_TRANSLATE_NOOP("Connection", "dev=%1 is not a serial port "
                                                                "(%2); for TCP write host:port"))
        .arg(shownPhrase(dev))
        .arg(serialPortNames());
}
