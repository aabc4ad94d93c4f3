#ifndef TARN57K_PHRASE_H
#define TARN57K_PHRASE_H

#include <QString>
#include <QVector>

#include <memory>

class Language;

// A text for a person, kept as its English source and its arguments until it is shown, so that one
// text can be put into any language we ship: a record or a trace takes it in English, a front end
// in its user's language, the web page in each viewer's. The source is marked for lupdate where it
// is written: Phrase("Verdict", QT_TRANSLATE_NOOP("Verdict", "%n byte(s)"), n).
class Phrase
{
public:
    Phrase() = default;
    // A count n fills %n with Qt's numerus forms (1 byte, 2 байта, 5 байт).
    Phrase(const char *context, const char *source, int n = -1);
    // A text that no catalogue translates: a name, a path, what a peer or the system said.
    static Phrase verbatim(const QString &text);

    // Arguments fill %1, %2, ... in one pass, so that a "%1" inside an argument stays as it is.
    Phrase &arg(const QString &text);
    Phrase &arg(const Phrase &phrase);
    Phrase &arg(qint64 number); // a whole number, never with group separators
    Phrase &arg(int number) { return arg(qint64(number)); }
    // A number with a fixed count of decimals, with the language's decimal sign (6.1 s, 6,1 с).
    Phrase &arg(double number, int decimals);

    bool isEmpty() const { return mSource.isEmpty() && mVerbatim.isEmpty(); }
    QString in(const Language &language) const;
    QString english() const;
    // In the language the program chose for its user at start (English unless one was found).
    QString shown() const;

private:
    struct Argument
    {
        enum class Kind { Text, Phrase, Whole, Decimal } kind = Kind::Text;
        QString text;
        std::shared_ptr<const ::Phrase> phrase;
        qint64 whole = 0;
        double decimal = 0;
        int decimals = 0;
    };

    QByteArray mContext;
    QByteArray mSource;
    QString mVerbatim;
    int mCount = -1;
    QVector<Argument> mArguments;
};

// Fills %1 .. %99 of a template with arguments in one pass; a marker without an argument stays.
QString fillArguments(const QString &pattern, const QStringList &arguments);

#endif
