#ifndef TARN57K_TESTS_TESTSOCKETS_WIN32_H
#define TARN57K_TESTS_TESTSOCKETS_WIN32_H

// The system's sockets on Windows (Winsock), for the tests that need more than Qt's (the build
// names this file).

#include <winsock2.h>
#include <ws2tcpip.h>

using TestSocket = SOCKET;

// Winsock must be started once in a process before any of its calls; Qt starts it only when it
// makes a socket of its own.
inline bool startSockets()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

inline int closeSocket(TestSocket socket)
{
    return ::closesocket(socket);
}

inline int pollSockets(pollfd *entries, ULONG count, int ms)
{
    return ::WSAPoll(entries, count, ms);
}

#endif
