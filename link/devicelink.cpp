#include "devicelink.h"
#include "hostconnector.h"
#include "linktrace.h"
#include "platform.h"

#include <QSerialPort>
#include <QStringList>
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

// A whole number in decimal digits alone (no sign, blank or prefix) that fits an int.
bool wholeNumber(const QString &digits, int *value)
{
    bool ok = !digits.isEmpty();
    for (const QChar ch : digits)
        ok = ok && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    *value = ok ? digits.toInt(&ok) : 0;
    return ok;
}

// Sets *value only when digits are a whole number from min to max.
bool numberInRange(const QString &digits, int min, int max, int *value)
{
    int number = 0;
    if (!wholeNumber(digits, &number) || number < min || number > max)
        return false;
    *value = number;
    return true;
}

// Each item "key=value" of a connection string, in order: split at ";", then at "=", the value
// ending at the next "="; an item without "=" is nothing. A later item of a key overrides an
// earlier one, since each is handed over in turn.
template <typename Use> void forEachItem(const QString &text, const Use &use)
{
    for (const QString &item : text.split(QLatin1Char(';'))) {
        const QStringList pair = item.split(QLatin1Char('='));
        if (pair.size() >= 2)
            use(pair.at(0), pair.at(1), item);
    }
}

} // namespace

DeviceLink::Lookup DeviceLink::systemLookup(const QString &host)
{
    return HostConnector::systemLookup(host);
}

DeviceLink::DeviceLink() : mDev(Platform::defaultSerialPort())
{
    mRxBuf[0] = 0;
}

DeviceLink::~DeviceLink()
{
    if (mDevice)
        mDevice->close();
    delete mDevice;
}

bool DeviceLink::parseConnection(const char *text)
{
    forEachItem(QString::fromUtf8(text),
                [this](const QString &key, const QString &value, const QString &) {
                    if (key == QLatin1String("dev"))
                        mDev = value;
                    else if (key == QLatin1String("baud"))
                        mBaud = value.toInt();
                    else if (key == QLatin1String("adr"))
                        mAdr = value.toInt();
                    else if (key == QLatin1String("gap"))
                        numberInRange(value, MinGapMs, MaxGapMs, &mGapMs);
                    else if (key == QLatin1String("timeout") &&
                             numberInRange(value, MinTimeoutMs, MaxTimeoutMs, &mTimeout))
                        mFirstTimeout = mTimeout;
                });
    return true;
}

QString DeviceLink::connectionError(const QString &text)
{
    // The items that decide, as parseConnection reads them: the last of each key.
    QString baud;
    QString adr;
    QString gap;
    QString timeout;
    forEachItem(text, [&](const QString &key, const QString &, const QString &item) {
        if (key == QLatin1String("baud"))
            baud = item;
        else if (key == QLatin1String("adr"))
            adr = item;
        else if (key == QLatin1String("gap"))
            gap = item;
        else if (key == QLatin1String("timeout"))
            timeout = item;
    });
    const auto value = [](const QString &item) { return item.section(QLatin1Char('='), 1, 1); };
    int number = 0;
    if (!baud.isEmpty() && (!wholeNumber(value(baud), &number) || number <= 0))
        return QStringLiteral("%1 is not a baud rate: use a positive whole number").arg(baud);
    if (!adr.isEmpty() && !numberInRange(value(adr), 0, 255, &number))
        return QStringLiteral("%1 is not a device address: use a whole number from 0 to 255")
            .arg(adr);
    if (!gap.isEmpty() && !numberInRange(value(gap), MinGapMs, MaxGapMs, &number))
        return QStringLiteral("%1 is not a silence the link can wait for: use a whole number of "
                              "milliseconds from %2 to %3")
            .arg(gap)
            .arg(MinGapMs)
            .arg(MaxGapMs);
    if (!timeout.isEmpty() && !numberInRange(value(timeout), MinTimeoutMs, MaxTimeoutMs, &number))
        return QStringLiteral("%1 is not a time-out the link can wait out: use a whole number of "
                              "milliseconds from %2 to %3")
            .arg(timeout)
            .arg(MinTimeoutMs)
            .arg(MaxTimeoutMs);
    return QString();
}

QString DeviceLink::deviceName(const QString &connection)
{
    DeviceLink link;
    link.parseConnection(connection.toUtf8().constData());
    QString name;
    forEachItem(connection, [&name](const QString &key, const QString &value, const QString &) {
        if (key == QLatin1String("name"))
            name = value;
    });
    return name.isEmpty() ? link.mDev : name;
}

DeviceLink::Transport DeviceLink::transportFor(const QString &dev)
{
    Transport transport;
    if (!dev.contains(QLatin1Char(':')))
        return transport;
    // host:port, the host ending at the first colon; a bracketed host, "[::1]:10001", is taken
    // whole so that an IPv6 address can be given.
    const int bracket = dev.indexOf(QLatin1String("]:"));
    const bool bracketed = dev.startsWith(QLatin1Char('[')) && bracket > 0;
    const QStringList parts =
        (bracketed ? dev.mid(bracket + 2) : dev).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    transport.serial = false;
    transport.host = bracketed ? dev.mid(1, bracket - 1) : parts.at(0);
    transport.port = quint16(parts.at(bracketed ? 0 : 1).toInt());
    return transport;
}

int DeviceLink::open()
{
    mClock.start();
    const Transport transport = transportFor(mDev);
    if (transport.serial) {
        mPeer = mDev;
        auto *port = new QSerialPort;
        mDevice = port;
        port->setPortName(mDev);
        mOpenError.clear();
        mSettingError.clear();
        const bool opened = port->open(QIODevice::ReadWrite);
        if (!opened)
            mOpenError = port->errorString();
        // A port that did not open keeps the settings for later and takes any, so only an open
        // one can refuse. The rest are left unmade after a refusal: the exchange ends anyway.
        for (const Setting setting : {Setting::BaudRate, Setting::FlowControl, Setting::Parity,
                                      Setting::DataBits, Setting::StopBits}) {
            if (mApplySetting(*port, setting, mBaud) || !opened)
                continue;
            mSettingError =
                QStringLiteral("%1 refused: %2").arg(settingName(setting), port->errorString());
            break;
        }
        traceLazy(mClock, [&] {
            if (!opened)
                return QStringLiteral("open serial port %1 failed: %2").arg(mDev, mOpenError);
            if (!mSettingError.isEmpty())
                return QStringLiteral("open serial port %1: %2").arg(mDev, mSettingError);
            return QStringLiteral("open serial port %1 at %2 baud, 8 data bits, no parity, "
                                  "one stop bit, no flow control")
                .arg(mDev)
                .arg(mBaud);
        });
    } else {
        mHost = transport.host;
        mPort = transport.port;
        mPeer = HostConnector::hostAndPort(mHost, mPort);
        // The socket is connected in the exchange, within its time-out.
        mDevice = new QTcpSocket;
        traceLazy(mClock, [&] {
            return QStringLiteral("open TCP to host \"%1\" port %2").arg(mHost).arg(mPort);
        });
    }
    mFirstExchange = 1;
    return 0;
}

bool DeviceLink::applySetting(QSerialPort &port, Setting setting, int baud)
{
    switch (setting) {
    case Setting::BaudRate:
        return port.setBaudRate(baud, QSerialPort::AllDirections);
    case Setting::FlowControl:
        return port.setFlowControl(QSerialPort::NoFlowControl);
    case Setting::Parity:
        return port.setParity(QSerialPort::NoParity);
    case Setting::DataBits:
        return port.setDataBits(QSerialPort::Data8);
    case Setting::StopBits:
        return port.setStopBits(QSerialPort::OneStop);
    }
    return false;
}

QString DeviceLink::settingName(Setting setting) const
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

int DeviceLink::finish(Outcome outcome, int length, const char *why)
{
    mOutcome = outcome;
    mReplyLength = length;
    mRxBuf[length] = 0;
    traceLazy(mClock, [&] {
        return QStringLiteral("reply ended after %1 bytes: %2").arg(length).arg(QLatin1String(why));
    });
    return length;
}

// The peer has gone when nothing more can come: the connection was closed or the port failed.
bool DeviceLink::peerGone() const
{
    if (!mDevice->isOpen())
        return true;
    if (auto *socket = qobject_cast<QTcpSocket *>(mDevice))
        return socket->state() == QAbstractSocket::UnconnectedState;
    auto *port = static_cast<QSerialPort *>(mDevice);
    return port->error() == QSerialPort::ResourceError;
}

int DeviceLink::exchange(const char *request, int length)
{
    mTimeoutUsed = mFirstExchange ? mFirstTimeout : mTimeout;
    mFirstExchange = 0;
    mOutcomeReason.clear();
    mChunks.clear();
    mRequestMs = -1;
    int polls = pollsFor(mTimeoutUsed);
    if (!mDevice) {
        mOutcomeReason = QStringLiteral("the link was not opened");
        return finish(Outcome::OpenFailed, 0, "the link was not opened");
    }

    if (auto *socket = qobject_cast<QTcpSocket *>(mDevice)) {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            HostConnector connector(mHost, mPort, mClock);
            const HostConnector::Step step = connector.connect(*socket, mResolver, polls);
            mOutcomeReason = connector.reason();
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
    } else if (!mDevice->isOpen()) {
        mOutcomeReason = mOpenError;
        return finish(Outcome::OpenFailed, 0, "the port is not open");
    } else if (!mSettingError.isEmpty()) {
        mOutcomeReason = mSettingError;
        return finish(Outcome::SettingRefused, 0, "the port refused a setting");
    }

    if (length != 0) {
        traceLazy(mClock, [&] {
            return QStringLiteral("request %1 bytes: %2")
                .arg(length)
                .arg(hexBytes(request, length));
        });
        mDevice->write(request, length);
    }
    mRequestMs = elapsedMs();

    int fill = 0;
    // With gap= the silence after the last byte is measured on this clock, and each wait is cut
    // to what is left of it, so that a reply ends within about a millisecond of the gap instead
    // of a whole poll later. No wait is longer than a poll, so a stop request is seen as soon.
    QElapsedTimer silence;
    for (;;) {
        if (stopRequested())
            return finish(Outcome::Interrupted, fill, "interrupted");
        int waitMs = PollMs;
        if (fill > 0 && mGapMs > 0) {
            const qint64 leftNs = qint64(mGapMs) * 1000000 - silence.nsecsElapsed();
            if (leftNs <= 0)
                return finish(Outcome::Reply, fill, "silence after the last byte");
            waitMs = int(std::min<qint64>((leftNs + 999999) / 1000000, PollMs));
        } else {
            if (polls <= 0)
                return fill > 0 ? finish(Outcome::Reply, fill, "silence after the last byte")
                                : finish(Outcome::NoReply, 0, "time-out");
            --polls;
        }
        mDevice->waitForReadyRead(waitMs);
        const qint64 n = mDevice->read(mRxBuf + fill, RxCapacity - fill);
        if (n > 0) {
            traceLazy(mClock, [&] {
                return QStringLiteral("chunk %1 bytes: %2").arg(n).arg(hexBytes(mRxBuf + fill, n));
            });
            mChunks.append({int(n), elapsedMs() - mRequestMs});
            fill += int(n);
            polls = pollsFor(mGapTimeout);
            silence.start();
            if (fill >= RxCapacity)
                return finish(Outcome::Reply, fill, "buffer full");
        } else if (peerGone()) {
            if (auto *port = qobject_cast<QSerialPort *>(mDevice))
                mOutcomeReason = port->errorString();
            return finish(Outcome::Closed, fill, "the peer closed the connection");
        }
    }
}

double DeviceLink::timeoutSeconds() const
{
    return pollsFor(mTimeoutUsed ? mTimeoutUsed : mFirstTimeout) * PollMs / 1000.0;
}

QString DeviceLink::outcomeText() const
{
    const QString seconds = QString::number(timeoutSeconds(), 'f', 1);
    switch (mOutcome) {
    case Outcome::None:
        return QStringLiteral("no exchange yet");
    case Outcome::Reply:
        return QStringLiteral("reply of %1 bytes").arg(mReplyLength);
    case Outcome::NoReply:
        return QStringLiteral("no reply from %1 within %2 s").arg(mPeer, seconds);
    case Outcome::OpenFailed:
        return QStringLiteral("cannot open %1: %2").arg(mPeer, mOutcomeReason) +
               Platform::openFailureHint(mPeer, mOutcomeReason);
    case Outcome::SettingRefused:
        return QStringLiteral("cannot set up %1: %2").arg(mPeer, mOutcomeReason);
    case Outcome::HostNotFound:
        return mHost.isEmpty() ? QStringLiteral("no host name in \"%1\"").arg(mDev)
                               : QStringLiteral("host %1 not found").arg(mHost);
    case Outcome::LookupFailed:
        return QStringLiteral("cannot look up host %1: %2").arg(mHost, mOutcomeReason);
    case Outcome::LookupTimedOut:
        return QStringLiteral("no answer looking up host %1 within %2 s").arg(mHost, seconds);
    case Outcome::Refused:
        return QStringLiteral("connection to %1 refused").arg(mPeer);
    case Outcome::ConnectFailed:
        return QStringLiteral("cannot connect to %1: %2").arg(mPeer, mOutcomeReason);
    case Outcome::ConnectTimedOut:
        return QStringLiteral("no connection to %1 within %2 s").arg(mPeer, seconds);
    case Outcome::Closed:
        if (qobject_cast<QSerialPort *>(mDevice))
            return QStringLiteral("serial port %1 failed: %2").arg(mPeer, mOutcomeReason);
        return mReplyLength == 0
                   ? QStringLiteral("%1 closed the connection before replying").arg(mPeer)
                   : QStringLiteral("%1 closed the connection after %2 bytes of the reply")
                         .arg(mPeer)
                         .arg(mReplyLength);
    case Outcome::Interrupted:
        return QStringLiteral("exchange interrupted");
    }
    return QString();
}
