// The serial ports Windows knows (the build chooses this file).

#include "serialports.h"

#include <QMap>

#include <windows.h>
// GUID_DEVCLASS_PORTS is defined here, not only declared.
#include <devguid.h>
#include <initguid.h>
#include <setupapi.h>

#include <algorithm>

namespace {

QString deviceText(HDEVINFO devices, SP_DEVINFO_DATA *device, DWORD property)
{
    wchar_t text[512] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(devices, device, property, &type,
                                           reinterpret_cast<BYTE *>(text),
                                           sizeof text - sizeof *text, nullptr))
        return {};
    // A hardware id is a list of strings; the first is the most specific.
    return (type == REG_SZ || type == REG_MULTI_SZ) ? QString::fromWCharArray(text).trimmed()
                                                    : QString();
}

QString portName(HDEVINFO devices, SP_DEVINFO_DATA *device)
{
    const HKEY key =
        SetupDiOpenDevRegKey(devices, device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t name[256] = {};
    DWORD bytes = sizeof name - sizeof *name;
    DWORD type = 0;
    QString port;
    if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE *>(name),
                         &bytes) == ERROR_SUCCESS &&
        type == REG_SZ)
        port = QString::fromWCharArray(name).trimmed();
    RegCloseKey(key);
    return port;
}

// A USB adapter's hardware id reads USB\VID_0403&PID_6001..., and its instance id ends in the
// serial number the adapter reports (Windows makes up one with '&' in it when there is none).
void addUsbIds(HDEVINFO devices, SP_DEVINFO_DATA *device, PortInfo *info)
{
    const QString hardware = deviceText(devices, device, SPDRP_HARDWAREID).toUpper();
    const auto id = [&hardware](const QString &prefix, bool *has, quint16 *value) {
        const int at = hardware.indexOf(prefix);
        if (at < 0)
            return;
        bool ok = false;
        const uint number = hardware.mid(at + prefix.size(), 4).toUInt(&ok, 16);
        if (ok) {
            *has = true;
            *value = quint16(number);
        }
    };
    id(QStringLiteral("VID_"), &info->hasVendor, &info->vendor);
    id(QStringLiteral("PID_"), &info->hasProduct, &info->product);
    if (!hardware.startsWith(QLatin1String("USB\\")))
        return;
    wchar_t instance[512] = {};
    if (!SetupDiGetDeviceInstanceIdW(devices, device, instance,
                                     sizeof instance / sizeof *instance - 1, nullptr))
        return;
    const QString last = QString::fromWCharArray(instance).section(QLatin1Char('\\'), -1);
    if (!last.contains(QLatin1Char('&')))
        info->serialNumber = last;
}

// COM2 before COM10.
int comNumber(const QString &port)
{
    return port.mid(3).toInt();
}

} // namespace

// The ports Windows knows: SERIALCOMM in the registry names every serial port a driver has
// made (COM1, a USB adapter's COM5, a virtual pair's ports); the Ports device class says more of
// those it holds, in the words Device Manager shows.
QList<PortInfo> serialPorts()
{
    QMap<QString, PortInfo> found;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                      &key) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD nameLength = sizeof name / sizeof *name;
            wchar_t data[256] = {};
            DWORD dataBytes = sizeof data - sizeof *data;
            DWORD type = 0;
            const LONG result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                              reinterpret_cast<BYTE *>(data), &dataBytes);
            if (result == ERROR_NO_MORE_ITEMS)
                break;
            if (result != ERROR_SUCCESS || type != REG_SZ)
                continue;
            const QString port = QString::fromWCharArray(data).trimmed();
            if (!port.isEmpty())
                found[port].location = port;
        }
        RegCloseKey(key);
    }

    const HDEVINFO devices =
        SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices != INVALID_HANDLE_VALUE) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
            // The port's COM name is in the device's own key; printers' LPT ports have one too.
            const QString port = portName(devices, &device);
            if (!port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
                continue;
            PortInfo &info = found[port];
            info.location = port;
            info.description = deviceText(devices, &device, SPDRP_DEVICEDESC);
            if (info.description.isEmpty())
                info.description = deviceText(devices, &device, SPDRP_FRIENDLYNAME);
            info.manufacturer = deviceText(devices, &device, SPDRP_MFG);
            addUsbIds(devices, &device, &info);
        }
        SetupDiDestroyDeviceInfoList(devices);
    }

    QList<PortInfo> ports = found.values();
    std::sort(ports.begin(), ports.end(), [](const PortInfo &a, const PortInfo &b) {
        return comNumber(a.location) != comNumber(b.location)
                   ? comNumber(a.location) < comNumber(b.location)
                   : a.location < b.location;
    });
    return ports;
}
