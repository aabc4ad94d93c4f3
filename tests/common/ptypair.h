#ifndef TARN57K_TESTS_PTYPAIR_H
#define TARN57K_TESTS_PTYPAIR_H

// A pseudo-terminal pair standing in for a serial line: the tool opens the slave by its name,
// the test plays the device on the master. Each system has its file, chosen by the build:
// ptypair_posix.cpp makes one with openpty(); on Windows, which has none, a pair is never valid
// (noPseudoTerminals() says why, for the QSKIP).

#include <QByteArray>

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

private:
    int mMaster = -1;
    int mSlave = -1;
    char mName[256] = {};
    bool mValid = false;
};

#endif
