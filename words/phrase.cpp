/*
 * Keeps a text as source plus arguments and turns it into a string only when a language is given.
 * The arg() calls queue values in marker order and return the phrase itself, so they can be
 * chained. Rendering looks up the translated pattern first, writes out each argument for the same
 * language, then lets fillArguments() put them together.
 */
#include "phrase.h"

#include "language.h"

#include <QStringList>

Phrase::Phrase(const char *context, const char *source, int n)
    : mContext(context), mSource(source), mCount(n)
{
}

Phrase Phrase::verbatim(const QString &text)
{
    // With mSource left empty, in() returns this text as it is and ignores arguments added to it.
    Phrase phrase;
    phrase.mVerbatim = text;
    return phrase;
}

Phrase &Phrase::arg(const QString &text)
{
    Argument argument;
    argument.text = text;
    mArguments.append(argument);
    return *this;
}

Phrase &Phrase::arg(const Phrase &phrase)
{
    Argument argument;
    argument.kind = Argument::Kind::Phrase;
    // A copy is stored, so later changes to the caller's phrase don't reach this one.
    argument.phrase = std::make_shared<const Phrase>(phrase);
    mArguments.append(argument);
    return *this;
}

Phrase &Phrase::arg(qint64 number)
{
    Argument argument;
    argument.kind = Argument::Kind::Whole;
    argument.whole = number;
    mArguments.append(argument);
    return *this;
}

Phrase &Phrase::arg(double number, int decimals)
{
    Argument argument;
    argument.kind = Argument::Kind::Decimal;
    argument.decimal = number;
    argument.decimals = decimals;
    mArguments.append(argument);
    return *this;
}

QString Phrase::in(const Language &language) const
{
    if (mSource.isEmpty())
        return mVerbatim;
    // The count replaces %n here, before arguments go in, so a "%n" inside an argument survives.
    const QString pattern = language.translate(mContext.constData(), mSource.constData(), mCount);
    if (mArguments.isEmpty())
        return pattern;
    QStringList texts;
    for (const Argument &argument : mArguments) {
        switch (argument.kind) {
        case Argument::Kind::Text:
            texts.append(argument.text);
            break;
        case Argument::Kind::Phrase:
            texts.append(argument.phrase->in(language));
            break;
        case Argument::Kind::Whole:
            texts.append(QString::number(argument.whole));
            break;
        case Argument::Kind::Decimal:
            // Language switches group separators off: 1234.56 with one decimal gives 1234.6 in
            // English, 1234,6 in Russian.
            texts.append(language.locale().toString(argument.decimal, 'f', argument.decimals));
            break;
        }
    }
    return fillArguments(pattern, texts);
}

QString Phrase::english() const
{
    return in(Language::english());
}

QString Phrase::shown() const
{
    return in(Language::user());
}

QString fillArguments(const QString &pattern, const QStringList &arguments)
{
    QString text;
    text.reserve(pattern.size());
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar ch = pattern.at(i);
        if (ch == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit() &&
            pattern.at(i + 1) != QLatin1Char('0')) {
            int number = pattern.at(i + 1).digitValue();
            int length = 2;
            // Two digits are read as one number: with three arguments "%12" stays whole, and is
            // not %1 followed by "2".
            if (i + 2 < pattern.size() && pattern.at(i + 2).isDigit()) {
                number = number * 10 + pattern.at(i + 2).digitValue();
                length = 3;
            }
            if (number <= arguments.size()) {
                text += arguments.at(number - 1);
                // The loop's own ++i takes the last step past the marker.
                i += length - 1;
                continue;
            }
        }
        text += ch;
    }
    return text;
}
