// Text out on Windows (the build chooses this file). A console window shows bytes in its own
// code page (often 866 or 1251 for Russian, 437 elsewhere), which would garble the screen's
// Cyrillic written as UTF-8; WriteConsoleW hands it the characters themselves. Pipes and files
// get UTF-8, byte for byte what the tool writes on Linux (lines end in "\n" alone).

#include "textout.h"

#include <QMutex>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace {

// The stream's handle when it is a console window's, else INVALID_HANDLE_VALUE.
HANDLE consoleOf(std::FILE *stream)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle
                                                                            : INVALID_HANDLE_VALUE;
}

} // namespace

// Binary: "\n" stays one byte, as scripts and the Linux tool have it, not "\r\n".
void keepLineEnds(std::FILE *stream)
{
    if (consoleOf(stream) == INVALID_HANDLE_VALUE)
        _setmode(_fileno(stream), _O_BINARY);
}

void writeText(std::FILE *stream, const QString &text)
{
    // What the C stream still holds goes first, so that the order of the output stays.
    std::fflush(stream);
    const HANDLE handle = consoleOf(stream);
    if (handle != INVALID_HANDLE_VALUE) {
        const wchar_t *characters = reinterpret_cast<const wchar_t *>(text.utf16());
        DWORD left = DWORD(text.size());
        // Consoles have taken at most some tens of kilobytes in one call; a screen is far less,
        // but a long help text is written in pieces all the same.
        while (left > 0) {
            DWORD written = 0;
            if (!WriteConsoleW(handle, characters, qMin<DWORD>(left, 8192), &written, nullptr) ||
                written == 0)
                break;
            characters += written;
            left -= written;
        }
        return;
    }
    keepLineEnds(stream);
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Qt's own handler sends messages to the debugger, not to standard error, when the process has no
// console window (its output piped, under Wine); where it does write them, it writes them in the
// ANSI code page, which is not the console's (1251 against 866 on a Russian Windows) and not
// UTF-8, and through the C runtime, which in text mode ends each line in "\r\n". Each message goes
// out as the tool's other lines do instead, whole: the link's thread and the main thread both
// write them.
void messagesToStandardError()
{
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            static QMutex lock;
            const QMutexLocker whole(&lock);
            writeText(stderr, qFormatLogMessage(type, context, message) + QLatin1Char('\n'));
        });
}
