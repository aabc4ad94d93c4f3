#include "tcpline.h"
#include "hostconnector.h"
#include "linktrace.h"

#include <QTcpSocket>

TcpLine::TcpLine(const HostPort &where, HostResolver resolver)
    : mWhere(where), mResolver(std::move(resolver))
{
}

TcpLine::~TcpLine() = default;

void TcpLine::open(const QElapsedTimer &clock)
{
    mClock = &clock;
    // The socket is connected in the exchange, within its time-out.
    mSocket = std::make_unique<QTcpSocket>();
    traceLazy(clock, [&] {
        return QStringLiteral("open TCP to host \"%1\" port %2")
            .arg(mWhere.host())
            .arg(mWhere.port());
    });
}

LinkTransport::Readiness TcpLine::ready(int &polls)
{
    mReason.clear();
    if (mSocket->state() != QAbstractSocket::ConnectedState) {
        HostConnector connector(mWhere, *mClock);
        const HostConnector::Step step = connector.connect(*mSocket, mResolver, polls);
        mReason = connector.reason();
        if (step != HostConnector::Step::Done)
            return failure(step, connector.outcome());
    }
    // A serial server keeps what its line sent while no one was connected and hands it to the
    // next connection: the late bytes of a reply that ended early.
    const qint64 stray = settle(polls, mClock);
    if (stray < 0)
        return {LinkOutcome::Interrupted, QString(), "interrupted", Phrase()};
    traceStray(stray, mClock);
    return {};
}

LinkTransport::Readiness TcpLine::failure(HostConnector::Step step, LinkOutcome outcome) const
{
    switch (step) {
    case HostConnector::Step::Done:
        return {};
    case HostConnector::Step::Interrupted:
        return {LinkOutcome::Interrupted, mReason, "interrupted while connecting", Phrase()};
    case HostConnector::Step::TimedOut:
        return {outcome, mReason, "no connection within the time-out", Phrase()};
    case HostConnector::Step::Failed:
        return {outcome, mReason,
                outcome == LinkOutcome::LookupTimedOut ? "no answer to the look-up"
                                                       : "no connection",
                Phrase()};
    }
    return {};
}

bool TcpLine::write(const QByteArray &data)
{
    return mSocket->write(data) == data.size();
}

qint64 TcpLine::read(char *data, qint64 size, int waitMs)
{
    mSocket->waitForReadyRead(waitMs);
    const qint64 n = mSocket->read(data, size);
    // The peer has gone when nothing more can come: the connection was closed.
    if (n <= 0 && (!mSocket->isOpen() || mSocket->state() == QAbstractSocket::UnconnectedState))
        return -1;
    return n;
}
