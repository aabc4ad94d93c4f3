// Text out on POSIX systems (the build chooses this file): terminals take UTF-8 as pipes do.

#include "textout.h"

void writeText(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// "\n" is one byte everywhere.
void keepLineEnds(std::FILE *) {}

// Qt writes its messages there, each line ending in "\n".
void messagesToStandardError() {}
