// LinkBenchSystem on Linux: the simulator from the build tree, the serial floor with termios
// (the build chooses this file).

#include "linkbenchsystem.h"
#include "simprocess.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

namespace {

// Null until the matching start call; a failed start still leaves its object here until
// stopSimulator() or another start.
std::unique_ptr<SimProcess> sim;
std::unique_ptr<SimProcess> ptySim;

} // namespace

QString LinkBenchSystem::startSimulator(QString &error)
{
    sim = std::make_unique<SimProcess>();
    if (!sim->start()) {
        error = QStringLiteral("the simulator did not come up");
        return QString();
    }
    return sim->connectionString();
}

QString LinkBenchSystem::startPtySimulator(QString &error)
{
    ptySim = std::make_unique<SimProcess>(QStringList{QStringLiteral("--pty")});
    if (!ptySim->start()) {
        error = QStringLiteral("the simulator did not come up on a pseudo-terminal");
        return QString();
    }
    return ptySim->connectionString();
}

void LinkBenchSystem::drainSimulator()
{
    // Pointers, because a unique_ptr cannot be copied into the list; either one is null when its
    // simulator was not started.
    for (const auto *each : {&sim, &ptySim})
        if (*each)
            (*each)->takeLines();
}

void LinkBenchSystem::stopSimulator()
{
    sim.reset();
    ptySim.reset();
}

LinkBenchSystem::SerialArrival LinkBenchSystem::serialReplyArrival(const QString &port,
                                                                   KeyCommand command)
{
    // Started before open(), so that fromOpenMs includes the time that opening the port takes.
    QElapsedTimer clock;
    clock.start();
    const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    SerialArrival arrival;
    if (fd < 0)
        return arrival;
    // Raw mode hands over bytes unchanged as they come; line-by-line input would hold a reply back
    // until a newline. Starting from the current settings keeps the port's speed.
    termios line{};
    if (::tcgetattr(fd, &line) == 0) {
        ::cfmakeraw(&line);
        ::tcsetattr(fd, TCSANOW, &line);
    }
    char request[KeyRequestSize];
    quint16 crc;
    buildKeyRequest(crc, 127, command, request);
    if (::write(fd, request, KeyRequestSize) == KeyRequestSize) {
        const qint64 writtenNs = clock.nsecsElapsed();
        QByteArray reply;
        pollfd input{fd, POLLIN, 0};
        // The 5000 ms limit applies to each wait, not to the whole reply; a time-out or an error
        // leaves both figures at -1.
        while (::poll(&input, 1, 5000) > 0) {
            char chunk[4096];
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got <= 0)
                break;
            reply.append(chunk, int(got));
            if (checkReply(crc, reply.constData(), reply.size())) {
                const qint64 arrivedNs = clock.nsecsElapsed();
                // A request written by 2 ms and a reply complete at 30 ms give 30 and 28.
                arrival = {double(arrivedNs) / 1e6, double(arrivedNs - writtenNs) / 1e6};
                break;
            }
        }
    }
    ::close(fd);
    return arrival;
}
