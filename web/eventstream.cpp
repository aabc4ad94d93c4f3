/*
 * Writes a hub's states as server-sent events for one viewer. handling() leaves the request's
 * socket in a thread-local, so it must run before open() on the same thread; open() gives a new
 * stream to the response, which frees it. read() hands out the pending event's bytes first and
 * waits on the hub only once they are used up.
 */
#include "eventstream.h"

#include "devicehub.h"

#include <microhttpd.h>

#include <QElapsedTimer>

#include <cstring>
#include <poll.h>

namespace {

thread_local int handledSocket = -1;

} // namespace

void EventStream::handling(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info =
        connection ? MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)
                   : nullptr;
    handledSocket = info ? info->connect_fd : -1;
}

MHD_Response *EventStream::open(DeviceHub &hub, std::atomic<int> &viewers, int heartbeatMs,
                                const Language &language)
{
    auto *stream = new EventStream(hub, viewers, heartbeatMs, handledSocket, language);
    const auto read = [](void *cls, uint64_t, char *buffer, size_t max) -> ssize_t {
        return static_cast<EventStream *>(cls)->read(buffer, max);
    };
    const auto free = [](void *cls) {
        auto *stream = static_cast<EventStream *>(cls);
        --stream->mViewers;
        delete stream;
    };
    MHD_Response *response =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, read, stream, free);
    // With no response nobody else will call this, so the stream is deleted here and viewers goes
    // down: the caller must have counted the channel before open().
    if (!response)
        free(stream);
    return response;
}

ssize_t EventStream::read(char *buffer, size_t max)
{
    while (mOffset >= mPending.size()) {
        if (mHub.stopped())
            return MHD_CONTENT_READER_END_OF_STREAM;
        // Versions start at 1, so 0 means nothing was sent yet and the first state goes out
        // without a wait.
        bool changed = mSeen == 0;
        QElapsedTimer waited;
        waited.start();
        while (!changed && !mHub.stopped() && waited.elapsed() < mHeartbeatMs) {
            // A heartbeat of 600 ms is waited as 250, 250 and 100, with a look at the socket after
            // each.
            const int slice = int(qMin<qint64>(HangUpLookMs, mHeartbeatMs - waited.elapsed()));
            changed = mHub.waitForChange(mSeen, qMax(1, slice));
            if (!changed && hungUp())
                return MHD_CONTENT_READER_END_WITH_ERROR;
        }
        if (!changed) {
            if (mHub.stopped())
                return MHD_CONTENT_READER_END_OF_STREAM;
            mPending = ": heartbeat\n\n";
            mOffset = 0;
            break;
        }
        quint64 version = 0;
        const QByteArray state = mHub.snapshot(&version, mLanguage);
        // The version belongs to this very snapshot, so a change made while it is being sent ends
        // the next wait at once.
        mSeen = version;
        mPending = "event: state\ndata: " + state + "\n\n";
        mOffset = 0;
    }
    // An event of 5000 bytes with max 4096 goes out as 4096, then 904.
    const size_t n = qMin(max, size_t(mPending.size() - mOffset));
    std::memcpy(buffer, mPending.constData() + mOffset, n);
    mOffset += int(n);
    return ssize_t(n);
}

// The viewer's end of the connection closed: what it sent is all it will send, and a push
// channel's viewer sends nothing after its request.
bool EventStream::hungUp() const
{
    if (mSocket < 0)
        return false;
    // The zero timeout keeps this a look, not a wait; POLLHUP and POLLERR are reported unasked.
    pollfd fd{mSocket, POLLRDHUP, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}
