#ifndef TARN57K_LINKTRANSPORT_H
#define TARN57K_LINKTRANSPORT_H

#include "hostlookup.h"
#include "linkoutcome.h"
#include "phrase.h"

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
    // the outcome that ends the exchange, the system's words on it and why, for the trace;
    // words, where the line has its own, are the reason in any language.
    struct Readiness
    {
        LinkOutcome outcome = LinkOutcome::None;
        QString reason;
        const char *why = "";
        Phrase words;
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
    // The reply just read was taken as whole before the silence a device might still break. It
    // is remembered for the line (the port, or host:port) beyond this object, so that the line's
    // next request, on this link or the next one, first lets the line settle.
    void endedEarly();
    // The silence after an early end that a device's late bytes would have broken under the rule
    // of a silent poll: a request after it meets no byte of an earlier reply, whether the bytes
    // wait in a serial port or in a serial server behind TCP.
    static constexpr int SettleMs = PollMs;

protected:
    // The name early ends are remembered under: the port, or host:port.
    virtual QString lineName() const = 0;
    // After an early end on this line less than SettleMs ago, reads away what comes until the
    // line has been silent for SettleMs since it, and traces that it did. The count of bytes read
    // away, or -1 when a stop was asked for meanwhile. Spends the exchange's polls on waits
    // beyond the first, so that a line that never falls silent still has its request sent.
    qint64 settle(int &polls, const QElapsedTimer *clock);
    // Traces the count of bytes read away before a request, if any.
    static void traceStray(qint64 count, const QElapsedTimer *clock);
};

#endif
