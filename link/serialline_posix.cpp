// SerialLine on POSIX systems, through Qt Serial Port (the build chooses this file).

#include "serialline.h"

#include <QSerialPort>

struct SerialLine::Port
{
    QSerialPort port;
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
    return mPort->port.open(QIODevice::ReadWrite);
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
    return mPort->port.errorString();
}
