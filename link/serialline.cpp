/*
 * Opens a serial port, makes its five settings in a fixed order and holds back what went wrong
 * until the link asks. open() leaves its result in the error fields, and ready() turns them into
 * an outcome, a failed open before a refused setting. On a good port ready() lets the line settle
 * and reads old bytes away. open() must come first, since it sets the clock that ready() uses.
 */
#include "serialline.h"
#include "linktrace.h"

#include <QCoreApplication>

#include <algorithm>

void SerialLine::open(const QElapsedTimer &clock)
{
    // Only the address is kept, so the caller's timer must outlive its use here.
    mClock = &clock;
    mOpenError.clear();
    mSettingError.clear();
    mSettingWords = Phrase();
    const bool opened = openPort();
    // Copied before the settings are made, as a failing one can replace errorString(): on Windows
    // a baud rate of 0 does, even with the port closed.
    if (!opened)
        mOpenError = errorString();
    // A port that did not open keeps the settings for later and takes any, so only an open one
    // can refuse. The rest are left unmade after a refusal: the exchange ends anyway.
    for (const Setting setting : {Setting::BaudRate, Setting::FlowControl, Setting::Parity,
                                  Setting::DataBits, Setting::StopBits}) {
        if ((mApply ? mApply(*this, setting, mBaud) : apply(setting, mBaud)) || !opened)
            continue;
        mSettingWords = settingRefusal(setting, errorString());
        mSettingError = mSettingWords.english();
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
        return {LinkOutcome::OpenFailed, mOpenError, "the port is not open", Phrase()};
    if (!mSettingError.isEmpty())
        return {LinkOutcome::SettingRefused, mSettingError, "the port refused a setting",
                mSettingWords};
    qint64 stray = settle(polls, mClock);
    // A negative count means the wait was broken off; the input is then left unread.
    if (stray < 0)
        return {LinkOutcome::Interrupted, QString(), "interrupted", Phrase()};
    traceStray(stray + discardInput(), mClock);
    return {};
}

int SerialLine::graceMs() const
{
    // 3.5 characters of 10 bits (start, 8 data, stop) in ms, rounded up.
    const qint64 baud = std::max(mBaud, 1);
    // 35 bits take 35000 / baud ms, and adding baud - 1 rounds up: 1200 baud gives 30 ms, while
    // 9600 gives 4, which the floor raises to 5.
    const qint64 charactersMs = (35000 + baud - 1) / baud;
    return int(std::max<qint64>(charactersMs, GraceFloorMs));
}

Phrase SerialLine::settingRefusal(Setting setting, const QString &reason) const
{
    const auto words = [](const char *source) { return Phrase("Verdict", source); };
    switch (setting) {
    case Setting::BaudRate:
        return words(QT_TRANSLATE_NOOP("Verdict", "baud rate %1 refused: %2"))
            .arg(mBaud)
            .arg(reason);
    case Setting::FlowControl:
        return words(QT_TRANSLATE_NOOP("Verdict", "no flow control refused: %1")).arg(reason);
    case Setting::Parity:
        return words(QT_TRANSLATE_NOOP("Verdict", "no parity refused: %1")).arg(reason);
    case Setting::DataBits:
        return words(QT_TRANSLATE_NOOP("Verdict", "8 data bits refused: %1")).arg(reason);
    case Setting::StopBits:
        return words(QT_TRANSLATE_NOOP("Verdict", "one stop bit refused: %1")).arg(reason);
    }
    return Phrase::verbatim(reason);
}
