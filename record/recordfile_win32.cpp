// RecordFile on Windows (the build chooses this file). A handle opened with FILE_APPEND_DATA
// only makes every write land at the file's end in one piece, as O_APPEND does on POSIX systems;
// the C runtime's descriptor only carries it.

#include "recordfile.h"
#include "windowserror.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

int RecordFile::open(const QString &path, QString *reason)
{
    // Others may read the record while it grows; the file is the user's, as any file they make.
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), FILE_APPEND_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *reason = windowsErrorText(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(intptr_t(handle), _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        *reason = windowsErrorText(ERROR_TOO_MANY_OPEN_FILES);
        CloseHandle(handle);
    }
    return fd;
}

qint64 RecordFile::write(int fd, const char *data, qint64 size, QString *reason)
{
    DWORD written = 0;
    if (!WriteFile(HANDLE(_get_osfhandle(fd)), data, DWORD(size), &written, nullptr)) {
        *reason = windowsErrorText(GetLastError());
        return -1;
    }
    return qint64(written);
}

void RecordFile::close(int fd)
{
    _close(fd);
}
