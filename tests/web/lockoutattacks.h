#ifndef TARN57K_TESTS_LOCKOUTATTACKS_H
#define TARN57K_TESTS_LOCKOUTATTACKS_H

// Clients without a token that try to lock the operator out of tarn57k-web, each on a thread of
// its own with plain sockets bound to loopback addresses other than 127.0.0.1 (127.0.0.2 on),
// and the operator pressing from 127.0.0.1 meanwhile. Used by tst_weblockout (a few seconds
// each) and tst_websoak (longer).

#include "webprocess.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lockout {

// A non-blocking socket from 127.0.0.(2 + index) to the port, its connect under way; -1 when it
// cannot be made. receiveBuffer: SO_RCVBUF, set before the connect so that the window stays
// small; 0 leaves the system's.
inline int connectFrom(int index, quint16 port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7f000002u + quint32(index));
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0 &&
         errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// An attack on its own thread until stop() or its end.
class Attack
{
public:
    virtual ~Attack() { stop(); }
    void start()
    {
        mThread = std::thread([this] { run(); });
    }
    void stop()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
    }
    int opened() const { return mOpened; }

protected:
    virtual void run() = 0;
    std::atomic<bool> mStop{false};
    std::atomic<int> mOpened{0};

private:
    std::thread mThread;
};

// Page loads read slowly: per address, perAddress connections, each with a receive buffer of
// 1 KB, asking for the page's script `requests` times in one go and reading 64 KB every 2 s;
// one that is closed opens again.
class SlowReaders : public Attack
{
public:
    SlowReaders(quint16 port, QByteArray host, int addresses, int perAddress, int requests = 300)
        : mPort(port), mAddresses(addresses), mPerAddress(perAddress)
    {
        for (int i = 0; i < requests; ++i)
            mPipeline += "GET /app.js HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    }

protected:
    void run() override
    {
        struct Slot
        {
            int fd = -1;
            int written = 0;
            qint64 readAt = 0;
        };
        std::vector<Slot> places(size_t(mAddresses * mPerAddress));
        QElapsedTimer clock;
        clock.start();
        std::vector<char> buffer(64 * 1024);
        while (!mStop) {
            std::vector<pollfd> fds;
            for (size_t i = 0; i < places.size(); ++i) {
                Slot &slot = places[i];
                if (slot.fd < 0) {
                    slot = Slot{connectFrom(int(i) / mPerAddress, mPort, 1024), 0,
                                clock.elapsed() + 2000};
                    ++mOpened;
                }
                const bool writing = slot.written < mPipeline.size();
                fds.push_back({slot.fd, short(writing ? POLLOUT : 0), 0});
            }
            ::poll(fds.data(), nfds_t(fds.size()), 50);
            const qint64 now = clock.elapsed();
            for (size_t i = 0; i < places.size(); ++i) {
                Slot &slot = places[i];
                bool gone = slot.fd < 0 || (fds[i].revents & (POLLERR | POLLHUP)) != 0;
                if (!gone && (fds[i].revents & POLLOUT)) {
                    const ssize_t n = ::send(slot.fd, mPipeline.constData() + slot.written,
                                             size_t(mPipeline.size() - slot.written),
                                             MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0)
                        slot.written += int(n);
                    gone = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
                }
                if (!gone && now >= slot.readAt) {
                    slot.readAt = now + 2000;
                    const ssize_t n = ::recv(slot.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                    gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                }
                if (gone) {
                    if (slot.fd >= 0)
                        ::close(slot.fd);
                    slot.fd = -1;
                }
            }
        }
        for (const Slot &slot : places) {
            if (slot.fd >= 0)
                ::close(slot.fd);
        }
    }

private:
    const quint16 mPort;
    const int mAddresses;
    const int mPerAddress;
    QByteArray mPipeline;
};

// Connections that open, say nothing and drop after holdMs, from many addresses in turn, at
// most perAddress at once from each and inFlight in all.
class Churn : public Attack
{
public:
    Churn(quint16 port, int addresses, int perAddress = 16, int inFlight = 256, int holdMs = 150)
        : mPort(port), mAddresses(addresses), mPerAddress(perAddress), mInFlight(inFlight),
          mHoldMs(holdMs)
    {
    }

protected:
    void run() override
    {
        struct Open
        {
            int fd;
            int address;
            qint64 dropAt;
        };
        std::vector<Open> open;
        std::vector<int> perAddress(size_t(mAddresses), 0);
        QElapsedTimer clock;
        clock.start();
        int next = 0;
        while (!mStop) {
            const qint64 now = clock.elapsed();
            size_t kept = 0;
            for (const Open &item : open) {
                if (now < item.dropAt) {
                    open[kept++] = item;
                    continue;
                }
                ::close(item.fd);
                --perAddress[size_t(item.address)];
            }
            open.resize(kept);
            for (int tries = 0; tries < mAddresses && int(open.size()) < mInFlight; ++tries) {
                const int address = next++ % mAddresses;
                if (perAddress[size_t(address)] >= mPerAddress)
                    continue;
                const int fd = connectFrom(address, mPort);
                if (fd < 0)
                    continue;
                ++perAddress[size_t(address)];
                ++mOpened;
                // Held for a part of holdMs that varies, so that drops are spread out.
                open.push_back({fd, address, now + mHoldMs / 2 + (next * 37) % (mHoldMs / 2 + 1)});
            }
            QThread::msleep(2);
        }
        for (const Open &item : open)
            ::close(item.fd);
    }

private:
    const quint16 mPort;
    const int mAddresses;
    const int mPerAddress;
    const int mInFlight;
    const int mHoldMs;
};

// How long an answer may take before it counts as late: the aim is a second. AddressSanitizer
// makes the server, its TLS handshakes most, and the attack several times slower, and the bound
// stretches with it; every press must still be answered.
#if defined(__SANITIZE_ADDRESS__)
constexpr int LateMs = 3000;
#else
constexpr int LateMs = 1000;
#endif

// The operator's presses while an attack runs: each on a connection of its own from 127.0.0.1,
// as the page makes them.
struct Presses
{
    int sent = 0;
    int answered = 0;      // 202 started, or 409 dropped on a busy line: the server took the press
    int late = 0;          // answered after more than LateMs
    QMap<int, int> others; // status (0: no answer at all) and how many
    qint64 slowestMs = 0;
    QStringList aboutOperator; // the server's lines that close or refuse the operator's address

    double share() const { return sent ? 100.0 * answered / sent : 0; }
    QString summary() const
    {
        QStringList rest;
        for (auto it = others.constBegin(); it != others.constEnd(); ++it)
            rest << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        return QStringLiteral("%1 of %2 presses answered (%3 %), %4 after more than %5 ms, "
                              "slowest %6 ms%7")
            .arg(answered)
            .arg(sent)
            .arg(share(), 0, 'f', 1)
            .arg(late)
            .arg(LateMs)
            .arg(slowestMs)
            .arg((rest.isEmpty() ? QString() : QStringLiteral("; others: ") + rest.join(", ")) +
                 (aboutOperator.isEmpty()
                      ? QString()
                      : QStringLiteral("; the server said: ") +
                            aboutOperator.mid(0, 5).join(QLatin1String(" | "))));
    }
};

// One press over HTTP or, with tls, HTTPS (the server's self-signed certificate forgiven), read
// to its end or for at most msecs; its status, 0 for none.
inline int pressOnce(WebProcess &server, bool tls, int msecs)
{
    const QByteArray text = requestText("POST", "/api/press?device=0&key=dw", server.host(),
                                        bearer(server.operatorToken()));
    QDeadlineTimer deadline(msecs);
    if (!tls)
        return httpExchange(server.port(), text, msecs).status;
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
    if (!socket.waitForEncrypted(int(qMax<qint64>(1, deadline.remainingTime()))))
        return 0;
    socket.write(text);
    return readReply(socket, int(qMax<qint64>(1, deadline.remainingTime()))).status;
}

// Presses every intervalMs for durationMs, and on until at least MinPresses were sent (for at most
// four times as long), each given waitMs for its answer; the server's record is read meanwhile,
// since a full pipe would stop it.
constexpr int MinPresses = 10;
inline Presses pressDuring(WebProcess &server, bool tls, int durationMs, int intervalMs = 250,
                           int waitMs = 5000)
{
    Presses presses;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < durationMs ||
           (presses.sent < MinPresses && clock.elapsed() < 4 * qint64(durationMs))) {
        const qint64 at = clock.elapsed();
        const int status = pressOnce(server, tls, waitMs);
        const qint64 took = clock.elapsed() - at;
        ++presses.sent;
        if (status == 202 || status == 409)
            ++presses.answered;
        else
            ++presses.others[status];
        presses.slowestMs = qMax(presses.slowestMs, took);
        if (took > LateMs)
            ++presses.late;
        server.lines();
        const qint64 rest = at + intervalMs - clock.elapsed();
        if (rest > 0)
            QThread::msleep(ulong(rest));
    }
    presses.aboutOperator = server.lines().filter(
        QRegularExpression(QStringLiteral(" (closed|refused) 127\\.0\\.0\\.1[: ]")));
    return presses;
}

} // namespace lockout

#endif
