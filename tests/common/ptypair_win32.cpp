// PtyPair on Windows (the build chooses this file): Windows has no pseudo-terminal that a program
// opens as a serial port (its pseudo-consoles are consoles), so a pair is never valid and the
// device's end hears and says nothing.

#include "ptypair.h"

PtyPair::PtyPair() = default;

PtyPair::~PtyPair() = default;

QByteArray PtyPair::receive(int, int)
{
    return QByteArray();
}

bool PtyPair::staysSilent(int)
{
    return false;
}

bool PtyPair::send(const QByteArray &)
{
    return false;
}

bool PtyPair::line(Line *) const
{
    return false;
}

bool PtyPair::makeRaw()
{
    return false;
}

PtyNameHold::PtyNameHold(const QString &) {}

PtyNameHold::~PtyNameHold() = default;
