#ifndef TARN57K_EVENTSTREAM_H
#define TARN57K_EVENTSTREAM_H

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <sys/types.h>

class DeviceHub;
struct MHD_Response;

// One viewer's push channel of server-sent events, as a libmicrohttpd answer read on the
// connection's own thread: every device's state, and a heartbeat when nothing changed for a
// while. It keeps the state it sent last and the rest of the event being written, so that a
// viewer that reads slowly gets the newest state when it is ready for more, never a queue of old
// ones.
class EventStream
{
public:
    // An answer that never ends, until the hub stops or the viewer leaves; viewers counts the
    // channels open, and goes down when this one ends. Null when libmicrohttpd cannot make it.
    static MHD_Response *open(DeviceHub &hub, std::atomic<int> &viewers, int heartbeatMs);

private:
    EventStream(DeviceHub &hub, std::atomic<int> &viewers, int heartbeatMs)
        : mHub(hub), mViewers(viewers), mHeartbeatMs(heartbeatMs)
    {
    }
    ssize_t read(char *buffer, size_t max);

    DeviceHub &mHub;
    std::atomic<int> &mViewers;
    const int mHeartbeatMs;
    quint64 mSeen = 0;
    QByteArray mPending;
    int mOffset = 0;
};

#endif
