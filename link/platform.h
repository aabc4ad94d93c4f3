#ifndef TARN57K_PLATFORM_H
#define TARN57K_PLATFORM_H

#include "phrase.h"

#include <QString>

// What the link does differently from one system to the next, apart from the look-up and the
// connect (HostConnector). Each system has its file, chosen by the build: platform_posix.cpp.
class Platform
{
public:
    // The port a link talks to before a connection string names one.
    static QString defaultSerialPort();
    // Why a port did not open, for "cannot open <port>: <why>": the system's reason, put plainly
    // where it misleads and with a hint where one helps.
    static Phrase openFailureReason(const QString &port, const QString &reason);
    // The serial ports' names as help gives them: "such as /dev/ttyUSB0".
    static Phrase serialPortNames();
    // What the system opens for a connection string's serial port, such as \\.\COM10 for
    // COM10 on Windows; empty when the name can name no port here.
    static QString serialPortPath(const QString &dev);
    // Why dev cannot name a serial port here, a whole refusal that names it: "dev=COM0 is not a
    // serial port (...)"; empty when it can.
    static Phrase serialPortRefusal(const QString &dev);
};

#endif
