/*
 * Plays a TCP peer on loopback that is slow to take connections. The constructor listens on a port
 * the system picks and fills the waiting queue with a connection of its own, so that a further
 * client is kept waiting. accept() then takes waiting connections one at a time, the oldest first,
 * which makes the filler's the first one out. receive() and send() work on the connection accepted
 * last, so they need a successful accept() before them.
 */
#include "slowlistener.h"

#include TARN57K_TEST_SOCKETS

namespace {

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

void closeIfOpen(qintptr socket)
{
    if (socket != -1)
        closeSocket(TestSocket(socket));
}

// Waits up to ms for socket to have something to read (or a connection to accept).
bool readable(qintptr socket, int ms)
{
    pollfd entry{};
    entry.fd = TestSocket(socket);
    entry.events = POLLIN;
    return pollSockets(&entry, 1, ms) > 0;
}

} // namespace

SlowListener::SlowListener()
{
    if (!startSockets())
        return;
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    const TestSocket listener = ::socket(AF_INET, SOCK_STREAM, 0);
    mListener = qintptr(listener);
    // Binding to port 0 lets the system choose; getsockname() writes the real port back into
    // address, where fill() needs it.
    mValid = ::bind(listener, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
             ::listen(listener, 0) == 0 &&
             ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    mPort = ntohs(address.sin_port);
    mValid = mValid && fill();
}

SlowListener::~SlowListener()
{
    for (qintptr socket : {mAccepted, mFiller, mListener})
        closeIfOpen(socket);
}

// With a backlog of 0 one waiting connection fills the queue.
bool SlowListener::fill()
{
    const sockaddr_in address = loopback(mPort);
    closeIfOpen(mFiller);
    const TestSocket filler = ::socket(AF_INET, SOCK_STREAM, 0);
    mFiller = qintptr(filler);
    // The system completes the handshake without accept(), so this blocking connect returns at
    // once if the queue has room.
    return ::connect(filler, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

bool SlowListener::accept(int ms)
{
    if (!readable(mListener, ms))
        return false;
    // The earlier connection is closed only once a new one is waiting; a timeout leaves it in use.
    closeIfOpen(mAccepted);
    mAccepted = qintptr(::accept(TestSocket(mListener), nullptr, nullptr));
    return mAccepted != -1;
}

QByteArray SlowListener::receive(int count)
{
    QByteArray bytes;
    char buffer[64];
    // Each wait may last 5 seconds. A peer that closes makes recv() return 0, so the result may be
    // shorter than count.
    while (bytes.size() < count && readable(mAccepted, 5000)) {
        const auto n = ::recv(TestSocket(mAccepted), buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        bytes.append(buffer, int(n));
    }
    return bytes;
}

bool SlowListener::send(const QByteArray &bytes)
{
    return ::send(TestSocket(mAccepted), bytes.constData(), bytes.size(), 0) == bytes.size();
}
