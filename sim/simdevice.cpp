/*
 * Turns a stream of incoming bytes into key requests and answers them with reply frames, from the
 * menu or from a recording. receiveReplies cuts valid frames out of the caller's buffer,
 * handleFrame decides whether a frame gets an answer, and buildReply makes the bytes with the
 * faults worked in. The menu's place carries over from one call to the next, while unfinished
 * input stays in the caller's buffer, so the same buffer has to come back with the new bytes
 * appended.
 */
#include "simdevice.h"

#include "keyframe.h"
#include "simreplay.h"

namespace {

// A stream that never makes a frame is not kept for ever; the tail may still start one.
constexpr int MaxJunk = 4096;

// The check runs over the whole request, its CRC included, and 0 marks it valid. KeyRequestSize
// bytes must be readable at frame, which the loop condition in receiveReplies sees to.
bool crcHolds(const char *frame)
{
    quint16 crc;
    return crc16(crc, frame, KeyRequestSize) == 0;
}

// The key whose code on the wire this is; false for a code that no key has.
bool keyFromCode(unsigned char code, KeyCommand *command)
{
    for (const KeyName &name : keyNames) {
        if (keyCode(name.command) == code) {
            *command = name.command;
            return true;
        }
    }
    return false;
}

// Low byte first. The CRC covers everything already in frame, so a second call on the same reply
// covers the first CRC too.
void appendCrc(QByteArray &frame)
{
    quint16 crc;
    crc16(crc, frame.constData(), frame.size());
    frame += char(crc & 0xFF);
    frame += char(crc >> 8);
}

} // namespace

SimDevice::SimDevice(int address, const SimFaults &faults, QObject *parent)
    : QObject(parent), mAddress(address), mFaults(faults)
{
}

QString SimDevice::hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QList<QByteArray> SimDevice::receive(QByteArray &input, bool endOfInput)
{
    QList<QByteArray> bytes;
    for (const SimReply &reply : receiveReplies(input, endOfInput))
        bytes << reply.bytes;
    return bytes;
}

QList<SimReply> SimDevice::receiveReplies(QByteArray &input, bool endOfInput)
{
    QList<SimReply> replies;
    for (;;) {
        // A request may hide behind junk or a broken frame: slide one byte at a time until
        // five bytes with a valid CRC turn up.
        int start = 0;
        while (start + KeyRequestSize <= input.size() && !crcHolds(input.constData() + start))
            ++start;
        // The rest stays in input, junk included, and is scanned again with the next bytes: its
        // last four may begin a frame.
        if (start + KeyRequestSize > input.size())
            break;
        if (start > 0)
            ignore(input.left(start), QStringLiteral("bad CRC"));
        SimReply reply;
        if (handleFrame(input.mid(start, KeyRequestSize), reply))
            replies << reply;
        // The frame goes whether or not it was answered; left in place, it would be found again
        // for ever.
        input.remove(0, start + KeyRequestSize);
    }
    if (input.size() > MaxJunk) {
        // The last four bytes stay, since a frame of five may have begun in them: of 5000 bytes,
        // 4996 go.
        ignore(input.left(input.size() - (KeyRequestSize - 1)), QStringLiteral("bad CRC"));
        input.remove(0, input.size() - (KeyRequestSize - 1));
    }
    if (endOfInput && !input.isEmpty()) {
        ignore(input, input.size() < KeyRequestSize ? QStringLiteral("incomplete request")
                                                    : QStringLiteral("bad CRC"));
        input.clear();
    }
    return replies;
}

bool SimDevice::handleFrame(const QByteArray &frame, SimReply &reply)
{
    // char may be signed: address 200 would then read as -56 and not match.
    const auto address = static_cast<unsigned char>(frame[0]);
    const auto function = static_cast<unsigned char>(frame[1]);
    const auto code = static_cast<unsigned char>(frame[2]);
    // A recording may come from a device at another address than the one the tool now names.
    if (address != mAddress && !mReplay) {
        ignore(frame, QStringLiteral("address %1, not %2").arg(address).arg(mAddress));
        return false;
    }
    if (function != KeyFunctionCode) {
        ignore(frame, QStringLiteral("function code 0x%1").arg(function, 2, 16, QLatin1Char('0')));
        return false;
    }
    KeyCommand key;
    if (!keyFromCode(code, &key)) {
        ignore(frame, QStringLiteral("unknown key code 0x%1").arg(code, 2, 16, QLatin1Char('0')));
        return false;
    }
    emit message(QStringLiteral("request ") + hex(frame));
    if (mReplay) {
        if (!mReplay->next(key, &reply)) {
            emit message(QStringLiteral("replay: no recorded reply left for key \"%1\" (code "
                                        "0x%2), no answer")
                             .arg(keyLabel(key))
                             .arg(code, 2, 16, QLatin1Char('0')));
            return false;
        }
        return !reply.silent;
    }
    // The key moves the menu under the silent fault too, so its place follows the requests even
    // when nothing is answered.
    mMenu.press(key);
    if (mFaults.silent)
        return false;
    reply.bytes = buildReply(code, &reply.prefix);
    return true;
}

QByteArray SimDevice::buildReply(unsigned char code, int *prefix)
{
    // Returned before the steps below, so no CRC is added or corrupted.
    if (mFaults.hasFixedReply)
        return mFaults.fixedReply;

    QByteArray body;
    if (mFaults.codes >= 0) {
        body.reserve(mFaults.codes);
        for (int i = 0; i < mFaults.codes; ++i)
            body += char(1 + i % 5);
    } else if (mFaults.spaces >= 0) {
        body = QByteArray(mFaults.spaces, ' ');
    } else {
        body = mMenu.screen(QDateTime::currentDateTime());
    }
    if (mFaults.oversize >= 0) {
        // Three header bytes and two CRC bytes add up to the size of a request: oversize 100
        // leaves 95 for the body, 5 leaves none.
        const int size = qMax(0, mFaults.oversize - KeyRequestSize);
        // The newline keeps screen from being empty, which would leave the loop below without an
        // end.
        const QByteArray screen = body + '\n';
        body.clear();
        body.reserve(size + screen.size());
        while (body.size() < size)
            body += screen;
        body.truncate(size);
    }

    QByteArray reply;
    reply += char(mAddress);
    reply += char(KeyFunctionCode);
    reply += char(code);
    if (mFaults.validPrefixMs >= 0) {
        // The first half of the body makes a frame of its own, which the rest extends.
        reply += body.left(body.size() / 2);
        appendCrc(reply);
        if (prefix)
            *prefix = reply.size();
        // A body of 7 bytes splits into 3 and 4, and the prefix is then 3 + 3 + 2 = 8 bytes.
        body = body.mid(body.size() / 2);
    }
    reply += body;
    appendCrc(reply);
    // Flipping all bits of the last byte makes sure that it differs. With a valid prefix, the CRC
    // inside the prefix still holds.
    if (mFaults.badCrc)
        reply[reply.size() - 1] = char(reply[reply.size() - 1] ^ 0xFF);
    return reply;
}

void SimDevice::ignore(const QByteArray &bytes, const QString &reason)
{
    emit message(QStringLiteral("ignored ") + hex(bytes) + QStringLiteral(" (") + reason +
                 QLatin1Char(')'));
}
