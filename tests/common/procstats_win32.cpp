// What a process holds, on Windows: the process's own counters (the build chooses this file).

#include "procstats.h"

#include <windows.h>
#include <psapi.h>

namespace {

HANDLE openProcess(qint64 pid)
{
    return OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, DWORD(pid));
}

} // namespace

qint64 residentKiBOf(qint64 pid)
{
    const HANDLE process = openProcess(pid);
    if (!process)
        return -1;
    PROCESS_MEMORY_COUNTERS counters = {};
    const bool read = GetProcessMemoryInfo(process, &counters, sizeof counters);
    CloseHandle(process);
    return read ? qint64(counters.WorkingSetSize / 1024) : -1;
}

int openDescriptorsOf(qint64 pid)
{
    const HANDLE process = openProcess(pid);
    if (!process)
        return -1;
    DWORD handles = 0;
    const bool read = GetProcessHandleCount(process, &handles);
    CloseHandle(process);
    return read ? int(handles) : -1;
}

// A process holds handles from its start; Wine gives 0 for any process, as it does not count them.
const char *uncountedDescriptors()
{
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0)
        return nullptr;
    return "the system does not count a process's handles (Wine's GetProcessHandleCount gives 0), "
           "so a leak of them cannot be seen";
}

const char *nullDevice()
{
    return "NUL";
}
