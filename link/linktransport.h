#ifndef TARN57K_LINKTRANSPORT_H
#define TARN57K_LINKTRANSPORT_H

#include "hostlookup.h"
#include "linkoutcome.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class ConnectionSettings;
class SerialLine;

// The line an exchange of the link runs over: a serial port (SerialLine) or a TCP connection
// (TcpLine). The link opens it, has it made ready for each request, writes the request and reads
// the reply in waits no longer than a poll. Belongs to the thread that creates it; every wait is
// a blocking call.
class LinkTransport
{
public:
    // One poll waits this long for input; a time-out of t ms allows t / PollMs + 1 polls.
    static constexpr int PollMs = 100;

    // How making the line ready for a request ended: outcome None when it is ready; otherwise
    // the outcome that ends the exchange, the system's words on it and why, for the trace.
    struct Readiness
    {
        LinkOutcome outcome = LinkOutcome::None;
        QString reason;
        const char *why = "";
    };

    // The settings of a serial line, in the order they are made on the opened port.
    enum class Setting { BaudRate, FlowControl, Parity, DataBits, StopBits };
    // Makes one setting of a serial port; false when the port refuses it.
    using SettingApplier = std::function<bool(SerialLine &port, Setting setting, int baud)>;

    // The line the settings name, not yet opened: the one place where serial and TCP part.
    static std::unique_ptr<LinkTransport> create(const ConnectionSettings &settings,
                                                 const HostResolver &resolver,
                                                 const SettingApplier &applier);
    // What the settings name, as an exchange's result gives it: the serial port's name, or
    // host:port.
    static QString peerName(const ConnectionSettings &settings);

    virtual ~LinkTransport() = default;

    // Opens a serial port and sets it up, or prepares a TCP connection, which ready() makes.
    // clock is the link's, for the times in the trace; it outlives the line.
    virtual void open(const QElapsedTimer &clock) = 0;
    // Makes the line ready for a request, spending the exchange's polls on it where it waits.
    virtual Readiness ready(int &polls) = 0;
    // Writes all of data; false when the line failed.
    virtual bool write(const QByteArray &data) = 0;
    // Waits up to waitMs for input and reads what has come, at most size bytes: the count, 0
    // when nothing came, -1 when the line went away (closed by the peer, or the port failed).
    virtual qint64 read(char *data, qint64 size, int waitMs) = 0;
    // The system's words on the last failure; empty where it gave none, as for a TCP peer that
    // closed the connection.
    virtual QString errorString() const = 0;
    // The silence the link still waits for after bytes that make a whole reply, in case the
    // reply only began with something that looks whole: more bytes within it are collected.
    virtual int graceMs() const = 0;
    // The reply just read was taken as whole before the silence a device might still break: a
    // line whose next request could meet late bytes remembers it (SerialLine); a TCP connection
    // is closed after its exchange and forgets.
    virtual void endedEarly() {}
};

#endif
