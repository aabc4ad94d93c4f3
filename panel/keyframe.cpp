/*
 * Names the keys, builds key requests and tests replies. buildKeyRequest() takes the code from
 * keyCode() and appends the crc16() of the first three bytes; checkReply() runs the same CRC over
 * a whole reply, and isWholeReply() first tests its length, address and function. The only shared
 * data are constant tables, as the CRC register is the caller's.
 */
#include "keyframe.h"

#include "phrase.h"

#include <QCoreApplication>

#include <QStringList>

#include <array>

namespace {

// The bitwise CRC folded into a table of the 256 byte values; same results, eight times fewer
// steps.
constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (int b = 0; b < 256; ++b) {
        quint16 reg = static_cast<quint16>(b);
        // For b = 0x80 seven shifts bring the set bit to the bottom and the eighth step yields
        // 0xA001, the entry for 0x80.
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1u) ? static_cast<quint16>((reg >> 1) ^ 0xA001u)
                             : static_cast<quint16>(reg >> 1);
        table[static_cast<std::size_t>(b)] = reg;
    }
    return table;
}

constexpr std::array<quint16, 256> crcTable = makeCrcTable();

} // namespace

QString keyLabel(int command)
{
    for (const KeyName &name : keyNames) {
        if (name.command == command)
            return QLatin1String(name.label);
    }
    return QStringLiteral("?");
}

bool keyFromName(const QString &name, KeyCommand *command)
{
    for (const KeyName &key : keyNames) {
        // command is written only on a match, so a caller's value survives an unknown name.
        if (name.compare(QLatin1String(key.word), Qt::CaseInsensitive) == 0 ||
            name == QLatin1String(key.label)) {
            *command = key.command;
            return true;
        }
    }
    return false;
}

QString keyNamesHelp(const Language &language)
{
    QStringList names;
    for (const KeyName &key : keyNames)
        names << Phrase("Keys", QT_TRANSLATE_NOOP("Keys", "%1 or \"%2\""))
                     .arg(QLatin1String(key.word))
                     .arg(QLatin1String(key.label))
                     .in(language);
    return names.join(QStringLiteral(", "));
}

unsigned char keyCode(KeyCommand command)
{
    // UD, and any value outside the enum, ends at code 0x00.
    switch (command) {
    case Dw:
        return 0x02;
    case Up:
        return 0x01;
    case UD:
        break;
    }
    return 0x00;
}

quint16 crc16(quint16 &crc, const char *data, int count)
{
    crc = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        crc = static_cast<quint16>((crc >> 8) ^ crcTable[(crc ^ b) & 0xFFu]);
    }
    return crc;
}

void buildKeyRequest(quint16 &crc, int address, KeyCommand command, char (&request)[KeyRequestSize])
{
    request[0] = static_cast<char>(address & 0xFF);
    request[1] = static_cast<char>(KeyFunctionCode);
    request[2] = static_cast<char>(keyCode(command));
    const quint16 c = crc16(crc, request, 3);
    // Low byte first: only in this order does the CRC over all five bytes come to 0, the condition
    // checkReply() tests.
    request[3] = static_cast<char>(c & 0xFF);
    request[4] = static_cast<char>(c >> 8);
}

bool checkReply(quint16 &crc, const char *reply, int count)
{
    if (count <= 0)
        return false;
    return crc16(crc, reply, count) == 0;
}

bool isWholeReply(int address, const char *reply, int count)
{
    // The length is tested first, so the two bytes read next exist. Narrowing address to eight
    // bits matches what buildKeyRequest() sends: 0x101 goes out, and is expected back, as 0x01.
    if (count < KeyRequestSize || quint8(reply[0]) != quint8(address) ||
        quint8(reply[1]) != KeyFunctionCode)
        return false;
    quint16 crc = 0;
    return checkReply(crc, reply, count);
}
