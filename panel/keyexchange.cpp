#include "keyexchange.h"

#include "keyframe.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPanel, "tarn57k.panel", QtInfoMsg)

namespace {

// The verdict on a reply, on the link's clock: accepted, or the CRC that came against the CRC
// computed over the bytes before it.
void traceVerdict(const DeviceLink &link, int length, bool accepted)
{
    QString verdict;
    if (accepted) {
        verdict = QStringLiteral("accepted");
    } else if (length == 0) {
        verdict = QStringLiteral("rejected: no reply");
    } else if (length < 2) {
        verdict = QStringLiteral("rejected: %1 byte, too short for a CRC").arg(length);
    } else {
        quint16 computed = 0;
        crc16(computed, link.mRxBuf, length - 2);
        const quint16 received =
            quint16(quint8(link.mRxBuf[length - 2]) | quint8(link.mRxBuf[length - 1]) << 8);
        const auto hex = [](quint16 value) {
            return QLatin1String("0x") +
                   QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
        };
        verdict = QStringLiteral("rejected: CRC %1 received, %2 computed")
                      .arg(hex(received), hex(computed));
    }
    qCDebug(lcPanel).noquote() << QStringLiteral("%1 ms reply of %2 bytes %3")
                                      .arg(link.elapsedMs(), 5)
                                      .arg(length)
                                      .arg(verdict);
}

// Why a reply stopped coming before it was whole.
QString cutOffCause(const DeviceLink &link)
{
    if (link.mOutcome == DeviceLink::Outcome::Interrupted)
        return QStringLiteral("exchange interrupted");
    if (DeviceLink::transportFor(link.mDev).serial)
        return QStringLiteral("serial port %1 failed: %2").arg(link.mPeer, link.mOutcomeReason);
    return QStringLiteral("%1 closed the connection").arg(link.mPeer);
}

// The link's own words serve where nothing came; a reply of any length is told by its bytes.
QString verdictText(const DeviceLink &link, const KeyResult &result)
{
    const int length = result.reply.size();
    switch (result.verdict) {
    case Verdict::Screen:
        return QStringLiteral("%1 bytes in %2 ms").arg(length).arg(result.elapsedMs);
    case Verdict::Damaged:
        if (link.mOutcome == DeviceLink::Outcome::Reply)
            return QStringLiteral("reply of %1 bytes failed its CRC check").arg(length);
        return QStringLiteral("reply cut off after %1 bytes: %2")
            .arg(length)
            .arg(cutOffCause(link));
    case Verdict::NoReply:
    case Verdict::Unreachable:
    case Verdict::Interrupted:
        break;
    }
    return result.outcomeText;
}

} // namespace

Verdict judge(bool accepted, int length, DeviceLink::Outcome outcome)
{
    using Outcome = DeviceLink::Outcome;
    if (accepted)
        return Verdict::Screen;
    if (length > 0)
        return Verdict::Damaged;
    switch (outcome) {
    case Outcome::None:
    case Outcome::Reply:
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

KeyResult pressKey(DeviceLink &link, int command, quint16 &crc)
{
    char request[KeyRequestSize];
    buildKeyRequest(crc, link.mAdr, static_cast<KeyCommand>(command), request);
    const int length = link.exchange(request, KeyRequestSize);
    const bool accepted = checkReply(crc, link.mRxBuf, length);
    if (lcPanel().isDebugEnabled())
        traceVerdict(link, length, accepted);

    KeyResult result;
    result.command = command;
    result.request = QByteArray(request, KeyRequestSize);
    result.reply = QByteArray(link.mRxBuf, length);
    result.chunks = link.mChunks;
    result.verdict = judge(accepted, length, link.mOutcome);
    result.outcome = link.mOutcome;
    result.outcomeText = link.outcomeText();
    result.elapsedMs = link.elapsedMs();
    result.text = verdictText(link, result);
    return result;
}
