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

std::unique_ptr<SimProcess> sim;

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

void LinkBenchSystem::drainSimulator()
{
    if (sim)
        sim->takeLines();
}

void LinkBenchSystem::stopSimulator()
{
    sim.reset();
}

double LinkBenchSystem::serialReplyArrivalMs(const QString &port, KeyCommand command)
{
    QElapsedTimer clock;
    clock.start();
    const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios line{};
    if (::tcgetattr(fd, &line) == 0) {
        ::cfmakeraw(&line);
        ::tcsetattr(fd, TCSANOW, &line);
    }
    char request[KeyRequestSize];
    quint16 crc;
    buildKeyRequest(crc, 127, command, request);
    double arrivedMs = -1;
    if (::write(fd, request, KeyRequestSize) == KeyRequestSize) {
        QByteArray reply;
        pollfd input{fd, POLLIN, 0};
        while (::poll(&input, 1, 5000) > 0) {
            char chunk[4096];
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got <= 0)
                break;
            reply.append(chunk, int(got));
            if (checkReply(crc, reply.constData(), reply.size())) {
                arrivedMs = double(clock.nsecsElapsed()) / 1e6;
                break;
            }
        }
    }
    ::close(fd);
    return arrivedMs;
}
