#ifndef TARN57K_TCPCONNECTION_H
#define TARN57K_TCPCONNECTION_H

#include "simconnection.h"

class QTcpSocket;

// A connection accepted from the tool; deletes itself when the tool closes it.
class TcpConnection : public SimConnection
{
    Q_OBJECT
public:
    TcpConnection(QTcpSocket *socket, SimDevice *device, QObject *parent = nullptr);

protected:
    void writeBytes(const QByteArray &bytes) override;
    void hangUp() override;

private:
    QTcpSocket *mSocket;
};

#endif
