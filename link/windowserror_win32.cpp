// Windows' error messages (the build chooses this file on Windows).

#include "windowserror.h"

#include <windows.h>

QString windowsErrorText(unsigned long error)
{
    // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the
    // cast below and LocalFree() afterwards.
    wchar_t *buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, DWORD(error), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = length > 0 ? QString::fromWCharArray(buffer, int(length)) : QString();
    if (buffer)
        LocalFree(buffer);
    // Trimmed first, since the full stop is the last character only once the line break is gone.
    text = text.trimmed();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("error %1").arg(error) : text;
}
