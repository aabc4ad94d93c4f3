// Placeholder until the link is written.
#include "devicelink.h"
#include <QIODevice>
DeviceLink::DeviceLink() : mDev(QStringLiteral("/dev/ttyS0")) {}
DeviceLink::~DeviceLink() { delete mDevice; }
bool DeviceLink::parseConnection(const char *) { return true; }
int DeviceLink::open() { mFirstExchange = 1; return 0; }
int DeviceLink::exchange(const char *, int) { mRxBuf[0] = 0; return 0; }
