#ifndef TARN57K_PRESSRECORD_H
#define TARN57K_PRESSRECORD_H

#include <QString>

#include <cstdio>
#include <mutex>

// The web panel's record on standard output, one line each: every press with who pressed, the
// device, the key and how the exchange ended; refused requests, at most a few lines a second so
// that nobody can flood the journal; the start and the stop. Never a token. Any thread may write.
class PressRecord
{
public:
    explicit PressRecord(std::FILE *out = stdout) : mOut(out) {}

    void line(const QString &text);
    // A refused request: written unless the last second already had its share, in which case
    // it is counted and the count written with the next refusal that gets through.
    void refused(const QString &text);

    // Text from the network, fit for one line of the record: no control characters, not too long.
    static QString clean(const QString &text, int maxLength = 200);

private:
    void write(const QString &text);

    std::FILE *mOut;
    std::mutex mMutex;
    qint64 mWindowStartMs = 0;
    int mInWindow = 0;
    int mSuppressed = 0;
};

#endif
