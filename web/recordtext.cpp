#include "recordtext.h"

namespace {

// A token's length, and the shortest piece of a known one that is hidden.
constexpr int TokenLength = 43;
constexpr int PieceLength = 8;
// Paths in refused lines: enough to tell what was asked for.
constexpr int PathShown = 80;

bool inAlphabet(uint c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// What a terminal shows as a glyph or a space: not a control, not a format character (which
// reorders or hides text), not a line or paragraph separator, not half a surrogate pair, not a
// code point without a character.
bool printable(uint codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

QString escaped(uint codePoint)
{
    return codePoint > 0xFFFF ? QStringLiteral("\\U%1").arg(codePoint, 8, 16, QLatin1Char('0'))
                              : QStringLiteral("\\u%1").arg(codePoint, 4, 16, QLatin1Char('0'));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One pass of percent-decoding as a browser or a server reads it: '%' and two hex digits; any
// other '%' stays. (QByteArray::fromPercentEncoding takes any two characters after a '%', and so
// would read "%eQx3v" as something else than the "Qx3v" a reader sees.)
QByteArray percentDecoded(const QByteArray &text)
{
    QByteArray decoded;
    decoded.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == '%' && i + 2 < text.size() && hexValue(text.at(i + 1)) >= 0 &&
            hexValue(text.at(i + 2)) >= 0) {
            decoded += char(hexValue(text.at(i + 1)) * 16 + hexValue(text.at(i + 2)));
            i += 2;
        } else {
            decoded += text.at(i);
        }
    }
    return decoded;
}

bool holdsPieceIn(const QByteArray &text, const QSet<QByteArray> &known)
{
    int start = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && inAlphabet(uchar(text.at(i))))
            continue;
        for (int at = start; at + PieceLength <= i; ++at) {
            if (known.contains(text.mid(at, PieceLength)))
                return true;
        }
        start = i + 1;
    }
    return false;
}

// Whether a run of the alphabet and '%' holds a piece of a known token, as it stands or read
// through percent-encoding at any depth.
bool holdsPiece(const QString &run, const QSet<QByteArray> &known)
{
    if (known.isEmpty() || run.size() < PieceLength)
        return false;
    QByteArray decoded = run.toLatin1();
    // Each pass that decodes something is shorter, so this ends.
    for (;;) {
        if (holdsPieceIn(decoded, known))
            return true;
        const QByteArray again = percentDecoded(decoded);
        if (again == decoded)
            return false;
        decoded = again;
    }
}

} // namespace

namespace RecordText {

QString clean(const QString &text, int maxLength)
{
    int cut = qMin(text.size(), qMax(0, maxLength));
    // Not half a pair at the cut.
    if (cut < text.size() && cut > 0 && text.at(cut - 1).isHighSurrogate() &&
        text.at(cut).isLowSurrogate())
        --cut;
    QString shown;
    shown.reserve(cut);
    for (int i = 0; i < cut; ++i) {
        uint codePoint = text.at(i).unicode();
        int units = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < cut && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        if (printable(codePoint))
            shown += text.midRef(i, units);
        else
            shown += escaped(codePoint);
        i += units - 1;
    }
    if (cut < text.size())
        shown += QStringLiteral("...");
    return shown;
}

QSet<QByteArray> piecesOf(const QVector<QByteArray> &tokens)
{
    QSet<QByteArray> pieces;
    for (const QByteArray &token : tokens) {
        for (int at = 0; at + PieceLength <= token.size(); ++at)
            pieces.insert(token.mid(at, PieceLength));
    }
    return pieces;
}

QString withoutTokens(const QString &text, const QSet<QByteArray> &known)
{
    // A token percent-encoded, however deep, is a run of the alphabet and '%' at least as long
    // as the token: such runs are hidden whole, whatever they decode to.
    QString shown;
    shown.reserve(text.size());
    int start = 0;
    for (int i = 0; i <= text.size(); ++i) {
        const uint c = i < text.size() ? text.at(i).unicode() : 0;
        if (i < text.size() && (inAlphabet(c) || c == '%'))
            continue;
        const QString run = text.mid(start, i - start);
        if (run.size() >= TokenLength || holdsPiece(run, known))
            shown += QLatin1String(Hidden);
        else
            shown += run;
        if (i < text.size())
            shown += text.at(i);
        start = i + 1;
    }
    return shown;
}

QString refusal(const QString &client, const QByteArray &method, const QByteArray &path,
                const QString &why, int status)
{
    return QStringLiteral("refused %1 %2 %3: %4 (%5)")
        .arg(client, clean(QString::fromLatin1(method), 16),
             clean(QString::fromUtf8(path), PathShown), why, QString::number(status));
}

} // namespace RecordText
