#include "eventstream.h"

#include "devicehub.h"

#include <microhttpd.h>

#include <cstring>

MHD_Response *EventStream::open(DeviceHub &hub, std::atomic<int> &viewers, int heartbeatMs)
{
    auto *stream = new EventStream(hub, viewers, heartbeatMs);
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
    if (!response)
        free(stream);
    return response;
}

ssize_t EventStream::read(char *buffer, size_t max)
{
    while (mOffset >= mPending.size()) {
        if (mHub.stopped())
            return MHD_CONTENT_READER_END_OF_STREAM;
        if (mSeen != 0 && !mHub.waitForChange(mSeen, mHeartbeatMs)) {
            if (mHub.stopped())
                return MHD_CONTENT_READER_END_OF_STREAM;
            mPending = ": heartbeat\n\n";
            mOffset = 0;
            break;
        }
        quint64 version = 0;
        const QByteArray state = mHub.snapshot(&version);
        mSeen = version;
        mPending = "event: state\ndata: " + state + "\n\n";
        mOffset = 0;
    }
    const size_t n = qMin(max, size_t(mPending.size() - mOffset));
    std::memcpy(buffer, mPending.constData() + mOffset, n);
    mOffset += int(n);
    return ssize_t(n);
}
