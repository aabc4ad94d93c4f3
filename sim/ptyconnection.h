#ifndef TARN57K_PTYCONNECTION_H
#define TARN57K_PTYCONNECTION_H

#include "simconnection.h"

#include <QString>

class QSocketNotifier;

// The device's serial line as a pseudo-terminal: the tool opens the slave device like a serial
// port, the simulator talks on the master side.
class PtyConnection : public SimConnection
{
    Q_OBJECT
public:
    // A new pseudo-terminal pair, or null with the reason in error.
    static PtyConnection *create(SimDevice *device, QString *error, QObject *parent = nullptr);
    ~PtyConnection() override;

    QString slaveName() const { return mSlaveName; }

protected:
    void writeBytes(const QByteArray &bytes) override;
    // A serial line cannot be closed from the device's end: the reply just stops.
    void hangUp() override {}

private:
    PtyConnection(int master, int slave, const QString &slaveName, SimDevice *device,
                  QObject *parent);
    void readMaster();
    void writePending();

    int mMaster;
    int mSlave;
    QString mSlaveName;
    QSocketNotifier *mReadNotifier;
    QSocketNotifier *mWriteNotifier;
    QByteArray mPending;
};

#endif
