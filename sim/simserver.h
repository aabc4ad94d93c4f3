#ifndef TARN57K_SIMSERVER_H
#define TARN57K_SIMSERVER_H

#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;
class SimDevice;

// Makes the device reachable: a TCP port that takes any number of connections, sequential or at
// once, or a pseudo-terminal that stands in for a serial port.
class SimServer : public QObject
{
    Q_OBJECT
public:
    explicit SimServer(SimDevice *device, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    bool openPty();

    QString errorString() const { return mError; }
    // Where the device is, as the tool's connection string has it: "127.0.0.1:10001" or
    // "/dev/pts/7".
    QString device() const { return mDev; }
    // "dev=127.0.0.1:10001;adr=127"
    QString connectionString() const;
    // For the ready line: "listening on 127.0.0.1:10001" or "serial device /dev/pts/7".
    QString description() const { return mDescription; }

private:
    void acceptConnections();

    SimDevice *mDevice;
    QTcpServer *mServer = nullptr;
    QString mDev;
    QString mDescription;
    QString mError;
};

#endif
