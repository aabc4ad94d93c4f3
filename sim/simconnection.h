#ifndef TARN57K_SIMCONNECTION_H
#define TARN57K_SIMCONNECTION_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QQueue>
#include <QTimer>

class SimDevice;

Q_DECLARE_LOGGING_CATEGORY(lcSim)
struct SimReply;

// One line to the tool, whatever carries it: collects the incoming bytes for the device and
// sends its replies, spread out in time as the faults ask.
class SimConnection : public QObject
{
    Q_OBJECT
public:
    explicit SimConnection(SimDevice *device, QObject *parent = nullptr);

protected:
    void received(const QByteArray &bytes);
    // No more bytes will come: what is left makes no request.
    void endOfInput();

    virtual void writeBytes(const QByteArray &bytes) = 0;
    virtual void hangUp() = 0;

private:
    struct Piece
    {
        int waitMs;
        QByteArray bytes;
        bool hangUp;
    };

    void send(const SimReply &reply);
    void sendRecorded(const SimReply &reply);
    void pump();

    SimDevice *mDevice;
    QByteArray mInput;
    QTimer mSilence;
    QTimer mPause;
    QQueue<Piece> mOutbox;
    QElapsedTimer mSinceRequest; // from the first byte of the request being answered
};

#endif
