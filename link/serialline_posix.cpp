// SerialLine on POSIX systems, through Qt Serial Port (the build chooses this file).

#include "serialline.h"

#include <QFile>
#include <QSerialPort>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

struct SerialLine::Port
{
    QSerialPort port;
    QString error; // the system's words where Qt's mislead
};

SerialLine::SerialLine(const QString &port, int baud, SettingApplier applier)
    : mPort(new Port), mName(port), mBaud(baud), mApply(std::move(applier))
{
    mPort->port.setPortName(port);
}

SerialLine::~SerialLine()
{
    mPort->port.close();
}

bool SerialLine::openPort()
{
    mPort->error.clear();
    if (mPort->port.open(QIODevice::ReadWrite))
        return true;
    // Qt locks a port before it opens it, with a lock file named after it, and a name too long
    // for that file is refused as "Permission error while locking the device". Where no such
    // device can be found, the system's words on that are the ones that help.
    // Qt takes a name without a directory to be in /dev.
    const bool inDev = !mName.startsWith(QLatin1Char('/')) &&
                       !mName.startsWith(QLatin1String("./")) &&
                       !mName.startsWith(QLatin1String("../"));
    const QString path = inDev ? QStringLiteral("/dev/") + mName : mName;
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        mPort->error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool SerialLine::isOpen() const
{
    return mPort->port.isOpen();
}

bool SerialLine::apply(Setting setting, int baud)
{
    QSerialPort &port = mPort->port;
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

qint64 SerialLine::discardInput()
{
    QSerialPort &port = mPort->port;
    qint64 count = 0;
    // Each wait without a time moves what the system holds into the port's buffer.
    while (port.waitForReadyRead(0) || port.bytesAvailable() > 0)
        count += port.readAll().size();
    return count;
}

bool SerialLine::write(const QByteArray &data)
{
    return mPort->port.write(data) == data.size();
}

qint64 SerialLine::read(char *data, qint64 size, int waitMs)
{
    QSerialPort &port = mPort->port;
    port.waitForReadyRead(waitMs);
    const qint64 n = port.read(data, size);
    if (n > 0)
        return n;
    // The port has gone when nothing more can come: it was closed or it failed.
    if (!port.isOpen() || port.error() == QSerialPort::ResourceError)
        return -1;
    return 0;
}

QString SerialLine::errorString() const
{
    return mPort->error.isEmpty() ? mPort->port.errorString() : mPort->error;
}
