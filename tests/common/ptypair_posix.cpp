// PtyPair on Linux (the build chooses this file).

#include "ptypair.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The number of bits per second of a termios speed; -1 for one not in the table.
int baudOf(speed_t speed)
{
    // A speed_t is a code that need not equal the rate, so it is looked up rather than converted.
    // B0 gives 0, while a speed left out here, such as B2000000, gives -1.
    static const struct
    {
        speed_t speed;
        int baud;
    } speeds[] = {{B0, 0},           {B50, 50},         {B75, 75},          {B110, 110},
                  {B134, 134},       {B150, 150},       {B200, 200},        {B300, 300},
                  {B600, 600},       {B1200, 1200},     {B1800, 1800},      {B2400, 2400},
                  {B4800, 4800},     {B9600, 9600},     {B19200, 19200},    {B38400, 38400},
                  {B57600, 57600},   {B115200, 115200}, {B230400, 230400},  {B460800, 460800},
                  {B500000, 500000}, {B921600, 921600}, {B1000000, 1000000}};
    for (const auto &entry : speeds)
        if (entry.speed == speed)
            return entry.baud;
    return -1;
}

} // namespace

PtyPair::PtyPair()
{
    // The pair keeps its own slave descriptor open beside the tool's. Without it, reads on the
    // master would fail as soon as the tool closed its port.
    mValid = ::openpty(&mMaster, &mSlave, mName, nullptr, nullptr) == 0;
}

PtyPair::~PtyPair()
{
    if (mValid) {
        ::close(mSlave);
        ::close(mMaster);
    }
}

QByteArray PtyPair::receive(int count, int waitMs)
{
    QByteArray bytes;
    pollfd readable{mMaster, POLLIN, 0};
    char buffer[64];
    // waitMs starts afresh at each poll, so it limits the gap between bytes and not the whole
    // call. A read takes all that is there, up to 64 bytes: with count 5 and 8 bytes waiting, 8
    // are returned. A hangup also wakes the poll; the read then fails and ends the loop.
    while (mValid && bytes.size() < count && ::poll(&readable, 1, waitMs) > 0) {
        const ssize_t n = ::read(mMaster, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, int(n));
    }
    return bytes;
}

bool PtyPair::staysSilent(int waitMs)
{
    pollfd readable{mMaster, POLLIN, 0};
    // Only a timeout gives 0; data or a hangup gives 1 and an error -1. Nothing is read, so bytes
    // that broke the silence are still there for receive().
    return mValid && ::poll(&readable, 1, waitMs) == 0;
}

bool PtyPair::send(const QByteArray &bytes)
{
    return mValid &&
           ::write(mMaster, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
}

bool PtyPair::makeRaw()
{
    termios settings{};
    if (!mValid || ::tcgetattr(mSlave, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    // The settings belong to the terminal and not to the descriptor, so they also hold for whoever
    // opens the slave by name.
    return ::tcsetattr(mSlave, TCSANOW, &settings) == 0;
}

bool PtyPair::line(Line *line) const
{
    termios settings{};
    if (!mValid || ::tcgetattr(mSlave, &settings) != 0)
        return false;
    line->inputBaud = baudOf(::cfgetispeed(&settings));
    line->outputBaud = baudOf(::cfgetospeed(&settings));
    // The size is a field of several bits, so it is masked and compared as a whole; testing single
    // bits would confuse CS8 with CS6 or CS7.
    switch (settings.c_cflag & CSIZE) {
    case CS5:
        line->dataBits = 5;
        break;
    case CS6:
        line->dataBits = 6;
        break;
    case CS7:
        line->dataBits = 7;
        break;
    case CS8:
        line->dataBits = 8;
        break;
    }
    line->parity = settings.c_cflag & PARENB;
    line->twoStopBits = settings.c_cflag & CSTOPB;
    line->hardwareFlowControl = settings.c_cflag & CRTSCTS;
    line->softwareFlowControl = settings.c_iflag & (IXON | IXOFF);
    return true;
}

// O_NOCTTY keeps the slave from becoming this process's controlling terminal, and O_CLOEXEC keeps
// started programs from inheriting the descriptor and holding the name longer than this object
// does.
PtyNameHold::PtyNameHold(const QString &path)
    : mFd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
}

PtyNameHold::~PtyNameHold()
{
    if (mFd >= 0)
        ::close(mFd);
}
