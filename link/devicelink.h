#ifndef TARN57K_DEVICELINK_H
#define TARN57K_DEVICELINK_H

#include <QString>

class QIODevice;

// The transport of one exchange with the device: a serial port or a TCP connection, chosen by
// the connection string. Belongs to the thread that creates it; that thread needs no event loop,
// since every wait is a blocking call.
class DeviceLink
{
public:
    // The receive buffer holds a reply of at most this many bytes and a NUL after it.
    static constexpr int RxCapacity = 16383;
    // One poll waits this long for input; a time-out of t ms allows t / PollMs + 1 polls.
    static constexpr int PollMs = 100;
    static constexpr int pollsFor(int timeoutMs) { return timeoutMs / PollMs + 1; }

    DeviceLink();
    ~DeviceLink();
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    // Items "key=value" separated by ";": dev (serial port name, or host:port for TCP), baud, adr.
    // Overwrites only the keys present. Always true.
    bool parseConnection(const char *text);

    // Where a dev value leads: a serial port (no ':' in it) or a TCP host and port.
    struct Transport
    {
        bool serial = true;
        QString host;     // TCP only
        quint16 port = 0; // TCP only: the low 16 bits of the number after the host
    };
    static Transport transportFor(const QString &dev);

    // Creates and opens the serial port, or starts the TCP connection. Always 0.
    int open();

    // Writes the request (nothing when length is 0) and collects the reply into mRxBuf until the
    // line falls silent for a poll, the capacity is reached or no reply starts within the
    // time-out. Returns the number of reply bytes; mRxBuf[returned] is 0.
    int exchange(const char *request, int length);

    QIODevice *mDevice = nullptr;
    QString mDev;
    int mBaud = 9600;
    int mAdr = 0;
    int mFirstTimeout = 6000;
    int mTimeout = 6000;
    int mGapTimeout = 90;
    int mFirstExchange = 0;
    char mRxBuf[RxCapacity + 1];

private:
    // The TCP peer that open() connects to, kept for completing the connection in exchange().
    QString mHost;
    quint16 mPort = 0;
};

#endif
