#ifndef TARN57K_TESTS_SIMPROCESS_H
#define TARN57K_TESTS_SIMPROCESS_H

// Runs tarn57k-sim as a real peer for a test: on a free loopback port unless the arguments ask
// for something else, with the requests it receives read back from its standard output.

#include "childprocess.h"
#include "connectionsettings.h"

#include <QRegularExpression>

#ifndef TARN57K_SIM_PATH
#error "TARN57K_SIM_PATH must name the simulator executable"
#endif

// Its lines: "request 7F 42 02 F1 79" for each key request it answered, "ignored ..." for each
// it did not, and what a replay has to say.
class SimProcess : public ChildProcess
{
public:
    explicit SimProcess(QStringList args = {})
        : ChildProcess(QStringLiteral(TARN57K_SIM_PATH), std::move(args))
    {
        if (!mArgs.contains(QStringLiteral("--pty")) && !mArgs.contains(QStringLiteral("--listen")))
            mArgs << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    // Starts the simulator and waits for its ready line, which is not kept among the lines; those
    // after it are. False if it did not come up.
    bool start(int msecs = 10000)
    {
        const QString ready = QStringLiteral(", connect with \"");
        if (!startProgram(msecs) || !waitForLine(ready, msecs))
            return false;
        while (!mLines.isEmpty()) {
            const QString line = mLines.takeFirst();
            const int at = line.indexOf(ready);
            if (at >= 0) {
                mConnection = line.mid(at + ready.size()).chopped(1);
                break;
            }
        }
        return !mConnection.isEmpty();
    }

    // The connection string the tool needs to reach this simulator, e.g.
    // "dev=127.0.0.1:40123;adr=127" or "dev=/dev/pts/7;adr=127".
    QString connectionString() const { return mConnection; }

    // What the connection string's dev= names, as the tools read it: "127.0.0.1:40123",
    // "[::1]:40123" or "/dev/pts/7".
    QString device() const
    {
        return ConnectionSettings::parse(mConnection, ConnectionSettings::Reading::Strict).dev();
    }

private:
    QString mConnection;
};

#endif
