#ifndef TARN57K_LINKTRACE_H
#define TARN57K_LINKTRACE_H

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QString>

// The link's trace: every frame and event of an exchange, off unless asked for
// (QT_LOGGING_RULES="tarn57k.*.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcLink)

// Writes one line of the link's trace: the milliseconds on the link's clock, then the event that
// line() returns. line() runs only while the trace is on, so that an exchange without the trace
// builds none of its lines (the hex of a 16 KB reply costs more than the exchange itself).
template <typename Line> void traceLazy(const QElapsedTimer &clock, const Line &line)
{
    if (!lcLink().isDebugEnabled())
        return;
    const qint64 ms = clock.isValid() ? clock.elapsed() : 0;
    qCDebug(lcLink).noquote() << QStringLiteral("%1 ms %2").arg(ms, 5).arg(line());
}

#endif
