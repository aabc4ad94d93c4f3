#ifndef TARN57K_DEVICELINK_H
#define TARN57K_DEVICELINK_H

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QVector>

#include <functional>

class QIODevice;
class QSerialPort;

// The link's trace: every frame and event of an exchange, off unless asked for
// (QT_LOGGING_RULES="tarn57k.*.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcLink)

// The transport of one exchange with the device: a serial port or a TCP connection, chosen by
// the connection string. Belongs to the thread that creates it; that thread needs no event loop,
// since every wait is a blocking call.
// The TCP connection is made by HostConnector; what differs between systems is in files the build
// chooses (hostconnector_posix.cpp, platform_posix.cpp). Only Linux is built and tested.
class DeviceLink
{
public:
    // The receive buffer holds a reply of at most this many bytes and a NUL after it.
    static constexpr int RxCapacity = 16383;
    // One poll waits this long for input; a time-out of t ms allows t / PollMs + 1 polls.
    static constexpr int PollMs = 100;
    static constexpr int pollsFor(int timeoutMs) { return timeoutMs / PollMs + 1; }

    // How the last exchange ended. Failures to open, set up, look up or connect end the exchange
    // as soon as they are known; only a silent device or an unanswered look-up or connection waits
    // out the time-out.
    enum class Outcome {
        None,            // no exchange yet
        Reply,           // a reply of mReplyLength bytes, ended by silence or a full buffer
        NoReply,         // connected (or the port open), but nothing within the time-out
        OpenFailed,      // the serial port could not be opened; mOutcomeReason says why
        SettingRefused,  // the serial port refused a setting; mOutcomeReason names it and why
        HostNotFound,    // the host name has no address; mOutcomeReason says why
        LookupFailed,    // the resolver failed; mOutcomeReason says why
        LookupTimedOut,  // the name server did not answer within the time-out
        Refused,         // every address of the host refused the connection
        ConnectFailed,   // the connection failed otherwise; mOutcomeReason says why
        ConnectTimedOut, // no connection came about within the time-out
        Closed,          // the peer closed the connection before or during the reply
        Interrupted,     // the thread was asked to stop
    };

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
    enum class Setting { BaudRate, FlowControl, Parity, DataBits, StopBits };
    // Makes one setting of the port: the baud rate given, no flow control, no parity, 8 data bits,
    // one stop bit. False when the port refuses it; its errorString() then says why.
    using SettingApplier = std::function<bool(QSerialPort &port, Setting setting, int baud)>;
    static bool applySetting(QSerialPort &port, Setting setting, int baud);

    // Where the window and the tools look first: the simulator's port on this machine.
    static constexpr const char *DefaultConnection = "dev=127.0.0.1:10001;adr=127";

    // The values gap= and timeout= take, in milliseconds. A gap shorter than a millisecond cannot
    // be waited for; one of 10 s is longer than any device pauses inside a reply. Ten minutes is
    // more than any line or name server needs to answer.
    static constexpr int MinGapMs = 1;
    static constexpr int MaxGapMs = 10000;
    static constexpr int MinTimeoutMs = 1;
    static constexpr int MaxTimeoutMs = 600000;

    // What a front end that reports errors refuses before it opens anything: a baud that is not a
    // positive whole number, an adr that is not a whole number from 0 to 255, a gap or timeout
    // that is not a whole number of milliseconds in its range. Empty when the string is usable,
    // else one line naming the item and its value. parseConnection itself takes anything, as the
    // window needs.
    static QString connectionError(const QString &text);

    // What the front ends call the device of a connection string: its name= item (which the link
    // itself does not use), else its dev as the link reads it.
    static QString deviceName(const QString &connection);

    DeviceLink();
    ~DeviceLink();
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    // Items "key=value" separated by ";": dev (serial port name, or host:port for TCP), baud, adr,
    // gap (mGapMs), timeout (mFirstTimeout and mTimeout). Overwrites only the keys present; a gap
    // or timeout that connectionError refuses is passed over. Always true.
    bool parseConnection(const char *text);

    // Where a dev value leads: a serial port (no ':' in it) or a TCP host and port.
    struct Transport
    {
        bool serial = true;
        QString host;     // TCP only
        quint16 port = 0; // TCP only: the low 16 bits of the number after the host
    };
    static Transport transportFor(const QString &dev);

    // Creates and opens the serial port, or prepares the TCP connection, which the exchange
    // then makes within its time-out. Always 0.
    int open();

    // Writes the request (nothing when length is 0) and collects the reply into mRxBuf until the
    // line falls silent for a poll (for mGapMs when it is set), the capacity is reached or no
    // reply starts within the time-out. Returns the number of reply bytes; mRxBuf[returned] is 0.
    // mOutcome says how it ended.
    int exchange(const char *request, int length);

    // One line on how the last exchange ended, for people: "a reply of 84 bytes",
    // "connection to 127.0.0.1:10001 refused", "host panel.example not found", ...
    QString outcomeText() const;
    // Milliseconds since open(): the clock of the trace.
    qint64 elapsedMs() const { return mClock.isValid() ? mClock.elapsed() : 0; }
    // The time-out of the last exchange (before one, of the first) as the polls make it, in
    // seconds: 6.1 for 6000 ms, 0.6 for 500, 0.1 for 50.
    double timeoutSeconds() const;

    QIODevice *mDevice = nullptr;
    QString mDev;
    int mBaud = 9600;
    int mAdr = 0;
    int mFirstTimeout = 6000;
    int mTimeout = 6000;
    int mGapTimeout = 90;
    // The silence that ends a reply, on a clock, in ms; 0 (no gap= item): one silent poll, as the
    // polls of mGapTimeout make it.
    int mGapMs = 0;
    int mFirstExchange = 0;
    char mRxBuf[RxCapacity + 1];

    Outcome mOutcome = Outcome::None;
    QString mOutcomeReason; // the system's words, where it gave any ("Permission denied")
    int mReplyLength = 0;   // the bytes the last exchange returned
    QString mPeer;          // host:port as given, or the serial port's name
    // The pieces the last reply came in, as the line delivered them: their sizes add up to the
    // reply, each with the milliseconds from the request's being written to its arrival.
    struct Chunk
    {
        int size;
        qint64 ms;
    };
    QVector<Chunk> mChunks;
    qint64 mRequestMs = -1; // on the link's clock, when the request was written; -1 if it was not
    // How host names are looked up; a test may put its own in place before open().
    Resolver mResolver = &DeviceLink::systemLookup;
    // How serial settings are made; a test may put its own in place before open(), to stand for a
    // port that refuses what a pseudo-terminal takes.
    SettingApplier mApplySetting = &DeviceLink::applySetting;

private:
    bool peerGone() const;
    QString settingName(Setting setting) const;
    int finish(Outcome outcome, int length, const char *why);

    QString mOpenError;    // why the serial port did not open
    QString mSettingError; // the setting the open port refused, and why
    QString mHost;
    quint16 mPort = 0;
    int mTimeoutUsed = 0; // the time-out of the exchange under way, in ms
    QElapsedTimer mClock;
};

#endif
