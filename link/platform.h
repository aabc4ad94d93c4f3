#ifndef TARN57K_PLATFORM_H
#define TARN57K_PLATFORM_H

#include <QString>

// What the link does differently from one system to the next, apart from the look-up and the
// connect (HostConnector). Each system has its file, chosen by the build: platform_posix.cpp.
class Platform
{
public:
    // The port a link talks to before a connection string names one.
    static QString defaultSerialPort();
    // A hint to add to "cannot open <port>: <reason>", with its leading blank, or nothing.
    static QString openFailureHint(const QString &port, const QString &reason);
};

#endif
