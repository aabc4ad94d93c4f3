#ifndef TARN57K_TERMINALSESSION_H
#define TARN57K_TERMINALSESSION_H

#include "keythread.h"
#include "terminalmodel.h"
#include "terminalscreen.h"
#include "terminalview.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QSocketNotifier;
class RecordWriter;
class SignalPipe;
struct TerminalBinding;

// The device's front panel in a terminal: its screen and its keys, one exchange at a time on a
// worker thread, as in the window. Everything arrives in the one event loop: keys through a
// notifier on the terminal's input, SIGTERM, SIGHUP, SIGINT and SIGWINCH through a SignalPipe,
// the worker's end as a queued signal. Each change is drawn once, never from a signal handler.
class TerminalSession : public QObject
{
    Q_OBJECT

public:
    // Exit codes of a panel that a signal ended, as a shell reports a process killed by it.
    static constexpr int ExitHangUp = 128 + 1;
    static constexpr int ExitInterrupt = 128 + 2;
    // Quit with a key, but a line of the record could not be written: as the tool exits.
    static constexpr int ExitRecordFailed = 7;
    static constexpr int ExitTerminate = 128 + 15;

    struct Options
    {
        QString connection;             // as given, shown on the connection line
        ConnectionSettings settings;    // what it says, read strictly
        bool defaultConnection = false; // no connection was given: the simulator's port
        TerminalScreen::Options screen;
        // Where each exchange is recorded, if anywhere; the caller keeps it open.
        RecordWriter *record = nullptr;
    };

    explicit TerminalSession(const Options &options, QObject *parent = nullptr);
    ~TerminalSession() override;

    // Takes the terminal over and shows the panel. False, with the reason in error and the
    // terminal as it was, when it cannot.
    bool start(QString *error);

    const TerminalModel &model() const { return mModel; }
    TerminalScreen::Colours colours() const { return mScreen.colours(); }

signals:
    // The panel has ended: the terminal is given back and the worker has stopped.
    void finished(int exitCode);
    // A reply's screen has just been drawn.
    void screenDrawn();

private:
    void readInput();
    // Appends the exchange to the record, if there is one; false with why, in the user's
    // language, when it failed.
    bool record(const KeyResult &result, QString *why = nullptr);
    void onSignal(int number);
    void onExchangeEnd();
    void onTick();
    void handleKey(const TerminalKey &key);
    void act(const TerminalBinding &binding);
    void editKey(const TerminalKey &key);
    void press(int command);
    void draw();
    void quit(int exitCode);

    Options mOptions;
    TerminalModel mModel;
    TerminalScreen mScreen;
    TerminalView mView{mScreen};
    KeyThread mThread;
    QSocketNotifier *mInput = nullptr;
    SignalPipe *mSignals = nullptr;
    QTimer mTick;
    QElapsedTimer mBusyClock;
    // The exchange's settings, for the record: the connection may be edited meanwhile.
    ConnectionSettings mPressedSettings;
    bool mPressedDefault = false;
    bool mExchanging = false;   // an exchange was started and has not been taken in yet
    bool mRecordFailed = false; // a line could not be written: the panel ends with 7
    bool mQuitting = false;
    bool mHoldingMessages = false;
};

#endif
