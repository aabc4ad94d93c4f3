#ifndef TARN57K_SIMREPLAY_H
#define TARN57K_SIMREPLAY_H

#include "recordreader.h"
#include "simdevice.h"

#include <QHash>
#include <QQueue>
#include <QString>
#include <QVector>

// A recorded device's side of its exchanges, to be played back: for each key, the recorded
// replies in their order, each as its pieces came and with a hang-up where the device closed.
class SimReplay
{
public:
    // Takes the exchanges of the device named (every one when name is empty) from the record.
    // Those that never reached the device (unreachable) or ended before it answered
    // (interrupted) say nothing about it: each is left out with a warning naming its line.
    SimReplay(const RecordReader &reader, const QString &name, QVector<RecordWarning> *warnings);

    int size() const { return mSize; }
    // The next recorded reply to the key; false when none is left.
    bool next(KeyCommand key, SimReply *reply);

private:
    QHash<int, QQueue<SimReply>> mReplies;
    int mSize = 0;
};

#endif
