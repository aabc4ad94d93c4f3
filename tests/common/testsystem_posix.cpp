// The tests' system on Linux (the build chooses this file).

#include "testsystem.h"

#include <QDeadlineTimer>
#include <QDir>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// Gives the tests Linux's side of the things that differ between systems. Almost every capability
// check returns null, so the tests it guards run; the one for a private name server depends on the
// effective user being root. Helper programs are tied to the test by a death signal, which XServer
// relies on for its Xvfb. An XServer must be started first: start() fills in the display that
// setDpi() and the windows' environment then use.
void TiedProcess::askToStop()
{
    terminate();
}

// Runs in the child between fork and exec; the setting survives the exec. The kernel sends the
// signal when the thread that started the child ends, not only when the whole test process does.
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
    // A pid of 0 or below would address process groups instead of one program, so callers must
    // pass the id of a running process.
    return ::kill(pid_t(pid), signal) == 0;
}

const char *noFileModes()
{
    return nullptr;
}

const char *noLanguageFromEnvironment()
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
    // A new network namespace starts with its loopback down, and a connect would then fail as
    // unreachable instead of refused. The second "sh" becomes $0, so "$@" is exactly program and
    // args, needing no quoting. The exec puts the program in the shell's place, so signals and the
    // exit code are its own.
    return QStringList{QStringLiteral("unshare"),
                       QStringLiteral("--net"),
                       QStringLiteral("sh"),
                       QStringLiteral("-c"),
                       QStringLiteral("ip link set lo up && exec \"$@\""),
                       QStringLiteral("sh"),
                       program} +
           args;
}

QString desktopScalingWay()
{
    return QStringLiteral("Xft.dpi");
}

const char *noGrabComparison()
{
    return nullptr;
}

XServer::~XServer()
{
    // Null when start() was never called. After a failed start() the process object is still here,
    // so it is cleaned up the same way.
    if (mServer) {
        mServer->terminate();
        if (!mServer->waitForFinished(5000))
            mServer->kill();
        mServer->waitForFinished();
        delete mServer;
    }
}

bool XServer::start(QString *error)
{
    mServer = new TiedProcess;
    mServer->setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd: the server picks a free display number and writes it to standard output.
    // -noreset: a server with no client left would otherwise reset and forget its resources.
    mServer->start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("2000x1200x24")});
    if (!mServer->waitForStarted(10000)) {
        *error = QStringLiteral("cannot start Xvfb: %1").arg(mServer->errorString());
        return false;
    }
    QByteArray out;
    QDeadlineTimer deadline(20000);
    // The number may come in pieces, so only the newline shows it is whole: "1" and then "03\n" is
    // display 103, not 1. Short waits let the loop notice an Xvfb that has exited before the 20 s
    // are up.
    while (!out.contains('\n') && !deadline.hasExpired() && mServer->state() == QProcess::Running) {
        mServer->waitForReadyRead(100);
        out += mServer->readAllStandardOutput();
    }
    bool ok = false;
    // Output left empty by a time-out or an early exit does not parse, so ok covers those cases
    // too; "99\n" becomes ":99".
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        *error = QStringLiteral("Xvfb named no display: %1")
                     .arg(QString::fromLocal8Bit(mServer->readAllStandardError()));
        return false;
    }
    mDisplay = QStringLiteral(":%1").arg(number);
    return true;
}

bool XServer::setDpi(int dpi, QString *error)
{
    QProcess xrdb;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), mDisplay);
    xrdb.setProcessEnvironment(environment);
    // Merging keeps the display's other resources, and -nocpp spares the need for a C
    // preprocessor.
    xrdb.start(QStringLiteral("xrdb"), {QStringLiteral("-nocpp"), QStringLiteral("-merge")});
    if (!xrdb.waitForStarted(10000)) {
        *error = QStringLiteral("cannot start xrdb: %1").arg(xrdb.errorString());
        return false;
    }
    xrdb.write(QStringLiteral("Xft.dpi: %1\n").arg(dpi).toLatin1());
    // xrdb reads its standard input to the end, so without this it would wait for more until the
    // time-out below.
    xrdb.closeWriteChannel();
    if (!xrdb.waitForFinished(10000) || xrdb.exitStatus() != QProcess::NormalExit ||
        xrdb.exitCode() != 0) {
        *error = QStringLiteral("xrdb failed: %1")
                     .arg(QString::fromLocal8Bit(xrdb.readAllStandardError()));
        return false;
    }
    return true;
}

QString settingsLocation(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("tarn57k.conf"));
}

void removeSettings(const QString &) {}
