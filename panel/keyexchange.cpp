#include "keyexchange.h"

#include "devicelink.h"
#include "keyframe.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPanel, "tarn57k.panel", QtInfoMsg)

namespace {

// The verdict on a reply, on the link's clock: accepted, or the CRC that came against the CRC
// computed over the bytes before it.
void traceVerdict(const DeviceLink &link, const KeyReply &reply)
{
    QString verdict;
    if (reply.accepted) {
        verdict = QStringLiteral("accepted");
    } else if (reply.length == 0) {
        verdict = QStringLiteral("rejected: no reply");
    } else if (reply.length < 2) {
        verdict = QStringLiteral("rejected: %1 byte, too short for a CRC").arg(reply.length);
    } else {
        quint16 computed = 0;
        crc16(computed, link.mRxBuf, reply.length - 2);
        const quint16 received = quint16(quint8(link.mRxBuf[reply.length - 2]) |
                                         quint8(link.mRxBuf[reply.length - 1]) << 8);
        const auto hex = [](quint16 value) {
            return QLatin1String("0x") +
                   QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
        };
        verdict = QStringLiteral("rejected: CRC %1 received, %2 computed")
                      .arg(hex(received), hex(computed));
    }
    qCDebug(lcPanel).noquote() << QStringLiteral("%1 ms reply of %2 bytes %3")
                                      .arg(link.elapsedMs(), 5)
                                      .arg(reply.length)
                                      .arg(verdict);
}

} // namespace

KeyReply pressKey(DeviceLink &link, int command, quint16 &crc)
{
    char request[KeyRequestSize];
    buildKeyRequest(crc, link.mAdr, static_cast<KeyCommand>(command), request);
    KeyReply reply;
    reply.length = link.exchange(request, KeyRequestSize);
    reply.accepted = checkReply(crc, link.mRxBuf, reply.length);
    if (lcPanel().isDebugEnabled())
        traceVerdict(link, reply);
    return reply;
}
