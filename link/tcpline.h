#ifndef TARN57K_TCPLINE_H
#define TARN57K_TCPLINE_H

#include "hostconnector.h"
#include "hostport.h"
#include "linktransport.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QTcpSocket;

// The TCP connection of a link: prepared by open(), made by ready() within the exchange's polls
// (HostConnector looks the host up and connects), then written and read with waits no longer
// than the caller asks for.
class TcpLine : public LinkTransport
{
public:
    TcpLine(const HostPort &where, HostResolver resolver);
    ~TcpLine() override;
    TcpLine(const TcpLine &) = delete;
    TcpLine &operator=(const TcpLine &) = delete;

    void open(const QElapsedTimer &clock) override;
    // Connects unless connected already; the look-up's or the connect's outcome otherwise. After
    // a reply on the same host:port that ended early, lets the line settle (settle()).
    Readiness ready(int &polls) override;
    bool write(const QByteArray &data) override;
    qint64 read(char *data, qint64 size, int waitMs) override;
    QString errorString() const override { return mReason; }
    // A few milliseconds: a burst the peer sent at once may still reach the program in two reads
    // a moment apart.
    int graceMs() const override { return GraceMs; }
    static constexpr int GraceMs = 2;

private:
    QString lineName() const override { return mWhere.toString(); }
    // The readiness of a connection that was not made.
    Readiness failure(HostConnector::Step step, LinkOutcome outcome) const;

    HostPort mWhere;
    HostResolver mResolver;
    std::unique_ptr<QTcpSocket> mSocket;
    const QElapsedTimer *mClock = nullptr;
    QString mReason; // the system's words on the connection's failure
};

#endif
