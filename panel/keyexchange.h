#ifndef TARN57K_KEYEXCHANGE_H
#define TARN57K_KEYEXCHANGE_H

#include <QtGlobal>

class DeviceLink;

// What one key press brought back: the reply is in the link's mRxBuf, length bytes long.
struct KeyReply
{
    int length = 0;
    bool accepted = false;
};

// One key press on an opened link: sends the key request for the link's address and command,
// collects the reply and tests it. The CRC register ends as checkReply leaves it: the request's
// CRC after silence, the CRC over a reply that failed its check, 0 for an accepted one.
KeyReply pressKey(DeviceLink &link, int command, quint16 &crc);

#endif
