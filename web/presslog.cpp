/*
 * Turns each ended exchange that the hub signals into a line of the press record and, when a
 * record file was open at construction, an entry there.
 */
#include "presslog.h"

#include "devicehub.h"
#include "keyframe.h"
#include "pressrecord.h"

PressLog::PressLog(DeviceHub &hub, PressRecord &record, RecordWriter *exchanges, QObject *parent)
    : QObject(parent), mHub(hub), mRecord(record),
      mExchanges(exchanges && exchanges->isOpen() ? exchanges : nullptr)
{
    // Kept in the hub's order, so the index exchangeEnded() receives fits both lists.
    for (const DeviceHub::Device &device : hub.devices())
        mDevices << recordedDevice(device.settings);
    // Direct: the slot runs on the emitting thread, before the emit returns.
    connect(&hub, &DeviceHub::exchangeEnded, this, &PressLog::exchangeEnded, Qt::DirectConnection);
}

void PressLog::exchangeEnded(const QString &who, int device, const KeyResult &result)
{
    mRecord.line(
        QStringLiteral("press %1 device \"%2\" key \"%3\": %4")
            .arg(who, mHub.devices().at(device).name, keyLabel(result.command), result.text));
    QString error;
    if (mExchanges && !mExchanges->append(recordOf(mDevices.at(device), result), &error))
        mRecord.line(QStringLiteral("warning: ") + error);
}
