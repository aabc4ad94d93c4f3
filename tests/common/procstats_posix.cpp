// What a process holds, on Linux: from /proc (the build chooses this file).

#include "procstats.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <dirent.h>

// The value is in KiB: "VmRSS:   5120 kB" loses its six-character label, is trimmed to "5120 kB"
// and gives 5120. A process without that line, such as a zombie, ends at -1.
qint64 residentKiBOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int openDescriptorsOf(qint64 pid)
{
    DIR *dir = ::opendir(QStringLiteral("/proc/%1/fd").arg(pid).toLocal8Bit().constData());
    if (!dir)
        return -1;
    int count = 0;
    // Skips "." and ".."; the other names are descriptor numbers, never starting with a dot.
    while (const dirent *entry = ::readdir(dir))
        count += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(dir);
    return count;
}

int descriptorNoise()
{
    return 0;
}

const char *nullDevice()
{
    return "/dev/null";
}
