// RecordFile on Windows (the build chooses this file). A handle opened with FILE_APPEND_DATA
// (and no FILE_WRITE_DATA) makes every write land at the file's end, as O_APPEND does on POSIX
// systems; the C runtime's descriptor only carries it. Whether two writers' lines can still meet
// is the file system's affair (Wine's appends, for one, can), so each write also holds a lock that
// orders the writers of all processes.

#include "recordfile.h"
#include "windowserror.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

// Windows files have no mode bits: a new one takes the rights its folder passes on, which in the
// user's own folders are the user's (and the system's and administrators').
const char *RecordFile::newFileNote()
{
    return "made when missing, with the rights its folder passes on";
}

int RecordFile::open(const QString &path, QString *reason)
{
    // Others may read the record while it grows; the file is the user's, as any file they make.
    // Reading too, as a lock needs it.
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()),
                                      FILE_APPEND_DATA | FILE_READ_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Windows refuses a folder as it refuses a file of someone else's; RecordWriter says
        // which it was.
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
    const HANDLE handle = HANDLE(_get_osfhandle(fd));
    // The lock is on a byte far past any record's end, which nobody reads or writes; a file
    // system without locks still gets the write.
    OVERLAPPED lockAt = {};
    lockAt.Offset = 0xFFFFFFFEu;
    lockAt.OffsetHigh = 0x7FFFFFFFu;
    const bool locked = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockAt);
    DWORD written = 0;
    const bool wrote = WriteFile(handle, data, DWORD(size), &written, nullptr);
    const DWORD error = GetLastError();
    if (locked)
        UnlockFileEx(handle, 0, 1, 0, &lockAt);
    if (!wrote) {
        *reason = windowsErrorText(error);
        return -1;
    }
    return qint64(written);
}

void RecordFile::close(int fd)
{
    _close(fd);
}
