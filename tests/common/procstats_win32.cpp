// What a process holds, on Windows: the process's own counters (the build chooses this file).

#include "procstats.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <vector>

namespace {

HANDLE openProcess(qint64 pid)
{
    // Reading the memory counters takes both the query and the VM read right. Null when the
    // process is gone or access is refused; otherwise the caller must close the handle.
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

// From the system's table of every process's handles: Wine's GetProcessHandleCount always gives 0.
int openDescriptorsOf(qint64 pid)
{
    // The entries of SystemExtendedHandleInformation, which MinGW's headers do not declare.
    struct Entry
    {
        // The system writes these entries as raw bytes, so the order and width of the fields must
        // stay as they are, the unused ones included; otherwise processId would be read from the
        // wrong offset.
        PVOID object;
        ULONG_PTR processId;
        ULONG_PTR handle;
        ULONG access;
        USHORT creatorBackTraceIndex;
        USHORT objectTypeIndex;
        ULONG attributes;
        ULONG reserved;
    };
    struct Table
    {
        ULONG_PTR count;
        ULONG_PTR reserved;
        // Declared with one element, but count entries follow one another in the buffer.
        Entry entries[1];
    };
    using Query = LONG(NTAPI *)(ULONG, PVOID, ULONG, PULONG);
    constexpr ULONG SystemExtendedHandleInformation = 64;
    constexpr LONG StatusInfoLengthMismatch = LONG(0xC0000004);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return -1;
    std::vector<char> buffer(1 << 16);
    LONG status;
    ULONG needed = 0;
    // The table covers the whole system and may grow between two calls, so the size just reported
    // can already be too small. Each retry therefore at least doubles the buffer: 65536 bytes
    // become 131072, or needed if that is larger.
    while ((status = query(SystemExtendedHandleInformation, buffer.data(), ULONG(buffer.size()),
                           &needed)) == StatusInfoLengthMismatch)
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed));
    if (status != 0)
        return -1;
    const auto *table = reinterpret_cast<const Table *>(buffer.data());
    const ULONG_PTR process = ULONG_PTR(pid);
    int count = 0;
    // The comparison adds 1 for a handle of this process and 0 for another's.
    for (ULONG_PTR i = 0; i < table->count; ++i)
        count += table->entries[i].processId == process;
    return count;
}

int descriptorNoise()
{
    return 64;
}

const char *nullDevice()
{
    return "NUL";
}
