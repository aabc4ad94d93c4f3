#ifndef TARN57K_SERIALLINE_H
#define TARN57K_SERIALLINE_H

#include "linktransport.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The serial port of a link: opened, set up one setting at a time, written and read with waits
// no longer than the caller asks for. Opening and setting up are the same on every system
// (serialline.cpp); the port itself has a file for each, chosen by the build:
// serialline_posix.cpp (Qt Serial Port) and serialline_win32.cpp (the Win32 communications
// calls). Belongs to the thread that uses it; every wait is a blocking call.
class SerialLine : public LinkTransport
{
public:
    // applier makes each setting; without one the port makes it itself (apply()).
    explicit SerialLine(const QString &port, int baud = 9600, SettingApplier applier = {});
    ~SerialLine() override;
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;

    // Opens the port for reading and writing and makes its settings in their order: the baud
    // rate given, no flow control, no parity, 8 data bits, one stop bit. What went wrong waits
    // for ready() to say.
    void open(const QElapsedTimer &clock) override;
    // Ready when the port opened and took every setting; OpenFailed or SettingRefused otherwise.
    // Bytes already waiting on the port, left over from an earlier reply, are read away first
    // (the trace says how many), so they are never taken for the start of this reply. After a
    // reply on this port that ended early (endedEarly()), less than SettleMs ago, the line must
    // first be silent for SettleMs, so that late bytes of that reply are read away here too
    // instead of coming after the request; Interrupted when a stop is asked for meanwhile.
    Readiness ready(int &polls) override;
    bool isOpen() const;
    // Makes one setting on the open port; false when the port refuses it (errorString() says why).
    bool apply(Setting setting, int baud);
    bool write(const QByteArray &data) override;
    qint64 read(char *data, qint64 size, int waitMs) override;
    // The system's words on the last failure.
    QString errorString() const override;
    // About 3.5 character times of 10 bits at the baud rate, and never less than GraceFloorMs.
    int graceMs() const override;
    // A USB serial adapter hands bytes over in USB frames of 1 ms, and the system's wake-up adds
    // a millisecond or two more: 5 ms covers both, so one reply split across frames is not cut.
    static constexpr int GraceFloorMs = 5;

private:
    // Opens the port. False when it does not open; errorString() says why.
    bool openPort();
    // Reads away the input waiting on the open port; the count of bytes read.
    qint64 discardInput();
    // The refusal of a setting in words for people, with the system's reason.
    Phrase settingRefusal(Setting setting, const QString &reason) const;
    QString lineName() const override { return mName; }

    struct Port;
    std::unique_ptr<Port> mPort;
    QString mName;
    int mBaud;
    SettingApplier mApply;
    const QElapsedTimer *mClock = nullptr;
    QString mOpenError;    // why the port did not open
    QString mSettingError; // the setting the open port refused, and why
    Phrase mSettingWords;  // the same, in any language
};

#endif
