#ifndef TARN57K_TESTS_TESTSOCKETS_POSIX_H
#define TARN57K_TESTS_TESTSOCKETS_POSIX_H

// The system's sockets on Linux, for the tests that need more than Qt's (the build names this
// file).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using TestSocket = int;

inline bool startSockets()
{
    return true;
}

inline int closeSocket(TestSocket socket)
{
    return ::close(socket);
}

inline int pollSockets(pollfd *entries, nfds_t count, int ms)
{
    return ::poll(entries, count, ms);
}

#endif
