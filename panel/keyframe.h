#ifndef TARN57K_KEYFRAME_H
#define TARN57K_KEYFRAME_H

#include "language.h"

#include <QString>

// The key of one exchange, as the window's three buttons produce it.
enum KeyCommand : int {
    Dw = 1, // button "<"
    Up = 2, // button ">"
    UD = 3, // button "<>"
};

// The names a key goes by: its label on the device ("<", ">", "<>"), which every front end shows,
// and the word a shell takes without quoting ("dw", "up", "ud").
struct KeyName
{
    KeyCommand command;
    const char *label;
    const char *word;
};
constexpr KeyName keyNames[] = {
    {Dw, "<", "dw"},
    {Up, ">", "up"},
    {UD, "<>", "ud"},
};
// The label of a key command; "?" for a value that is none.
QString keyLabel(int command);
// A key by its word or its label, the word in any case. False for anything else.
bool keyFromName(const QString &name, KeyCommand *command);
// The names for a usage line: "dw or \"<\", up or \">\", ud or \"<>\"".
QString keyNamesHelp(const Language &language = Language::user());

// A key request is always five bytes: address, function 0x42, key code, CRC low, CRC high.
constexpr int KeyRequestSize = 5;
constexpr unsigned char KeyFunctionCode = 0x42;

// The key code on the wire; the codes run opposite to the command values.
unsigned char keyCode(KeyCommand command);

// CRC-16/MODBUS (reflected 0xA001, initial 0xFFFF, no final XOR) of count bytes. The caller owns
// the register: it is set to 0xFFFF, the bytes run through it and the final value stays in it.
quint16 crc16(quint16 &crc, const char *data, int count);

// Fills request with the key request for the low eight bits of address; leaves its CRC in crc.
void buildKeyRequest(quint16 &crc, int address, KeyCommand command,
                     char (&request)[KeyRequestSize]);

// A reply is accepted when it is non-empty and the CRC over all its bytes, its own two CRC bytes
// included, is 0. An empty reply leaves crc untouched; any other leaves the CRC over the reply.
bool checkReply(quint16 &crc, const char *reply, int count);

// Whether bytes are a whole reply from the device at address: at least five bytes, starting
// with the address and the key function, their CRC valid. The link ends a reply on it.
bool isWholeReply(int address, const char *reply, int count);

#endif
