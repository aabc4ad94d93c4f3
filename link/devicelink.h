#ifndef TARN57K_DEVICELINK_H
#define TARN57K_DEVICELINK_H

#include "connectionsettings.h"
#include "hostlookup.h"
#include "linkoutcome.h"
#include "linkresult.h"
#include "linktrace.h"
#include "linktransport.h"
#include "serialline.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

// The transport of one exchange with the device: a serial port or a TCP connection, as the
// connection settings say. Belongs to the thread that creates it; that thread needs no event
// loop, since every wait is a blocking call.
// The link runs over a LinkTransport: a SerialLine or a TcpLine, whose connection HostConnector
// makes; what differs between systems is in files the build chooses (hostconnector_posix.cpp,
// serialline_posix.cpp, platform_posix.cpp, systemsockets_posix.h and their _win32
// counterparts).
class DeviceLink
{
public:
    using Outcome = LinkOutcome;
    using Chunk = LinkResult::Chunk;

    // The receive buffer holds a reply of at most this many bytes and a NUL after it.
    static constexpr int RxCapacity = 16383;
    // One poll waits this long for input; a time-out of t ms allows t / PollMs + 1 polls.
    static constexpr int PollMs = LinkTransport::PollMs;
    static constexpr int pollsFor(int timeoutMs) { return timeoutMs / PollMs + 1; }
    // Without a gap, a reply ends with the first poll that brings nothing after it.
    static constexpr int GapTimeoutMs = 90;

    // A host-name look-up and what it found (hostlookup.h).
    using Lookup = HostLookup;
    using Resolver = HostResolver;
    static Lookup systemLookup(const QString &host);

    // The settings of the serial line, which open() makes in this order on the opened port.
    using Setting = LinkTransport::Setting;
    // Makes one setting of the port: the baud rate given, no flow control, no parity, 8 data bits,
    // one stop bit. False when the port refuses it; its errorString() then says why.
    using SettingApplier = LinkTransport::SettingApplier;
    static bool applySetting(SerialLine &port, Setting setting, int baud);

    explicit DeviceLink(const ConnectionSettings &settings = ConnectionSettings());
    ~DeviceLink();
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    const ConnectionSettings &settings() const { return mSettings; }
    // How host names are looked up, for a test that stands in for the system's resolver; set it
    // before open().
    void setResolver(Resolver resolver) { mResolver = std::move(resolver); }
    // How serial settings are made, for a test that stands in for a port refusing what a
    // pseudo-terminal takes; set it before open().
    void setSettingApplier(SettingApplier applier) { mApplySetting = std::move(applier); }
    // Whether the bytes received so far make a whole reply. The link knows nothing of frames:
    // whoever does hands it this check. Without a gap= item, a reply then ends after the line's
    // grace of silence (LinkTransport::graceMs()) instead of a silent poll; bytes that come
    // within the grace are collected as before.
    using WholeCheck = std::function<bool(const char *data, int length)>;
    void setWholeCheck(WholeCheck check) { mIsWhole = std::move(check); }

    // Creates and opens the serial port, or prepares the TCP connection, which the exchange
    // then makes within its time-out. What went wrong the first exchange says.
    void open();

    // Writes the request (nothing when it is empty) and collects the reply until the line falls
    // silent for a poll (for the gap when the settings name one), the bytes make a whole reply
    // followed by the line's grace of silence (without a gap), the capacity is reached or no
    // reply starts within the time-out.
    LinkResult exchange(const QByteArray &request);

    // Milliseconds since open(): the clock of the trace.
    qint64 elapsedMs() const { return mClock.isValid() ? mClock.elapsed() : 0; }

private:
    LinkResult finish(Outcome outcome, int length, const char *why, ReplyEnd end = ReplyEnd::None);
    Phrase outcomePhrase(const LinkResult &result) const;

    ConnectionSettings mSettings;
    std::unique_ptr<LinkTransport> mLine;
    char mRxBuf[RxCapacity + 1];

    Resolver mResolver = &DeviceLink::systemLookup;
    SettingApplier mApplySetting = &DeviceLink::applySetting;
    WholeCheck mIsWhole;

    QString mReason;     // the system's words on the exchange under way
    Phrase mReasonWords; // the same, where the line put them in words of its own
    QVector<Chunk> mChunks;
    qint64 mRequestMs = -1;
    QElapsedTimer mClock;
};

#endif
