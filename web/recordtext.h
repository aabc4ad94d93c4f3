#ifndef TARN57K_RECORDTEXT_H
#define TARN57K_RECORDTEXT_H

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

// Text for the web panel's record (PressRecord), made safe to write: what comes from the network
// kept to one line of printable characters, and tokens, or pieces of them, hidden.
namespace RecordText {

// What stands in a line for a token or a piece of one.
constexpr const char *Hidden = "[hidden]";

// Text from the network, fit for one line of the record: cut to maxLength (marked "..."),
// and every character that is not printable (controls, line and paragraph separators,
// format characters such as the bidirectional ones, lone surrogates) written as \uXXXX,
// or \UXXXXXXXX beyond the 16-bit range.
QString clean(const QString &text, int maxLength = 200);
// Runs of the tokens' alphabet (base64url), read through percent-encoding however deep, that
// are as long as a token or hold 8 characters of one in known, replaced by Hidden.
QString withoutTokens(const QString &text, const QSet<QByteArray> &known = {});
// The pieces of 8 characters of the tokens, as withoutTokens() looks for them.
QSet<QByteArray> piecesOf(const QVector<QByteArray> &tokens);

// A refused request's line; the request's own text cleaned and the path cut short.
QString refusal(const QString &client, const QByteArray &method, const QByteArray &path,
                const QString &why, int status);

} // namespace RecordText

#endif
