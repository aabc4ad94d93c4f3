// Platform on POSIX systems (the build chooses this file).

#include "platform.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Whether the process has the group, as its own or as one of its supplementary groups.
bool inGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? size_t(count) : 0);
    if (count <= 0 || ::getgroups(count, groups.data()) < 0)
        return false;
    return std::find(groups.cbegin(), groups.cend(), gid) != groups.cend();
}

} // namespace

QString Platform::defaultSerialPort()
{
    return QStringLiteral("/dev/ttyS0");
}

Phrase Platform::openFailureReason(const QString &port, const QString &reason)
{
    // A file that is no terminal refuses the line settings with ENOTTY, whose words
    // ("Inappropriate ioctl for device") name neither the port nor the mistake.
    if (reason == QString::fromLocal8Bit(std::strerror(ENOTTY)))
        return Phrase("Verdict", QT_TRANSLATE_NOOP("Verdict", "%1 is not a serial port")).arg(port);
    // Serial devices belong to a group whose members may use them: say which, where the group
    // may read and write the device and the user is not in it. Where it may not, joining it
    // would not help: say who may.
    struct stat info
    {
    };
    if (reason != QString::fromLocal8Bit(std::strerror(EACCES)) ||
        ::stat(QFile::encodeName(port).constData(), &info) != 0)
        return Phrase::verbatim(reason);
    const auto mayUse = [&info](mode_t read, mode_t write) {
        return (info.st_mode & (read | write)) == (read | write);
    };
    // Where anybody may, the mode is not what refused.
    if (mayUse(S_IROTH, S_IWOTH))
        return Phrase::verbatim(reason);
    if (mayUse(S_IRGRP, S_IWGRP)) {
        const group *owners = ::getgrgid(info.st_gid);
        if (inGroup(info.st_gid) || !owners)
            return Phrase::verbatim(reason);
        return Phrase("Verdict", QT_TRANSLATE_NOOP("Verdict", "%1 (is your user in the group %2?)"))
            .arg(reason)
            .arg(QString::fromLocal8Bit(owners->gr_name));
    }
    if (!mayUse(S_IRUSR, S_IWUSR))
        return Phrase::verbatim(reason);
    const passwd *owner = ::getpwuid(info.st_uid);
    if (!owner)
        return Phrase("Verdict",
                      QT_TRANSLATE_NOOP("Verdict", "%1 (only its owner, user %2, may open it)"))
            .arg(reason)
            .arg(qint64(info.st_uid));
    return Phrase("Verdict", QT_TRANSLATE_NOOP("Verdict", "%1 (only its owner, %2, may open it)"))
        .arg(reason)
        .arg(QString::fromLocal8Bit(owner->pw_name));
}

Phrase Platform::serialPortNames()
{
    return Phrase("Connection", QT_TRANSLATE_NOOP("Connection", "such as %1"))
        .arg(QStringLiteral("/dev/ttyUSB0"));
}

// Any file may be a serial device, however it is named: the open says whether it is one.
QString Platform::serialPortPath(const QString &dev)
{
    return dev;
}

Phrase Platform::serialPortRefusal(const QString &)
{
    return Phrase();
}
