#ifndef TARN57K_DEVICELINK_H
#define TARN57K_DEVICELINK_H

#include "connectionsettings.h"
#include "linkoutcome.h"
#include "linkresult.h"
#include "serialline.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>

class QTcpSocket;

// The link's trace: every frame and event of an exchange, off unless asked for
// (QT_LOGGING_RULES="tarn57k.*.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcLink)

// The transport of one exchange with the device: a serial port or a TCP connection, as the
// connection settings say. Belongs to the thread that creates it; that thread needs no event
// loop, since every wait is a blocking call.
// The TCP connection is made by HostConnector and the serial port is a SerialLine; what differs
// between systems is in files the build chooses (hostconnector_posix.cpp, serialline_posix.cpp,
// platform_posix.cpp, systemsockets_posix.h and their _win32 counterparts).
class DeviceLink
{
public:
    using Outcome = LinkOutcome;
    using Chunk = LinkResult::Chunk;

    // The receive buffer holds a reply of at most this many bytes and a NUL after it.
    static constexpr int RxCapacity = 16383;
    // One poll waits this long for input; a time-out of t ms allows t / PollMs + 1 polls.
    static constexpr int PollMs = 100;
    static constexpr int pollsFor(int timeoutMs) { return timeoutMs / PollMs + 1; }
    // Without a gap, a reply ends with the first poll that brings nothing after it.
    static constexpr int GapTimeoutMs = 90;

    // What a host-name look-up found: addresses, or the resolver's reason for finding none.
    struct Lookup
    {
        QList<QHostAddress> addresses;
        bool notFound = false; // the name does not exist, as opposed to a failing resolver
        QString error;
    };
    // A blocking look-up of a host name. The link runs it on a thread of its own and stops
    // waiting for it when the exchange's time-out passes or the link's thread is asked to stop.
    using Resolver = std::function<Lookup(const QString &host)>;
    static Lookup systemLookup(const QString &host);

    // The settings of the serial line, which open() makes in this order on the opened port.
    using Setting = SerialLine::Setting;
    // Makes one setting of the port: the baud rate given, no flow control, no parity, 8 data bits,
    // one stop bit. False when the port refuses it; its errorString() then says why.
    using SettingApplier = std::function<bool(SerialLine &port, Setting setting, int baud)>;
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

    // Creates and opens the serial port, or prepares the TCP connection, which the exchange
    // then makes within its time-out. Always 0.
    int open();

    // Writes the request (nothing when it is empty) and collects the reply until the line falls
    // silent for a poll (for the gap when the settings name one), the capacity is reached or no
    // reply starts within the time-out.
    LinkResult exchange(const QByteArray &request);

    // Milliseconds since open(): the clock of the trace.
    qint64 elapsedMs() const { return mClock.isValid() ? mClock.elapsed() : 0; }

private:
    QString settingName(Setting setting) const;
    LinkResult finish(Outcome outcome, int length, const char *why);
    QString outcomeText(const LinkResult &result) const;

    ConnectionSettings mSettings;
    std::unique_ptr<SerialLine> mSerial;
    std::unique_ptr<QTcpSocket> mSocket;
    int mFirstTimeout;
    int mTimeout;
    int mFirstExchange = 0;
    char mRxBuf[RxCapacity + 1];

    Resolver mResolver = &DeviceLink::systemLookup;
    SettingApplier mApplySetting = &DeviceLink::applySetting;

    QString mOpenError;    // why the serial port did not open
    QString mSettingError; // the setting the open port refused, and why
    QString mReason;       // the system's words on the exchange under way
    QVector<Chunk> mChunks;
    qint64 mRequestMs = -1;
    int mTimeoutUsed = 0;  // the time-out of the exchange under way, in ms
    QElapsedTimer mClock;
};

#endif
