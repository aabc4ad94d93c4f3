#ifndef TARN57K_PRESSLOG_H
#define TARN57K_PRESSLOG_H

#include "recordwriter.h"

#include <QObject>
#include <QVector>

class DeviceHub;
class PressRecord;
struct KeyResult;

// What the web panel writes when an exchange ends, interrupted ones at stop included: a line in
// its record on standard output (who pressed, the device, the key, how it ended) and, when a
// record file is open, the exchange there too. A line that the file does not take becomes a
// warning in the record; the press itself has ended either way.
class PressLog : public QObject
{
    Q_OBJECT
public:
    // exchanges may be null or closed: then only the record on standard output is written.
    PressLog(DeviceHub &hub, PressRecord &record, RecordWriter *exchanges,
             QObject *parent = nullptr);

private:
    // On the thread that ended the exchange: both records take lines from any thread.
    void exchangeEnded(const QString &who, int device, const KeyResult &result);

    DeviceHub &mHub;
    PressRecord &mRecord;
    RecordWriter *mExchanges;
    QVector<RecordedDevice> mDevices; // as the record file names them, by the hub's index
};

#endif
