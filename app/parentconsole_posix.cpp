// The window's streams on POSIX systems (the build chooses this file): nothing to do.

#include "parentconsole.h"

bool useParentConsole()
{
    return true;
}
