#include "keyexchange.h"

#include "devicelink.h"
#include "keyframe.h"
#include "showntext.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPanel, "tarn57k.panel", QtInfoMsg)

namespace {

// The verdict on a reply, on the link's clock: accepted, or the CRC that came against the CRC
// computed over the bytes before it.
void traceVerdict(const LinkResult &link, bool accepted)
{
    const QByteArray &reply = link.bytes;
    const int length = reply.size();
    QString verdict;
    if (accepted) {
        verdict = QStringLiteral("accepted");
    } else if (length == 0) {
        verdict = QStringLiteral("rejected: no reply");
    } else if (length < 2) {
        verdict = QStringLiteral("rejected: %1, too short for a CRC").arg(bytesText(length));
    } else {
        quint16 computed = 0;
        crc16(computed, reply.constData(), length - 2);
        const quint16 received =
            quint16(quint8(reply.at(length - 2)) | quint8(reply.at(length - 1)) << 8);
        const auto hex = [](quint16 value) {
            return QLatin1String("0x") +
                   QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
        };
        verdict = QStringLiteral("rejected: CRC %1 received, %2 computed")
                      .arg(hex(received), hex(computed));
    }
    qCDebug(lcPanel).noquote() << QStringLiteral("%1 ms reply of %2 %3")
                                      .arg(link.elapsedMs, 5)
                                      .arg(bytesText(length))
                                      .arg(verdict);
}

// Whether bytes are a text from something that is no device, such as a serial server that says
// "Port already in use" to a second client and closes: printable, not starting as a reply to a
// request for address does (the address, then the key function), and not blank.
bool isPeerText(const QByteArray &bytes, int address)
{
    const bool startsAsReply = !bytes.isEmpty() && quint8(bytes.at(0)) == quint8(address) &&
                               (bytes.size() < 2 || quint8(bytes.at(1)) == KeyFunctionCode);
    const auto printable = [](char c) {
        return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n' || c == '\t';
    };
    return !startsAsReply && std::all_of(bytes.cbegin(), bytes.cend(), printable) &&
           !bytes.trimmed().isEmpty();
}

// The link's own words serve where nothing came; a reply of any length is told by its bytes, and
// a text that came in its place is shown. A device silent to a request for address 0 may only
// have another address: said when the connection string named none.
Phrase verdictPhrase(const LinkResult &link, Verdict verdict, const ConnectionSettings &settings)
{
    const auto words = [](const char *source) { return Phrase("Verdict", source); };
    if (verdict == Verdict::NoReply && !settings.namesAdr())
        return words(QT_TRANSLATE_NOOP("Verdict", "%1 (the connection string names no adr=, so "
                                                  "the request was for address 0)"))
            .arg(link.phrase);
    const int length = link.bytes.size();
    switch (verdict) {
    case Verdict::Screen:
        return words(QT_TRANSLATE_NOOP("Verdict", "%1 in %2 ms"))
            .arg(bytesPhrase(length))
            .arg(link.elapsedMs);
    case Verdict::Damaged:
        if (link.outcome == LinkOutcome::Reply)
            return words(QT_TRANSLATE_NOOP("Verdict", "reply of %1 failed its CRC check"))
                .arg(bytesPhrase(length));
        if (link.outcome == LinkOutcome::BufferFull)
            return Phrase("Verdict",
                          QT_TRANSLATE_N_NOOP("Verdict",
                                              "reply longer than %n byte(s): cut at the "
                                              "end of the buffer, so its CRC check fails"),
                          DeviceLink::RxCapacity);
        if (link.outcome == LinkOutcome::Closed && isPeerText(link.bytes, settings.adr()))
            return words(QT_TRANSLATE_NOOP("Verdict", "the far end sent text, not a reply: %1"))
                .arg(quotedPhrase(QString::fromLatin1(link.bytes.trimmed())));
        return words(QT_TRANSLATE_NOOP("Verdict", "reply cut off after %1: %2"))
            .arg(bytesPhrase(length))
            .arg(link.cutOffCausePhrase());
    case Verdict::NoReply:
    case Verdict::Unreachable:
    case Verdict::Interrupted:
        break;
    }
    return link.phrase;
}

} // namespace

Verdict judge(bool accepted, int length, LinkOutcome outcome)
{
    using Outcome = LinkOutcome;
    if (accepted)
        return Verdict::Screen;
    if (length > 0)
        return Verdict::Damaged;
    switch (outcome) {
    case Outcome::None:
    case Outcome::Reply:
    case Outcome::BufferFull:
    case Outcome::NoReply:
    case Outcome::Closed:
        return Verdict::NoReply;
    case Outcome::OpenFailed:
    case Outcome::SettingRefused:
    case Outcome::HostNotFound:
    case Outcome::LookupFailed:
    case Outcome::LookupTimedOut:
    case Outcome::Refused:
    case Outcome::ConnectFailed:
    case Outcome::ConnectTimedOut:
        return Verdict::Unreachable;
    case Outcome::Interrupted:
        return Verdict::Interrupted;
    }
    return Verdict::NoReply;
}

KeyResult runExchange(const ConnectionSettings &settings, int command)
{
    DeviceLink link(settings);
    const int address = settings.adr();
    link.setWholeCheck(
        [address](const char *data, int length) { return isWholeReply(address, data, length); });
    link.open();
    KeyResult result;
    char request[KeyRequestSize];
    buildKeyRequest(result.crc, settings.adr(), static_cast<KeyCommand>(command), request);
    const LinkResult reply = link.exchange(QByteArray(request, KeyRequestSize));
    const bool accepted = checkReply(result.crc, reply.bytes.constData(), reply.bytes.size());
    if (lcPanel().isDebugEnabled())
        traceVerdict(reply, accepted);

    result.command = command;
    result.request = QByteArray(request, KeyRequestSize);
    result.reply = reply.bytes;
    result.chunks = reply.chunks;
    result.verdict = judge(accepted, reply.bytes.size(), reply.outcome);
    result.outcome = reply.outcome;
    result.end = reply.end;
    result.outcomeText = reply.text;
    result.elapsedMs = reply.elapsedMs;
    result.phrase = verdictPhrase(reply, result.verdict, settings);
    result.text = result.phrase.english();
    return result;
}
