#ifndef TARN57K_SYSTEMSOCKETS_WIN32_H
#define TARN57K_SYSTEMSOCKETS_WIN32_H

// The socket headers of Windows (Winsock), for socketaddress.cpp (the build chooses this file).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#endif
