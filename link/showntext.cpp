#include "showntext.h"

#include <algorithm>

namespace {

constexpr int Longest = 80;

} // namespace

bool isControlCharacter(QChar ch)
{
    return ch.unicode() < 0x20 || ch.unicode() == 0x7F;
}

QString quotedText(const QString &text)
{
    QString out = QStringLiteral("\"");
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
    if (text.size() > Longest)
        out += QStringLiteral("... (%1 characters)").arg(text.size());
    return out;
}

QString shownText(const QString &text)
{
    const bool printable = std::none_of(text.cbegin(), text.cend(), isControlCharacter);
    return printable && text.size() <= Longest ? text : quotedText(text);
}
