#ifndef TARN57K_SERIALPORTS_H
#define TARN57K_SERIALPORTS_H

#include <QList>
#include <QString>

// The serial ports this machine has, for tarn57k-cli --list-ports and the window's suggestions;
// each system has its file, chosen by the build.
// A serial port the system knows: its name as dev= takes it, and what else the system says of it
// (empty when it says nothing).
struct PortInfo
{
    QString location;
    QString description;
    QString manufacturer;
    QString serialNumber;
    bool hasVendor = false;
    quint16 vendor = 0;
    bool hasProduct = false;
    quint16 product = 0;
};
QList<PortInfo> serialPorts();

#endif
