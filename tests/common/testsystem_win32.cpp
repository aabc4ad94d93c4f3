// The tests' system on Windows (the build chooses this file), where they run under Wine.

#include "testsystem.h"
#include "windowserror.h"

#include <QFileInfo>

// Winsock's header before windows.h, which would bring the old one.
#include <windows.h>
#include <winsock2.h>

// Windows asks a console program to stop only through the console it shares with the asker
// (GenerateConsoleCtrlEvent); the tests' programs run without one, so they are ended outright, as
// a test's end or a time-out ends them.
void TiedProcess::askToStop()
{
    kill();
}

// Never called on Windows: a program that outlives a test killed from outside is ended when the
// Wine server of the test's prefix is.
void TiedProcess::setupChildProcess() {}

const char *noStopRequest()
{
    return "Windows cannot ask a console program without a console to stop (SIGTERM is Linux's); "
           "Ctrl-C under Wine is tried by scripts/windows-wine-check";
}

// Never called: noStopRequest() says why.
bool sendSignal(qint64, int)
{
    return false;
}

const char *noFileModes()
{
    return "Windows files have no owner-only mode bits: a new record takes its folder's access "
           "rights, as any file the user makes";
}

const char *noLanguageFromEnvironment()
{
    return "a Windows program speaks the user's display language, which one program does not set "
           "for another: scripts/windows-wine-check runs the tool, the simulator and the window in "
           "Russian with the language of the whole Wine prefix set";
}

const char *noTerminalPanel()
{
    return "the front panel in the terminal is Linux's: tarn57k-cli.exe refuses -i with exit 2, "
           "as scripts/windows-wine-check tries";
}

const char *noPseudoTerminals()
{
    return "Windows has no pseudo-terminals: the serial line is tried through a COM port mapped to "
           "the simulator's pseudo-terminal by scripts/windows-wine-check";
}

const char *defaultSerialPort()
{
    return "COM1";
}

AbsentSerialPort absentSerialPort()
{
    return {QStringLiteral("COM200"), windowsErrorText(ERROR_FILE_NOT_FOUND),
            QStringLiteral("no such port")};
}

// A name given with \\.\ is opened as it stands.
QString absentSerialPortEndingIn(const QString &word)
{
    return QStringLiteral("\\\\.\\tarn57k-absent-") + word;
}

QString refusedWords()
{
    return windowsErrorText(WSAECONNREFUSED);
}

const char *noUnreachableWords()
{
    return "\"Network is unreachable\" is Linux's kernel refusing a connect to a broadcast or "
           "multicast address, in Linux's words; Windows words a failed connect in its own, and "
           "Wine's message table has none for an unreachable network (the link says \"error "
           "10051\" there)";
}

const char *noFullDevice()
{
    return "Windows has no device that opens for writing and refuses every write (Linux's "
           "/dev/full)";
}

const char *noPrivateNameServer()
{
    return "Windows cannot give one program a name server of its own (Linux's private mount "
           "namespace), and a test's look-up must not leave the machine";
}

QList<UnopenablePort> unopenablePorts()
{
    const AbsentSerialPort absent = absentSerialPort();
    return {{"serial port that does not exist", absent.name, absent.words},
            {"the long spelling of a port that does not exist", QStringLiteral("\\\\.\\COM201"),
             absent.words}};
}

// The port is bound without SO_REUSEADDR, which keeps any other socket from listening there, and
// never listens, so that connecting to it is refused.
ClosedLoopbackPort::ClosedLoopbackPort(quint16 port)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        mUnavailable = "Winsock did not start";
        return;
    }
    const SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (handle == INVALID_SOCKET ||
        bind(handle, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        mUnavailable = "the port is in use on this machine (a simulator started by scripts/run?), "
                       "and Windows has no network namespaces to leave it behind";
        if (handle != INVALID_SOCKET)
            closesocket(handle);
        WSACleanup();
        return;
    }
    mHandle = qintptr(handle);
}

ClosedLoopbackPort::~ClosedLoopbackPort()
{
    if (mHandle == -1)
        return;
    closesocket(SOCKET(mHandle));
    WSACleanup();
}

QStringList ClosedLoopbackPort::command(const QString &program, const QStringList &args) const
{
    return QStringList{program} + args;
}

QString desktopScalingWay()
{
    return QString();
}

const char *noGrabComparison()
{
    return "Wine draws text with Windows' hinting, whose glyphs do not grow in proportion with the "
           "size, and the Windows style's frames stay one device pixel wide, so a tenth of a grab "
           "differs however well it scales; where each control is and what fits are compared";
}

XServer::~XServer() = default;

bool XServer::start(QString *error)
{
    *error = QStringLiteral("no X server of a test's own on Windows");
    return false;
}

bool XServer::setDpi(int, QString *error)
{
    *error = QStringLiteral("no X server of a test's own on Windows");
    return false;
}

QString settingsLocation(const QString &folder)
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarn57K-tests\\") +
           QFileInfo(folder).fileName();
}

void removeSettings(const QString &location)
{
    const QString prefix = QStringLiteral("HKEY_CURRENT_USER\\");
    if (!location.startsWith(prefix))
        return;
    RegDeleteTreeW(HKEY_CURRENT_USER,
                   reinterpret_cast<const wchar_t *>(location.mid(prefix.size()).utf16()));
}
