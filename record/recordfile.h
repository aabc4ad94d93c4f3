#ifndef TARN57K_RECORDFILE_H
#define TARN57K_RECORDFILE_H

#include <QString>

// The system's calls behind RecordWriter: a file opened for appending, each write going to its
// end in one call. recordfile_posix.cpp and recordfile_win32.cpp, chosen by the build.
namespace RecordFile {

// Opens path for appending, creating it readable and writable by its owner only when missing: a
// descriptor, or -1 with the system's reason in reason.
int open(const QString &path, QString *reason);
// Writes size bytes in one call: the count written, or -1 with the system's reason in reason.
qint64 write(int fd, const char *data, qint64 size, QString *reason);
void close(int fd);
// How a new record is made, for help texts: "made with mode 0600 when missing".
const char *newFileNote();

} // namespace RecordFile

#endif
