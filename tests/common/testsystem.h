#ifndef TARN57K_TESTS_TESTSYSTEM_H
#define TARN57K_TESTS_TESTSYSTEM_H

// What the tests do with the system that differs between systems; each has its file, chosen by
// the build: testsystem_posix.cpp and testsystem_win32.cpp. The Windows tests run under Wine.

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A program a test runs beside itself, tied to the test: it must not outlive a test killed from
// outside (a CTest time-out).
class TiedProcess : public QProcess
{
public:
    // Asks the program to stop the way the system asks a program to (SIGTERM); where a console
    // program cannot be asked, ends it.
    void askToStop();

protected:
    void setupChildProcess() override;
};

// Null where the system asks a running program to stop and it can end on its own, with an exit
// code to check; otherwise why not, for a QSKIP.
const char *noStopRequest();

// Sends the program with this process id the signal (SIGTERM, SIGINT), as kill(2) does; false if
// it could not. Only where the system can ask a program to stop (noStopRequest()).
bool sendSignal(qint64 pid, int signal);

// Null where files have the owner's, group's and others' read and write bits; otherwise why not,
// for a QSKIP.
const char *noFileModes();
// Why a program a test starts cannot be given its language through LANG or LANGUAGE, or nullptr
// where it can: a Windows program speaks the user's display language, which one program does not
// set for another.
const char *noLanguageFromEnvironment();

// Null where tarn57k-cli has its front panel in the terminal; otherwise why not, for a QSKIP.
const char *noTerminalPanel();

// Null where the system has pseudo-terminals to stand in for a serial line; otherwise why not,
// for a QSKIP.
const char *noPseudoTerminals();

// The serial port a link talks to before a connection string names one: the system's first.
const char *defaultSerialPort();

// A serial port that is not there, and what the link says when it does not open: the system's
// reason, and the words that follow "cannot open <port>: ".
struct AbsentSerialPort
{
    QString name;
    QString reason;
    QString words;
};
AbsentSerialPort absentSerialPort();
// Another serial port that is not there, its name ending in word (which may be any text).
QString absentSerialPortEndingIn(const QString &word);

// The system's words for a connection the peer refused, as the link passes them on.
QString refusedWords();

// Null where a TCP connect to a broadcast or multicast address fails at once, and the link says
// "Network is unreachable"; otherwise why not, for a QSKIP.
const char *noUnreachableWords();

// Null where the system has a device that opens for writing and refuses every write, /dev/full;
// otherwise why not, for a QSKIP.
const char *noFullDevice();

// Null where a test can give a program a name server of its own, which nothing else asks and
// which asks nobody (a private mount namespace holding its resolv.conf); otherwise why not, for a
// QSKIP.
const char *noPrivateNameServer();

// Serial ports the tool cannot open, for a table of cases (the first is absentSerialPort()): what
// dev= names, and the reason the tool gives after "cannot open <device>: ", in the system's words.
struct UnopenablePort
{
    const char *row;
    QString device;
    QString reason;
};
QList<UnopenablePort> unopenablePorts();

// Runs programs where nothing listens on a port of 127.0.0.1 that a program uses unless told
// otherwise (so not one the test may choose), and connecting to it is refused: on Linux in a
// network namespace of their own; elsewhere while this keeps the port bound and not listening.
class ClosedLoopbackPort
{
public:
    explicit ClosedLoopbackPort(quint16 port);
    ~ClosedLoopbackPort();
    ClosedLoopbackPort(const ClosedLoopbackPort &) = delete;
    ClosedLoopbackPort &operator=(const ClosedLoopbackPort &) = delete;

    // Null where command() runs programs so; otherwise why not, for a QSKIP.
    const char *unavailable() const { return mUnavailable; }
    // The command line that runs program with args there: the program to start, then its
    // arguments.
    QStringList command(const QString &program, const QStringList &args) const;

private:
    qintptr mHandle = -1;
    const char *mUnavailable = nullptr;
};

// Where a window started by a test keeps its settings, so that the user's own are never touched:
// a file in folder on Linux; on Windows a registry key of the test's own, under
// HKEY_CURRENT_USER\Software\Tarn57K-tests, named after folder. removeSettings takes the key away
// again (the folder goes with its QTemporaryDir).
QString settingsLocation(const QString &folder);
void removeSettings(const QString &location);

// How a desktop sets its screen scaling where a test can set it for a window it starts: "Xft.dpi"
// on Linux, on an X server of the test's own (XServer); empty on Windows, where Wine takes
// LogPixels once per prefix, so that scripts/windows-wine-check makes a prefix for each.
QString desktopScalingWay();

// Null where a window's grab at one scaling looks like its grab at 100 %, scaled; otherwise why
// not, to say instead of comparing them.
const char *noGrabComparison();

// An X server of a test's own (Xvfb), on a display number it chose itself, gone with the object.
// Only where desktopScalingWay() is "Xft.dpi".
class XServer
{
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool start(QString *error);
    // ":N", for DISPLAY.
    QString display() const { return mDisplay; }
    // Sets the desktop's Xft.dpi resource, as a desktop's scaling setting does; the windows
    // started afterwards take it.
    bool setDpi(int dpi, QString *error);
    // Points a window's environment at this server through Qt's xcb platform.
    void useFor(QProcessEnvironment *environment) const
    {
        environment->insert(QStringLiteral("DISPLAY"), mDisplay);
        environment->insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Under AddressSanitizer: libxkbcommon-x11, as Qt's xcb plugin connects, copies atom
        // names with strndup from buffers that hold no NUL after them, which the C library allows
        // and strict_string_checks, reading on to a NUL, takes for an overflow.
        const QString asan = environment->value(QStringLiteral("ASAN_OPTIONS"));
        if (asan.contains(QLatin1String("strict_string_checks=1")))
            environment->insert(QStringLiteral("ASAN_OPTIONS"),
                                asan + QStringLiteral(":strict_string_checks=0"));
    }

private:
    QProcess *mServer = nullptr;
    QString mDisplay;
};

// Skips the rest of the test function, saying why, where the system has no pseudo-terminals.
#define SKIP_WITHOUT_PSEUDO_TERMINALS()                                                            \
    do {                                                                                           \
        if (const char *why = noPseudoTerminals())                                                 \
            QSKIP(why);                                                                            \
    } while (false)

#endif
