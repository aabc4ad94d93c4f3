#ifndef TARN57K_WINDOWSERROR_H
#define TARN57K_WINDOWSERROR_H

#include <QString>

// Windows' own words on an error code (GetLastError(), WSAGetLastError()), without the full stop
// and line break its messages end with, so that they fit in "cannot open COM7: <words>".
// Windows only (windowserror_win32.cpp).
QString windowsErrorText(unsigned long error);

#endif
