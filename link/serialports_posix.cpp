// The serial ports Linux has, as Qt Serial Port finds them (the build chooses this file).

#include "serialports.h"

#include <QSerialPortInfo>

QList<PortInfo> serialPorts()
{
    QList<PortInfo> ports;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        PortInfo info;
        info.location = port.systemLocation();
        info.description = port.description();
        info.manufacturer = port.manufacturer();
        info.serialNumber = port.serialNumber();
        info.hasVendor = port.hasVendorIdentifier();
        info.vendor = port.vendorIdentifier();
        info.hasProduct = port.hasProductIdentifier();
        info.product = port.productIdentifier();
        ports << info;
    }
    return ports;
}
