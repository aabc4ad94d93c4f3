// The tests' system on Linux (the build chooses this file).

#include "testsystem.h"

#include <QDir>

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

const char *noTerminalPanel()
{
    return nullptr;
}

const char *noPseudoTerminals()
{
    return nullptr;
}

const char *defaultSerialPort()
{
    return "/dev/ttyS0";
}

AbsentSerialPort absentSerialPort()
{
    const QString missing = QStringLiteral("No such file or directory");
    return {QStringLiteral("/dev/tarn57k-absent"), missing, missing};
}

QString absentSerialPortEndingIn(const QString &word)
{
    return QStringLiteral("/dev/tarn57k-absent-") + word;
}

QString refusedWords()
{
    return QStringLiteral("Connection refused");
}

// The kernel refuses a TCP connect to such an address before it sends anything.
const char *noUnreachableWords()
{
    return nullptr;
}

const char *noFullDevice()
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
    const AbsentSerialPort absent = absentSerialPort();
    return {{"serial port that does not exist", absent.name, absent.words},
            {"a file that is no serial port", QStringLiteral("/dev/null"),
             QStringLiteral("/dev/null is not a serial port")}};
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
