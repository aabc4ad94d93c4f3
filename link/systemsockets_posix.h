#ifndef TARN57K_SYSTEMSOCKETS_POSIX_H
#define TARN57K_SYSTEMSOCKETS_POSIX_H

// The socket headers of POSIX systems, for socketaddress.cpp (the build chooses this file).
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#endif
