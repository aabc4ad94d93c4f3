#ifndef TARN57K_TESTS_PROCSTATS_H
#define TARN57K_TESTS_PROCSTATS_H

// What a process holds, from /proc: for soaks and leak checks of ours and of the programs that
// tests start.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <dirent.h>

// The resident memory of a process in KiB, -1 if it cannot be read.
inline qint64 residentKiBOf(qint64 pid)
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

// The descriptors a process holds (for this process, with the one that reads the list).
inline int openDescriptorsOf(qint64 pid)
{
    DIR *dir = ::opendir(QStringLiteral("/proc/%1/fd").arg(pid).toLocal8Bit().constData());
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(dir))
        count += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(dir);
    return count;
}

#endif
