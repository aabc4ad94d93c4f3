// Platform on POSIX systems (the build chooses this file).

#include "platform.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>

QString Platform::defaultSerialPort()
{
    return QStringLiteral("/dev/ttyS0");
}

QString Platform::openFailureReason(const QString &port, const QString &reason)
{
    // A file that is no terminal refuses the line settings with ENOTTY, whose words
    // ("Inappropriate ioctl for device") name neither the port nor the mistake.
    if (reason == QString::fromLocal8Bit(std::strerror(ENOTTY)))
        return QStringLiteral("%1 is not a serial port").arg(port);
    // Serial devices belong to a group whose members may use them; say which.
    struct stat info
    {
    };
    if (reason != QString::fromLocal8Bit(std::strerror(EACCES)) ||
        ::stat(QFile::encodeName(port).constData(), &info) != 0)
        return reason;
    const group *owner = ::getgrgid(info.st_gid);
    return owner ? QStringLiteral("%1 (is your user in the group %2?)")
                       .arg(reason, QString::fromLocal8Bit(owner->gr_name))
                 : reason;
}

QString Platform::serialPortNames()
{
    return QStringLiteral("such as /dev/ttyUSB0");
}

// Any file may be a serial device, however it is named: the open says whether it is one.
QString Platform::serialPortPath(const QString &dev)
{
    return dev;
}

QString Platform::serialPortRefusal(const QString &)
{
    return QString();
}
