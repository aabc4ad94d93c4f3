#include "devicelink.h"
#include "hostconnector.h"
#include "linktrace.h"
#include "platform.h"

#include <QTcpSocket>
#include <QThread>

#include <algorithm>

Q_LOGGING_CATEGORY(lcLink, "tarn57k.link", QtInfoMsg)

namespace {

bool stopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

QString hexBytes(const char *data, qint64 length)
{
    return QString::fromLatin1(QByteArray::fromRawData(data, int(length)).toHex(' ').toUpper());
}

} // namespace

QString bytesText(int count)
{
    return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

DeviceLink::Lookup DeviceLink::systemLookup(const QString &host)
{
    return HostConnector::systemLookup(host);
}

DeviceLink::DeviceLink(const ConnectionSettings &settings)
    : mSettings(settings), mFirstTimeout(settings.timeoutMs()), mTimeout(settings.timeoutMs())
{
    mRxBuf[0] = 0;
}

DeviceLink::~DeviceLink() = default;

int DeviceLink::open()
{
    mClock.start();
    const QString dev = mSettings.dev();
    if (mSettings.isSerial()) {
        mSerial = std::make_unique<SerialLine>(dev);
        SerialLine *port = mSerial.get();
        mOpenError.clear();
        mSettingError.clear();
        const bool opened = port->open();
        if (!opened)
            mOpenError = port->errorString();
        // A port that did not open keeps the settings for later and takes any, so only an open
        // one can refuse. The rest are left unmade after a refusal: the exchange ends anyway.
        for (const Setting setting : {Setting::BaudRate, Setting::FlowControl, Setting::Parity,
                                      Setting::DataBits, Setting::StopBits}) {
            if (mApplySetting(*port, setting, mSettings.baud()) || !opened)
                continue;
            mSettingError =
                QStringLiteral("%1 refused: %2").arg(settingName(setting), port->errorString());
            break;
        }
        traceLazy(mClock, [&] {
            if (!opened)
                return QStringLiteral("open serial port %1 failed: %2").arg(dev, mOpenError);
            if (!mSettingError.isEmpty())
                return QStringLiteral("open serial port %1: %2").arg(dev, mSettingError);
            return QStringLiteral("open serial port %1 at %2 baud, 8 data bits, no parity, "
                                  "one stop bit, no flow control")
                .arg(dev)
                .arg(mSettings.baud());
        });
    } else {
        // The socket is connected in the exchange, within its time-out.
        mSocket = std::make_unique<QTcpSocket>();
        traceLazy(mClock, [&] {
            return QStringLiteral("open TCP to host \"%1\" port %2")
                .arg(mSettings.hostPort().host())
                .arg(mSettings.hostPort().port());
        });
    }
    mFirstExchange = 1;
    return 0;
}

bool DeviceLink::applySetting(SerialLine &port, Setting setting, int baud)
{
    return port.apply(setting, baud);
}

QString DeviceLink::settingName(Setting setting) const
{
    switch (setting) {
    case Setting::BaudRate:
        return QStringLiteral("baud rate %1").arg(mSettings.baud());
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

LinkResult DeviceLink::finish(Outcome outcome, int length, const char *why)
{
    mRxBuf[length] = 0;
    traceLazy(mClock, [&] {
        return QStringLiteral("reply ended after %1: %2")
            .arg(bytesText(length))
            .arg(QLatin1String(why));
    });
    LinkResult result;
    result.outcome = outcome;
    result.bytes = QByteArray(mRxBuf, length);
    result.chunks = mChunks;
    result.serial = mSettings.isSerial();
    result.peer = result.serial ? mSettings.dev() : mSettings.hostPort().toString();
    result.reason = mReason;
    result.requestMs = mRequestMs;
    result.elapsedMs = elapsedMs();
    result.timeoutSeconds = pollsFor(mTimeoutUsed) * PollMs / 1000.0;
    result.text = outcomeText(result);
    return result;
}

LinkResult DeviceLink::exchange(const QByteArray &request)
{
    mTimeoutUsed = mFirstExchange ? mFirstTimeout : mTimeout;
    mFirstExchange = 0;
    mReason.clear();
    mChunks.clear();
    mRequestMs = -1;
    int polls = pollsFor(mTimeoutUsed);
    if (!mSerial && !mSocket) {
        mReason = QStringLiteral("the link was not opened");
        return finish(Outcome::OpenFailed, 0, "the link was not opened");
    }

    if (QTcpSocket *socket = mSocket.get()) {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            HostConnector connector(mSettings.hostPort(), mClock);
            const HostConnector::Step step = connector.connect(*socket, mResolver, polls);
            mReason = connector.reason();
            switch (step) {
            case HostConnector::Step::Done:
                break;
            case HostConnector::Step::Interrupted:
                return finish(Outcome::Interrupted, 0, "interrupted while connecting");
            case HostConnector::Step::TimedOut:
                return finish(connector.outcome(), 0, "no connection within the time-out");
            case HostConnector::Step::Failed:
                return finish(connector.outcome(), 0,
                              connector.outcome() == Outcome::LookupTimedOut
                                  ? "no answer to the look-up"
                                  : "no connection");
            }
        }
    } else if (!mSerial->isOpen()) {
        mReason = mOpenError;
        return finish(Outcome::OpenFailed, 0, "the port is not open");
    } else if (!mSettingError.isEmpty()) {
        mReason = mSettingError;
        return finish(Outcome::SettingRefused, 0, "the port refused a setting");
    }

    if (!request.isEmpty()) {
        traceLazy(mClock, [&] {
            return QStringLiteral("request %1: %2")
                .arg(bytesText(request.size()))
                .arg(hexBytes(request.constData(), request.size()));
        });
        if (mSocket)
            mSocket->write(request);
        else
            mSerial->write(request);
    }
    mRequestMs = elapsedMs();

    int fill = 0;
    const int gapMs = mSettings.gapMs();
    // With gap= the silence after the last byte is measured on this clock, and each wait is cut
    // to what is left of it, so that a reply ends within about a millisecond of the gap instead
    // of a whole poll later. No wait is longer than a poll, so a stop request is seen as soon.
    QElapsedTimer silence;
    for (;;) {
        if (stopRequested())
            return finish(Outcome::Interrupted, fill, "interrupted");
        int waitMs = PollMs;
        if (fill > 0 && gapMs > 0) {
            const qint64 leftNs = qint64(gapMs) * 1000000 - silence.nsecsElapsed();
            if (leftNs <= 0)
                return finish(Outcome::Reply, fill, "silence after the last byte");
            waitMs = int(std::min<qint64>((leftNs + 999999) / 1000000, PollMs));
        } else {
            if (polls <= 0)
                return fill > 0 ? finish(Outcome::Reply, fill, "silence after the last byte")
                                : finish(Outcome::NoReply, 0, "time-out");
            --polls;
        }
        qint64 n = 0;
        if (mSocket) {
            mSocket->waitForReadyRead(waitMs);
            n = mSocket->read(mRxBuf + fill, RxCapacity - fill);
            // The peer has gone when nothing more can come: the connection was closed.
            if (n <= 0 && (!mSocket->isOpen() ||
                           mSocket->state() == QAbstractSocket::UnconnectedState))
                n = -1;
        } else {
            n = mSerial->read(mRxBuf + fill, RxCapacity - fill, waitMs);
        }
        if (n > 0) {
            traceLazy(mClock, [&] {
                return QStringLiteral("chunk %1: %2").arg(bytesText(int(n))).arg(hexBytes(mRxBuf + fill, n));
            });
            mChunks.append({int(n), elapsedMs() - mRequestMs});
            fill += int(n);
            polls = pollsFor(GapTimeoutMs);
            silence.start();
            if (fill >= RxCapacity)
                return finish(Outcome::BufferFull, fill, "buffer full");
        } else if (n < 0) {
            if (mSerial)
                mReason = mSerial->errorString();
            return finish(Outcome::Closed, fill, "the peer closed the connection");
        }
    }
}

QString LinkResult::cutOffCause() const
{
    if (outcome == LinkOutcome::Interrupted)
        return QStringLiteral("exchange interrupted");
    if (serial)
        return QStringLiteral("serial port %1 failed: %2").arg(peer, reason);
    return QStringLiteral("%1 closed the connection").arg(peer);
}

QString DeviceLink::outcomeText(const LinkResult &result) const
{
    const QString seconds = QString::number(result.timeoutSeconds, 'f', 1);
    const QString &peer = result.peer;
    const QString host = mSettings.hostPort().host();
    const int length = result.bytes.size();
    switch (result.outcome) {
    case Outcome::None:
        return QStringLiteral("no exchange yet");
    case Outcome::Reply:
        return QStringLiteral("reply of %1").arg(bytesText(length));
    case Outcome::BufferFull:
        return QStringLiteral("reply filled the %1-byte buffer; the rest was not read")
            .arg(RxCapacity);
    case Outcome::NoReply:
        return QStringLiteral("no reply from %1 within %2 s").arg(peer, seconds);
    case Outcome::OpenFailed:
        return QStringLiteral("cannot open %1: %2")
            .arg(peer, Platform::openFailureReason(peer, result.reason));
    case Outcome::SettingRefused:
        return QStringLiteral("cannot set up %1: %2").arg(peer, result.reason);
    case Outcome::HostNotFound:
        return host.isEmpty() ? QStringLiteral("no host name in \"%1\"").arg(mSettings.dev())
                              : QStringLiteral("host %1 not found").arg(host);
    case Outcome::LookupFailed:
        return QStringLiteral("cannot look up host %1: %2").arg(host, result.reason);
    case Outcome::LookupTimedOut:
        return QStringLiteral("no answer looking up host %1 within %2 s").arg(host, seconds);
    case Outcome::Refused:
        return QStringLiteral("connection to %1 refused").arg(peer);
    case Outcome::ConnectFailed:
        return QStringLiteral("cannot connect to %1: %2").arg(peer, result.reason);
    case Outcome::ConnectTimedOut:
        return QStringLiteral("no connection to %1 within %2 s").arg(peer, seconds);
    case Outcome::Closed:
        if (result.serial)
            return result.cutOffCause();
        return length == 0 ? QStringLiteral("%1 closed the connection before replying").arg(peer)
                           : QStringLiteral("%1 after %2 of the reply")
                                 .arg(result.cutOffCause(), bytesText(length));
    case Outcome::Interrupted:
        return QStringLiteral("exchange interrupted");
    }
    return QString();
}
