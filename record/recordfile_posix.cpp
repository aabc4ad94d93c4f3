// RecordFile on POSIX systems (the build chooses this file).

#include "recordfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads errno, so call it straight after the failed call, before anything else can change it.
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

const char *RecordFile::newFileNote()
{
    return "made with mode 0600 when missing";
}

int RecordFile::open(const QString &path, QString *reason)
{
    // 0600 counts only when the file is created; an existing one keeps its mode. O_NOCTTY keeps a
    // path that names a terminal from becoming the controlling one.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        *reason = systemReason();
    return fd;
}

qint64 RecordFile::write(int fd, const char *data, qint64 size, QString *reason)
{
    ssize_t written = -1;
    // EINTR means that nothing was written yet, so the retry cannot duplicate bytes. A short count
    // is returned as it is.
    do
        written = ::write(fd, data, size_t(size));
    while (written < 0 && errno == EINTR);
    if (written < 0)
        *reason = systemReason();
    return written;
}

void RecordFile::close(int fd)
{
    ::close(fd);
}
