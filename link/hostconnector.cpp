#include "hostconnector.h"
#include "linktrace.h"

#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

HostConnector::HostConnector(const HostPort &where, const QElapsedTimer &clock)
    : mHost(where.host()), mPort(where.port()), mClock(clock)
{
}

// Looks the host up on a thread of its own, since the system's resolver cannot be told to give
// up: the exchange stops waiting when its polls run out or its thread is asked to stop, and a
// look-up still running then finishes in the background into a result nobody reads.
HostConnector::Step HostConnector::lookUp(const HostResolver &resolver,
                                          QList<QHostAddress> &addresses, int &polls)
{
    struct Pending
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        HostLookup result;
    };
    auto pending = std::make_shared<Pending>();
    std::thread([pending, resolver, host = mHost] {
        HostLookup result = resolver(host);
        const std::lock_guard<std::mutex> lock(pending->mutex);
        pending->result = std::move(result);
        pending->finished = true;
        pending->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(pending->mutex);
    while (!pending->done.wait_for(lock, std::chrono::milliseconds(LinkTransport::PollMs),
                                   [&] { return pending->finished; })) {
        if (QThread::currentThread()->isInterruptionRequested())
            return Step::Interrupted;
        if (--polls <= 0) {
            polls = 0;
            mOutcome = LinkOutcome::LookupTimedOut;
            return Step::Failed;
        }
    }
    const HostLookup result = pending->result;
    lock.unlock();
    if (result.addresses.isEmpty()) {
        mOutcome = result.notFound || result.error.isEmpty() ? LinkOutcome::HostNotFound
                                                             : LinkOutcome::LookupFailed;
        mReason = result.error;
        return Step::Failed;
    }
    addresses = result.addresses;
    traceLazy(mClock, [&] {
        QStringList names;
        for (const QHostAddress &address : addresses)
            names << address.toString();
        return QStringLiteral("host \"%1\" is %2").arg(mHost, names.join(QStringLiteral(", ")));
    });
    return Step::Done;
}

HostConnector::Step HostConnector::connect(QTcpSocket &socket, const HostResolver &resolver,
                                           int &polls)
{
    if (mHost.isEmpty()) {
        mOutcome = LinkOutcome::HostNotFound;
        mReason = QStringLiteral("no host name given");
        return Step::Failed;
    }
    QList<QHostAddress> addresses;
    QHostAddress literal;
    if (literal.setAddress(mHost)) {
        addresses << literal;
    } else {
        const Step found = lookUp(resolver, addresses, polls);
        if (found != Step::Done)
            return found;
    }

    // The words of a failure are those of the last address that did not refuse: "refused" alone
    // would send someone to look for a missing server, where the address itself is wrong.
    int failure = 0;
    for (const QHostAddress &address : qAsConst(addresses)) {
        const auto where = [&] { return HostPort::format(address.toString(), mPort); };
        traceLazy(mClock, [&] { return QStringLiteral("connect to %1").arg(where()); });
        int error = 0;
        const Step step = connectAddress(socket, address, polls, error);
        if (step == Step::Done) {
            traceLazy(mClock, [&] { return QStringLiteral("connected to %1").arg(where()); });
            return step;
        }
        if (step != Step::Failed)
            return step;
        traceLazy(mClock, [&] {
            return QStringLiteral("connection to %1 failed: %2").arg(where(), errorText(error));
        });
        if (!isRefusal(error))
            failure = error;
    }
    mOutcome = failure == 0 ? LinkOutcome::Refused : LinkOutcome::ConnectFailed;
    if (failure != 0)
        mReason = errorText(failure);
    return Step::Failed;
}
