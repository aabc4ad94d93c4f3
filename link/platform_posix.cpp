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

QString Platform::openFailureHint(const QString &port, const QString &reason)
{
    // Serial devices belong to a group whose members may use them; say which.
    struct stat info
    {
    };
    if (reason != QString::fromLocal8Bit(std::strerror(EACCES)) ||
        ::stat(QFile::encodeName(port).constData(), &info) != 0)
        return QString();
    const group *owner = ::getgrgid(info.st_gid);
    return owner ? QStringLiteral(" (is your user in the group %1?)")
                       .arg(QString::fromLocal8Bit(owner->gr_name))
                 : QString();
}
