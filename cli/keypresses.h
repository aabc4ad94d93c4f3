#ifndef TARN57K_KEYPRESSES_H
#define TARN57K_KEYPRESSES_H

#include "connectionsettings.h"
#include "keythread.h"
#include "recordwriter.h"
#include "terminalcolours.h"

#include <QObject>
#include <QVector>

// tarn57k-cli with keys: one exchange per key, in order, each on a worker so that a stop request
// interrupts it in the event loop; the screens printed and every exchange recorded, the one cut
// short by a stop too.
class KeyPresses : public QObject
{
    Q_OBJECT

public:
    enum class Output { Text, Html, Hex };

    struct Options
    {
        ConnectionSettings settings;
        bool defaultConnection = false; // no -c: the simulator's port on this machine
        QVector<int> commands;          // KeyCommand values
        Output output = Output::Text;
        TerminalColours colours = TerminalColours::None;
        bool all = false;               // every key's screen, not only the last
        RecordWriter *record = nullptr; // open, or null without --record
    };

    explicit KeyPresses(const Options &options, QObject *parent = nullptr);
    ~KeyPresses() override;

    // Presses the first key; finished() tells the tool's exit code once the last has ended, or
    // an exchange failed.
    void start();
    // Interrupts the exchange under way, records it, and finishes with exitCode.
    void stop(int exitCode);

signals:
    void finished(int exitCode);

private:
    void exchangeEnded();
    // The record's failure to say, in the user's language: empty when the line went in, or a
    // failure was said before.
    QString record(const KeyResult &result);
    void end(int exitCode);

    Options mOptions;
    RecordedDevice mDevice;
    KeyThread mThread;
    int mNext = 0;
    bool mExchanging = false;
    bool mEnded = false;
    bool mRecordFailed = false;
};

#endif
