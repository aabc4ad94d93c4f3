#include "pressrecord.h"

#include "screenrenderer.h"

#include <QDateTime>

namespace {

// Refusals written per second at most; the rest are counted.
constexpr int RefusalsPerSecond = 5;

} // namespace

QString PressRecord::clean(const QString &text, int maxLength)
{
    QString shown = displayable(text.left(maxLength));
    if (text.size() > maxLength)
        shown += QStringLiteral("...");
    return shown;
}

void PressRecord::write(const QString &text)
{
    const QByteArray bytes = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) +
                              QLatin1Char(' ') + text + QLatin1Char('\n'))
                                 .toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), mOut);
    std::fflush(mOut);
}

void PressRecord::line(const QString &text)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    write(text);
}

void PressRecord::refused(const QString &text)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - mWindowStartMs >= 1000) {
        mWindowStartMs = now;
        mInWindow = 0;
    }
    if (mInWindow >= RefusalsPerSecond) {
        ++mSuppressed;
        return;
    }
    ++mInWindow;
    if (mSuppressed > 0) {
        write(QStringLiteral("refused %1 more requests, not written one by one").arg(mSuppressed));
        mSuppressed = 0;
    }
    write(text);
}
