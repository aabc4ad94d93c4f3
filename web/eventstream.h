#ifndef TARN57K_EVENTSTREAM_H
#define TARN57K_EVENTSTREAM_H

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <sys/types.h>

class DeviceHub;
class Language;
struct MHD_Connection;
struct MHD_Response;

// One viewer's push channel of server-sent events, as a libmicrohttpd answer read on the
// connection's own thread: every device's state, and a heartbeat when nothing changed for a
// while. It keeps the state it sent last and the rest of the event being written, so that a
// viewer that reads slowly gets the newest state when it is ready for more, never a queue of old
// ones. While it waits for a change it looks at its socket a few times a second, so that a viewer
// who has gone (a closed tab) gives its place back at once, not at the next heartbeat.
class EventStream
{
public:
    // An answer that never ends, until the hub stops or the viewer leaves; viewers counts the
    // channels open, and goes down when this one ends. Its words are in the viewer's language.
    // Null when libmicrohttpd cannot make it.
    static MHD_Response *open(DeviceHub &hub, std::atomic<int> &viewers, int heartbeatMs,
                              const Language &language);

    // The connection whose request this thread is handling: the server names it before the
    // routes run, so that a channel they open knows its socket. Each connection has a thread of
    // its own, on which both its request and its channel's reads run.
    static void handling(MHD_Connection *connection);

    // How often a waiting channel looks whether its viewer has hung up.
    static constexpr int HangUpLookMs = 250;

private:
    EventStream(DeviceHub &hub, std::atomic<int> &viewers, int heartbeatMs, int socket,
                const Language &language)
        : mHub(hub), mViewers(viewers), mHeartbeatMs(heartbeatMs), mSocket(socket),
          mLanguage(language)
    {
    }
    ssize_t read(char *buffer, size_t max);
    bool hungUp() const;

    DeviceHub &mHub;
    std::atomic<int> &mViewers;
    const int mHeartbeatMs;
    const int mSocket; // -1: unknown, never looked at
    const Language &mLanguage;
    quint64 mSeen = 0;
    QByteArray mPending;
    int mOffset = 0;
};

#endif
