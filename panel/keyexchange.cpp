#include "keyexchange.h"

#include "devicelink.h"
#include "keyframe.h"

KeyReply pressKey(DeviceLink &link, int command, quint16 &crc)
{
    char request[KeyRequestSize];
    buildKeyRequest(crc, link.mAdr, static_cast<KeyCommand>(command), request);
    KeyReply reply;
    reply.length = link.exchange(request, KeyRequestSize);
    reply.accepted = checkReply(crc, link.mRxBuf, reply.length);
    return reply;
}
