// The tests' system on Linux (the build chooses this file).

#include "testsystem.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

void TiedProcess::askToStop()
{
    terminate();
}

void TiedProcess::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

const char *noStopRequest()
{
    return nullptr;
}

bool sendSignal(qint64 pid, int signal)
{
    return ::kill(pid_t(pid), signal) == 0;
}

const char *noFileModes()
{
    return nullptr;
}

const char *noPseudoTerminals()
{
    return nullptr;
}

const char *noFullDevice()
{
    return nullptr;
}

const char *noTerminalPanel()
{
    return nullptr;
}

const char *noPrivateNameServer()
{
    if (::geteuid() != 0)
        return "needs root: a private mount namespace and port 53 for the test's name server";
    return nullptr;
}

QList<UnopenablePort> unopenablePorts()
{
    return {{"serial port that does not exist", "/dev/tarn57k-absent", "No such file or directory"},
            {"a file that is no serial port", "/dev/null", "/dev/null is not a serial port"}};
}

// Nothing is needed here: each program gets a network namespace of its own, whose loopback, once
// up, has nothing listening.
ClosedLoopbackPort::ClosedLoopbackPort(quint16) {}

ClosedLoopbackPort::~ClosedLoopbackPort() = default;

QStringList ClosedLoopbackPort::command(const QString &program, const QStringList &args) const
{
    return QStringList{QStringLiteral("unshare"),
                       QStringLiteral("--net"),
                       QStringLiteral("sh"),
                       QStringLiteral("-c"),
                       QStringLiteral("ip link set lo up && exec \"$@\""),
                       QStringLiteral("sh"),
                       program} +
           args;
}
