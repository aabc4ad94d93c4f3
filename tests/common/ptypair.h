#ifndef TARN57K_TESTS_PTYPAIR_H
#define TARN57K_TESTS_PTYPAIR_H

// A pseudo-terminal pair standing in for a serial line: the tool opens the slave by its name,
// the test plays the device on the master. Each system has its file, chosen by the build:
// ptypair_posix.cpp makes one with openpty(); on Windows, which has none, a pair is never valid
// (noPseudoTerminals() says why, for the QSKIP).

#include <QByteArray>
#include <QString>

class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return mValid; }
    int master() const { return mMaster; }
    int slave() const { return mSlave; }
    // The slave's path, e.g. /dev/pts/7.
    const char *name() const { return mName; }

    // The device's end. What the tool wrote: count bytes, or fewer when nothing more came within
    // waitMs of the last.
    QByteArray receive(int count, int waitMs = 5000);
    // True when the tool wrote nothing within waitMs and the line did not fail.
    bool staysSilent(int waitMs);
    bool send(const QByteArray &bytes);

    // The line as the tool set it up on the slave.
    struct Line
    {
        int inputBaud = -1; // -1: a speed the system has no number for
        int outputBaud = -1;
        int dataBits = 0;
        bool parity = false;
        bool twoStopBits = false;
        bool hardwareFlowControl = false; // RTS/CTS
        bool softwareFlowControl = false; // XON/XOFF, either way
    };
    // False when the line's settings cannot be read.
    bool line(Line *line) const;
    // Sets the slave as a serial line is: no echo, no line editing, every byte as it comes. A
    // terminal's own settings, which a port restores when closed, echo bytes back to the device.
    bool makeRaw();

private:
    int mMaster = -1;
    int mSlave = -1;
    char mName[256] = {};
    bool mValid = false;
};

// Keeps a pseudo-terminal's name from being given out again once the program on its other side
// has gone, as a serial adapter's name is gone when it is pulled out. The system hands a freed
// name to the next pseudo-terminal at once, which may be another test's terminal running at the
// same time; a press on the old name would then write to that terminal and take its keys. Holding
// one of the slave's ends open (and never reading it) keeps the number taken while its name
// vanishes with the other side. Never valid on Windows.
class PtyNameHold
{
public:
    explicit PtyNameHold(const QString &path);
    ~PtyNameHold();
    PtyNameHold(const PtyNameHold &) = delete;
    PtyNameHold &operator=(const PtyNameHold &) = delete;

    bool isValid() const { return mFd >= 0; }

private:
    int mFd = -1;
};

#endif
