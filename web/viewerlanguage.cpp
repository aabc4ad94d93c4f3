/*
 * Turns a browser's Accept-Language header into an ordered list of language names and picks a
 * Language by it. names() cuts the header at commas and each item at semicolons, drops an item
 * whose tag fails isLanguageTag() or whose q value fails qValue(), and sorts the rest; of() hands
 * that list to Language::forNames(). No error is reported: a header without a usable item gives an
 * empty list.
 */
#include "viewerlanguage.h"

#include "language.h"

#include <algorithm>

namespace {

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A BCP 47 tag as HTTP has it: letters, then subtags of letters and digits, each 1 to 8 long.
bool isLanguageTag(const QByteArray &tag)
{
    if (tag.isEmpty())
        return false;
    const QList<QByteArray> subtags = tag.split('-');
    for (int i = 0; i < subtags.size(); ++i) {
        const QByteArray &subtag = subtags.at(i);
        if (subtag.isEmpty() || subtag.size() > 8)
            return false;
        for (const char c : subtag) {
            if (!isAlpha(c) && (i == 0 || !isDigit(c)))
                return false;
        }
    }
    return true;
}

// A q value in thousandths, as HTTP writes it ("0", "0.8", "1.000"), or -1.
int qValue(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 5 || (text[0] != '0' && text[0] != '1'))
        return -1;
    int value = text[0] == '1' ? 1000 : 0;
    if (text.size() == 1)
        return value;
    if (text[1] != '.')
        return -1;
    // The five characters allowed above leave three decimals at most, so scale runs 100, 10, 1.
    // "0.85" gives 0 + 800 + 50 = 850; "1.5" is refused, as only zeros may follow a 1.
    int scale = 100;
    for (int i = 2; i < text.size(); ++i, scale /= 10) {
        if (!isDigit(text[i]) || (value == 1000 && text[i] != '0'))
            return -1;
        value += (text[i] - '0') * scale;
    }
    return value;
}

} // namespace

QStringList ViewerLanguage::names(const QByteArray &acceptLanguage)
{
    if (acceptLanguage.size() > MaxHeaderBytes)
        return {};
    struct Named
    {
        QString name;
        int q;
    };
    QVector<Named> named;
    const QList<QByteArray> items = acceptLanguage.split(',');
    for (int i = 0; i < items.size() && i < MaxItems; ++i) {
        const QList<QByteArray> parts = items.at(i).split(';');
        const QByteArray tag = parts.at(0).trimmed();
        int q = 1000;
        bool readable = true;
        for (int p = 1; p < parts.size(); ++p) {
            const QByteArray parameter = parts.at(p).trimmed();
            if (parameter.startsWith("q=") || parameter.startsWith("Q="))
                q = qValue(parameter.mid(2));
            else
                readable = false;
        }
        // Drops both an unreadable q value (-1) and a language the viewer refuses (0).
        if (!readable || q <= 0 || tag == "*" || !isLanguageTag(tag))
            continue;
        named.append({QString::fromLatin1(tag), q});
    }
    // Must be stable, or languages of equal q could change places: "de,fr;q=0.8,en" gives de, en,
    // fr.
    std::stable_sort(named.begin(), named.end(),
                     [](const Named &a, const Named &b) { return a.q > b.q; });
    QStringList result;
    for (const Named &language : qAsConst(named))
        result << language.name;
    return result;
}

const Language &ViewerLanguage::of(const QByteArray &acceptLanguage)
{
    return Language::forNames(names(acceptLanguage));
}
