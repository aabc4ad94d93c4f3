/*
 * Makes text fit for a message by escaping control characters and cutting what is too long.
 * quotedPhrase() does the work; shownPhrase() turns to it only for text that cannot stand as it
 * is.
 */
#include "showntext.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

constexpr int Longest = 80;

} // namespace

bool isControlCharacter(QChar ch)
{
    return ch.unicode() < 0x20 || ch.unicode() == 0x7F;
}

Phrase quotedPhrase(const QString &text)
{
    QString out = QStringLiteral("\"");
    // The cut counts characters before escaping, so the result can be longer than Longest: 80
    // characters of 0x01 become 320, plus the quotes.
    for (const QChar ch : text.left(Longest)) {
        switch (ch.unicode()) {
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += isControlCharacter(ch)
                       ? QStringLiteral("\\x%1").arg(ch.unicode(), 2, 16, QLatin1Char('0'))
                       : QString(ch);
        }
    }
    out += QLatin1Char('"');
    if (text.size() <= Longest)
        return Phrase::verbatim(out);
    // The count is of the whole text, not of the part kept: 100 characters show the first 80, then
    // "... (100 characters)".
    return Phrase("Quoting", QT_TRANSLATE_N_NOOP("Quoting", "%1... (%n character(s))"), text.size())
        .arg(out);
}

QString quotedText(const QString &text)
{
    return quotedPhrase(text).english();
}

Phrase shownPhrase(const QString &text)
{
    // Empty text passes as printable and comes back empty, without quotes.
    const bool printable = std::none_of(text.cbegin(), text.cend(), isControlCharacter);
    return printable && text.size() <= Longest ? Phrase::verbatim(text) : quotedPhrase(text);
}

QString shownText(const QString &text)
{
    return shownPhrase(text).english();
}
