#include "keypresses.h"

#include "commandline.h"
#include "console.h"
#include "refusalhint.h"
#include "screenrenderer.h"

#include <cstdio>

namespace {

// The tool's exit code for an exchange that ended without a screen.
int exitCodeFor(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Screen:
        return Ok;
    case Verdict::Damaged:
        return BadCrc;
    case Verdict::NoReply:
        return NoReply;
    case Verdict::Unreachable:
        return Unreachable;
    case Verdict::Interrupted:
        // Only a stop request interrupts the tool's exchanges, and stop() ends the tool.
        break;
    }
    return Interrupted;
}

QString screenAs(KeyPresses::Output output, TerminalColours colours, const QByteArray &reply)
{
    switch (output) {
    case KeyPresses::Output::Html:
        if (isTerminal(Stream::Output))
            // The window's page keeps every byte the device sent; a terminal must not get its
            // control characters.
            return displayable(screenToHtml(reply.constData(), reply.size())) + QLatin1Char('\n');
        return screenToHtml(reply.constData(), reply.size()) + QLatin1Char('\n');
    case KeyPresses::Output::Hex:
        return QString::fromLatin1(reply.toHex(' ').toUpper()) + QLatin1Char('\n');
    case KeyPresses::Output::Text:
        break;
    }
    return screenToText(reply.constData(), reply.size(), colours);
}

} // namespace

KeyPresses::KeyPresses(const Options &options, QObject *parent)
    : QObject(parent), mOptions(options), mDevice(recordedDevice(options.settings))
{
    // Queued from the worker: the result is read once run() has returned.
    connect(&mThread, &QThread::finished, this, &KeyPresses::exchangeEnded);
}

KeyPresses::~KeyPresses()
{
    mThread.finish();
}

void KeyPresses::start()
{
    // A fresh link for every key, as the window does.
    mExchanging = mThread.startKey(mOptions.commands.at(mNext++), mOptions.settings);
}

void KeyPresses::stop(int exitCode)
{
    if (mEnded)
        return;
    // The link gives up within one poll of being asked, rather than when the time-out runs out.
    mThread.requestInterruption();
    mThread.wait();
    if (mExchanging) {
        mExchanging = false;
        const QString recordError = record(mThread.result());
        if (!recordError.isEmpty())
            fail(RecordFailed, recordError);
    }
    end(exitCode);
}

void KeyPresses::exchangeEnded()
{
    if (!mExchanging || mEnded)
        return;
    mExchanging = false;
    KeyResult result = mThread.result();
    const QString recordError = record(result);
    if (!result.accepted()) {
        // The exchange's own verdict first, in the user's language: a record that failed too must
        // not hide it. The record has taken the verdict as it was, without the hint.
        addRefusedDefaultHint(&result, mOptions.defaultConnection);
        fail(exitCodeFor(result.verdict), result.shownText());
        if (!recordError.isEmpty())
            fail(RecordFailed, recordError);
        return end(exitCodeFor(result.verdict));
    }
    // Said once, and the keys go on: every screen that came is shown.
    if (!recordError.isEmpty())
        fail(RecordFailed, recordError);
    const bool last = mNext == mOptions.commands.size();
    if (last || mOptions.all) {
        print(screenAs(mOptions.output, mOptions.colours, result.reply));
        if (!last)
            print(QStringLiteral("\n"));
        std::fflush(stdout);
    }
    if (last)
        return end(mRecordFailed ? RecordFailed : Ok);
    start();
}

QString KeyPresses::record(const KeyResult &result)
{
    Phrase error;
    if (!mOptions.record || mOptions.record->append(recordOf(mDevice, result), &error) ||
        mRecordFailed)
        return QString();
    mRecordFailed = true;
    return error.shown();
}

void KeyPresses::end(int exitCode)
{
    mEnded = true;
    emit finished(exitCode);
}
