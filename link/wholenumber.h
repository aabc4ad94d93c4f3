#ifndef TARN57K_WHOLENUMBER_H
#define TARN57K_WHOLENUMBER_H

#include <QString>

// A whole number as people and scripts write one for a setting: decimal digits alone (no sign,
// blank, "0x" or other prefix) that make a number from min to max. Every number that a
// connection string or a program's option takes is read through this, so " 5", "+5" and "0x5"
// are refused alike everywhere.
inline bool wholeNumberIn(const QString &text, qint64 min, qint64 max, qint64 *value)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 number = 0;
    for (const QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
        number = number * 10 + (ch.unicode() - '0');
    }
    if (number < min || number > max)
        return false;
    *value = number;
    return true;
}

inline bool wholeNumberIn(const QString &text, int min, int max, int *value)
{
    qint64 number = 0;
    if (!wholeNumberIn(text, qint64(min), qint64(max), &number))
        return false;
    *value = int(number);
    return true;
}

#endif
