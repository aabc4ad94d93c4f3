// The web panel's record line writer: whatever a client puts in the fields a refused request's
// line holds (the address a trusted proxy forwarded, the method, the path, the Host), the bytes
// written are one line of valid UTF-8, with no control, format or separator character and nothing
// that looks like a token. The input is the fields separated by NUL bytes.
#include "accesstokens.h"
#include "pressrecord.h"
#include "recordtext.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTextCodec>

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool inAlphabet(uchar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

void checkLine(const QByteArray &bytes, const QVector<QByteArray> &tokens)
{
    check(bytes.endsWith('\n') && bytes.count('\n') == 1);
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    check(state.invalidChars == 0 && state.remainingChars == 0);
    for (const uint c : text.left(text.size() - 1).toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            std::abort();
        default:
            break;
        }
    }
    // No run of the tokens' alphabet (and '%') as long as a token, and no piece of 8 of a known
    // token, read through percent-encoding.
    int run = 0;
    for (const char c : bytes) {
        run = inAlphabet(uchar(c)) || c == '%' ? run + 1 : 0;
        check(run < 43);
    }
    // Decoded as a reader would: '%' and two hex digits, at any depth.
    QByteArray decoded = bytes;
    for (;;) {
        for (const QByteArray &token : tokens) {
            for (int at = 0; at + 8 <= token.size(); ++at)
                check(!decoded.contains(token.mid(at, 8)));
        }
        QByteArray again;
        for (int i = 0; i < decoded.size(); ++i) {
            bool ok = false;
            const int value = i + 2 < decoded.size() && decoded.at(i) == '%'
                                  ? decoded.mid(i + 1, 2).toInt(&ok, 16)
                                  : 0;
            if (ok && isxdigit(uchar(decoded.at(i + 1))) && isxdigit(uchar(decoded.at(i + 2)))) {
                again += char(value);
                i += 2;
            } else {
                again += decoded.at(i);
            }
        }
        if (again == decoded)
            break;
        decoded = again;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const AccessTokens tokens = AccessTokens::generate({QStringLiteral("Ann")});
    static QVector<QByteArray> secrets;
    // Written nowhere: written() makes the line's bytes without the writer's thread writing them.
    static PressRecord *record = nullptr;
    if (!record) {
        for (const AccessTokens::Entry &entry : tokens.entries())
            secrets << entry.token;
        record = new PressRecord(stdout);
        record->hideTokens(secrets);
    }
    QByteArray input(reinterpret_cast<const char *>(data), int(size));
    // A token, or a piece of one, where the input asks for it: "\x01" + a digit picks which.
    for (int at; (at = input.indexOf('\x01')) >= 0 && at + 1 < input.size();) {
        const QByteArray token = secrets.at(uchar(input.at(at + 1)) % secrets.size());
        input.replace(at, 2, token.left(8 + uchar(input.at(at + 1)) % 36));
    }
    const QList<QByteArray> fields = input.split('\0');
    const QByteArray forwarded = fields.value(0);
    const QByteArray method = fields.value(1);
    const QByteArray path = fields.value(2);
    const QByteArray host = fields.value(3);

    // The client's address as the server takes it from a trusted proxy: only a plain address.
    const QHostAddress address(QString::fromLatin1(forwarded.split(',').constLast().trimmed()));
    const QString client = !address.isNull() && address.scopeId().isEmpty()
                               ? address.toString()
                               : QStringLiteral("127.0.0.1");
    const QString why = QStringLiteral("Host \"%1\" is not this server")
                            .arg(RecordText::clean(QString::fromUtf8(host), 80));
    checkLine(record->written(RecordText::refusal(client, method, path, why, 403)), secrets);
    // Any text at all given as a whole line, as the library's messages and names are.
    checkLine(record->written(QString::fromUtf8(input)), secrets);
    checkLine(record->written(QString::fromLatin1(input)), secrets);
    return 0;
}
