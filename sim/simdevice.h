#ifndef TARN57K_SIMDEVICE_H
#define TARN57K_SIMDEVICE_H

#include "devicemenu.h"
#include "simfaults.h"

#include <QList>
#include <QObject>
#include <QVector>

class SimReplay;

// A reply to send. A made reply is its bytes, which the faults shape on the way out; a replayed
// one carries the pieces it came in when recorded, with their times since the request, and
// whether the device hung up after them.
struct SimReply
{
    struct Piece
    {
        qint64 atMs;
        QByteArray bytes;
    };
    QByteArray bytes;
    bool replayed = false;
    QVector<Piece> pieces;
    bool hangUp = false;
    bool silent = false;
    int prefix = 0; // bytes of a valid prefix sent apart (--valid-prefix); 0: none
};

// The device on the bus: picks its key requests out of the incoming bytes, moves the menu and
// builds the screen replies. One per simulator, shared by all connections, so the menu keeps
// its place while the tool opens a fresh connection for every press.
class SimDevice : public QObject
{
    Q_OBJECT
public:
    explicit SimDevice(int address, const SimFaults &faults = {}, QObject *parent = nullptr);

    int address() const { return mAddress; }
    const SimFaults &faults() const { return mFaults; }
    const DeviceMenu &menu() const { return mMenu; }

    // Takes every request it can find from the front of input and returns the replies to send,
    // in order. Bytes that start no valid frame are dropped once a valid frame follows them, or
    // at once with endOfInput, when no more bytes will complete them.
    QList<QByteArray> receive(QByteArray &input, bool endOfInput = false);
    // The same, with the replies as they are to go out.
    QList<SimReply> receiveReplies(QByteArray &input, bool endOfInput = false);

    // Answers from a recording instead of the menu: any address, each key with its recorded
    // replies in order, nothing once they are used up. The replay stays the caller's.
    void setReplay(SimReplay *replay) { mReplay = replay; }

    static QString hex(const QByteArray &bytes);

signals:
    // "request 7F 42 02 F1 79" for every request answered, "ignored ..." for every one not.
    void message(const QString &line);

private:
    bool handleFrame(const QByteArray &frame, SimReply &reply);
    QByteArray buildReply(unsigned char code, int *prefix = nullptr);
    void ignore(const QByteArray &bytes, const QString &reason);

    int mAddress;
    SimFaults mFaults;
    DeviceMenu mMenu;
    SimReplay *mReplay = nullptr;
};

#endif
