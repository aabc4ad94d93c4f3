/*
 * Turns an ExchangeRecord into one line of compact JSON and back. The parser checks the version
 * first, then field by field, and stops at the first that is missing, of the wrong kind or out of
 * range. It fills a local record that reaches the caller only when every check has passed.
 * Outcomes, ends, verdicts and keys travel as words, bytes as hex, and unknown fields are ignored.
 */
#include "exchangerecord.h"

#include "keyframe.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// QByteArray::fromHex skips what is not a digit; the record takes pairs of digits and nothing else.
bool fromHex(const QJsonValue &value, QByteArray *bytes)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // Two digits make a byte, so "4f0" is refused while "4f" gives one byte. An empty string
    // passes and gives no bytes.
    if (text.size() % 2 != 0)
        return false;
    for (const QChar ch : text) {
        if (!((ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) ||
              (ch >= QLatin1Char('a') && ch <= QLatin1Char('f')) ||
              (ch >= QLatin1Char('A') && ch <= QLatin1Char('F'))))
            return false;
    }
    *bytes = QByteArray::fromHex(text.toLatin1());
    return true;
}

// A whole number that JSON carries exactly; a double's fraction or a huge value is not one.
bool wholeNumber(const QJsonValue &value, qint64 min, qint64 max, qint64 *number)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The range is tested before the cast, because converting a double that qint64 cannot hold is
    // undefined; the negated form also refuses NaN. Then 2.5 is cast to 2, which differs from 2.5,
    // and is refused, while 2.0 passes.
    if (!(d >= double(min) && d <= double(max)) || d != double(qint64(d)))
        return false;
    *number = qint64(d);
    return true;
}

} // namespace

QByteArray ExchangeRecord::reply() const
{
    QByteArray bytes;
    for (const Chunk &chunk : chunks)
        bytes += chunk.bytes;
    return bytes;
}

QByteArray recordLine(const ExchangeRecord &record)
{
    // Stays "?" for a command that keyNames does not list.
    const char *word = "?";
    for (const KeyName &name : keyNames) {
        if (name.command == record.command)
            word = name.word;
    }
    QJsonArray chunks;
    // JSON numbers are doubles here, exact for whole numbers up to 2^53; the parser's limit of
    // 2^40 lies well below that.
    for (const ExchangeRecord::Chunk &chunk : record.chunks)
        chunks.append(
            QJsonObject{{QStringLiteral("ms"), double(chunk.ms)},
                        {QStringLiteral("hex"), QString::fromLatin1(chunk.bytes.toHex())}});
    // "label" is there for whoever reads the line: parseRecordLine never looks at it and takes the
    // command from "key" alone.
    QJsonObject object{
        {QStringLiteral("v"), ExchangeRecord::Version},
        {QStringLiteral("t"), record.time.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("name"), record.name},
        {QStringLiteral("dev"), record.dev},
        {QStringLiteral("adr"), record.adr},
        {QStringLiteral("key"), QLatin1String(word)},
        {QStringLiteral("label"), keyLabel(record.command)},
        {QStringLiteral("req"), QString::fromLatin1(record.request.toHex())},
        {QStringLiteral("chunks"), chunks},
        {QStringLiteral("outcome"), outcomeName(record.outcome)},
        {QStringLiteral("verdict"), verdictName(record.verdict)},
        {QStringLiteral("text"), record.text},
        {QStringLiteral("ms"), double(record.ms)},
    };
    // None has no written form: the parser refuses a word that yields it, so leaving the field out
    // is the only way to round-trip it.
    if (record.end != ReplyEnd::None)
        object.insert(QStringLiteral("end"), replyEndName(record.end));
    // Compact JSON has no line breaks and escapes those inside strings, so the newline added here
    // is the only one and a reader can split the record on it.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool parseRecordLine(const QByteArray &line, ExchangeRecord *record, QString *why)
{
    // The Phrase overload does the parsing; *why is touched only on failure.
    Phrase words;
    const bool parsed = parseRecordLine(line, record, &words);
    if (!parsed)
        *why = words.english();
    return parsed;
}

bool parseRecordLine(const QByteArray &line, ExchangeRecord *record, Phrase *why)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        *why =
            Phrase("Record", QT_TRANSLATE_NOOP("Record", "not JSON (%1)")).arg(error.errorString());
        return false;
    }
    if (!document.isObject()) {
        *why = Phrase("Record", QT_TRANSLATE_NOOP("Record", "not a JSON object"));
        return false;
    }
    const QJsonObject object = document.object();
    // Each field's refusal is a whole sentence, "\"%1\" is not a string", with the field's name.
    const auto wrong = [why](const char *field, const char *sentence) {
        *why = Phrase("Record", sentence).arg(QLatin1String(field));
        // Returning false lets a failed check set the reason and leave the function in one
        // statement.
        return false;
    };
    qint64 number = 0;
    // A missing field comes back from value() as undefined, which is not a number, so absence and
    // a wrong type give the same refusal. The same holds for the other required fields.
    if (!wholeNumber(object.value(QLatin1String("v")), 0, 1 << 30, &number))
        return wrong("v", QT_TRANSLATE_NOOP("Record", "\"%1\" is not a version number"));
    // Tested before the other fields, so a line of another version is refused for its version and
    // not for a field that differs.
    if (number != ExchangeRecord::Version) {
        *why = Phrase("Record", QT_TRANSLATE_NOOP("Record", "version %1, not %2"))
                   .arg(number)
                   .arg(ExchangeRecord::Version);
        return false;
    }
    // Fields gather in r, and *record is assigned at the very end, so a refused line leaves the
    // caller's record as it was.
    ExchangeRecord r;
    const QJsonValue time = object.value(QLatin1String("t"));
    r.time = QDateTime::fromString(time.toString(), Qt::ISODateWithMs);
    // toString() gives an empty string for a value that is not one, so the type test can safely
    // follow the conversion.
    if (!time.isString() || !r.time.isValid())
        return wrong("t", QT_TRANSLATE_NOOP("Record", "\"%1\" is not an ISO 8601 time"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue dev = object.value(QLatin1String("dev"));
    if (!name.isString())
        return wrong("name", QT_TRANSLATE_NOOP("Record", "\"%1\" is not a string"));
    if (!dev.isString())
        return wrong("dev", QT_TRANSLATE_NOOP("Record", "\"%1\" is not a string"));
    r.name = name.toString();
    r.dev = dev.toString();
    if (!wholeNumber(object.value(QLatin1String("adr")), 0, 255, &number))
        return wrong("adr", QT_TRANSLATE_NOOP("Record", "\"%1\" is not an address from 0 to 255"));
    r.adr = int(number);
    // keyFromName fills a KeyCommand while the record holds an int, hence the local; its starting
    // value is never used, since a failed lookup returns.
    KeyCommand command = Dw;
    const QJsonValue key = object.value(QLatin1String("key"));
    if (!key.isString() || !keyFromName(key.toString(), &command))
        return wrong("key", QT_TRANSLATE_NOOP("Record", "\"%1\" is not a key's word"));
    r.command = command;
    if (!fromHex(object.value(QLatin1String("req")), &r.request))
        return wrong("req", QT_TRANSLATE_NOOP("Record", "\"%1\" is not bytes in hex"));
    const QJsonValue chunks = object.value(QLatin1String("chunks"));
    if (!chunks.isArray())
        return wrong("chunks", QT_TRANSLATE_NOOP("Record", "\"%1\" is not a list"));
    // An empty list is valid: it is an exchange in which no bytes came. The order of the list is
    // kept, as reply() joins the chunks in it.
    for (const QJsonValue &value : chunks.toArray()) {
        ExchangeRecord::Chunk chunk;
        if (!value.isObject() ||
            !fromHex(value.toObject().value(QLatin1String("hex")), &chunk.bytes))
            return wrong("chunks",
                         QT_TRANSLATE_NOOP(
                             "Record", "\"%1\" is not a list of bytes in hex with their times"));
        // 2^40 ms is about 35 years. The times are checked one by one; that they rise from chunk
        // to chunk is not required.
        if (!wholeNumber(value.toObject().value(QLatin1String("ms")), 0, qint64(1) << 40,
                         &chunk.ms))
            return wrong("chunks",
                         QT_TRANSLATE_NOOP(
                             "Record", "\"%1\" is not a list of bytes in hex with their times"));
        r.chunks.append(chunk);
    }
    const QJsonValue outcome = object.value(QLatin1String("outcome"));
    if (!outcome.isString() || !outcomeFromName(outcome.toString(), &r.outcome))
        return wrong("outcome", QT_TRANSLATE_NOOP("Record", "\"%1\" is not an outcome's name"));
    const QJsonValue end = object.value(QLatin1String("end"));
    // An absent "end" leaves r.end at None. A JSON null is not absent, so it is refused like a
    // wrong word.
    if (!end.isUndefined() &&
        (!end.isString() || !replyEndFromName(end.toString(), &r.end) || r.end == ReplyEnd::None))
        return wrong("end", QT_TRANSLATE_NOOP("Record", "\"%1\" is not \"whole\" or \"silence\""));
    const QJsonValue verdict = object.value(QLatin1String("verdict"));
    if (!verdict.isString() || !verdictFromName(verdict.toString(), &r.verdict))
        return wrong("verdict", QT_TRANSLATE_NOOP("Record", "\"%1\" is not a verdict's name"));
    const QJsonValue text = object.value(QLatin1String("text"));
    if (!text.isString())
        return wrong("text", QT_TRANSLATE_NOOP("Record", "\"%1\" is not a string"));
    r.text = text.toString();
    if (!wholeNumber(object.value(QLatin1String("ms")), 0, qint64(1) << 40, &r.ms))
        return wrong("ms", QT_TRANSLATE_NOOP("Record", "\"%1\" is not a number of milliseconds"));
    *record = r;
    return true;
}
