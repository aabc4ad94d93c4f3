#include "serialline.h"
#include "linktrace.h"

#include <algorithm>

void SerialLine::open(const QElapsedTimer &clock)
{
    mClock = &clock;
    mOpenError.clear();
    mSettingError.clear();
    const bool opened = openPort();
    if (!opened)
        mOpenError = errorString();
    // A port that did not open keeps the settings for later and takes any, so only an open one
    // can refuse. The rest are left unmade after a refusal: the exchange ends anyway.
    for (const Setting setting : {Setting::BaudRate, Setting::FlowControl, Setting::Parity,
                                  Setting::DataBits, Setting::StopBits}) {
        if ((mApply ? mApply(*this, setting, mBaud) : apply(setting, mBaud)) || !opened)
            continue;
        mSettingError = QStringLiteral("%1 refused: %2").arg(settingName(setting), errorString());
        break;
    }
    traceLazy(clock, [&] {
        if (!opened)
            return QStringLiteral("open serial port %1 failed: %2").arg(mName, mOpenError);
        if (!mSettingError.isEmpty())
            return QStringLiteral("open serial port %1: %2").arg(mName, mSettingError);
        return QStringLiteral("open serial port %1 at %2 baud, 8 data bits, no parity, "
                              "one stop bit, no flow control")
            .arg(mName)
            .arg(mBaud);
    });
}

LinkTransport::Readiness SerialLine::ready(int &polls)
{
    if (!isOpen())
        return {LinkOutcome::OpenFailed, mOpenError, "the port is not open"};
    if (!mSettingError.isEmpty())
        return {LinkOutcome::SettingRefused, mSettingError, "the port refused a setting"};
    qint64 stray = settle(polls, mClock);
    if (stray < 0)
        return {LinkOutcome::Interrupted, QString(), "interrupted"};
    traceStray(stray + discardInput(), mClock);
    return {};
}

int SerialLine::graceMs() const
{
    // 3.5 characters of 10 bits (start, 8 data, stop) in ms, rounded up.
    const qint64 baud = std::max(mBaud, 1);
    const qint64 charactersMs = (35000 + baud - 1) / baud;
    return int(std::max<qint64>(charactersMs, GraceFloorMs));
}

QString SerialLine::settingName(Setting setting) const
{
    switch (setting) {
    case Setting::BaudRate:
        return QStringLiteral("baud rate %1").arg(mBaud);
    case Setting::FlowControl:
        return QStringLiteral("no flow control");
    case Setting::Parity:
        return QStringLiteral("no parity");
    case Setting::DataBits:
        return QStringLiteral("8 data bits");
    case Setting::StopBits:
        return QStringLiteral("one stop bit");
    }
    return QString();
}
