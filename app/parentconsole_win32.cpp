// The window's streams on Windows (the build chooses this file).

#include "parentconsole.h"
#include "textout.h"

#include <windows.h>

#include <cstdio>

namespace {

// A handle the program was given: a pipe, a file, or a console it shares.
bool given(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

bool useParentConsole()
{
    const bool output = given(STD_OUTPUT_HANDLE);
    const bool error = given(STD_ERROR_HANDLE);
    // Into a pipe or a file the lines go byte for byte as on Linux, "\n" without "\r".
    if (output)
        keepLineEnds(stdout);
    if (error)
        keepLineEnds(stderr);
    // Redirected streams stay where they were sent.
    if (output && error)
        return true;
    // Started from the Start menu or Explorer there is no console to join, and none is made.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return error;
    if (!output && std::freopen("CONOUT$", "w", stdout))
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!error)
        return std::freopen("CONOUT$", "w", stderr) != nullptr;
    return true;
}
