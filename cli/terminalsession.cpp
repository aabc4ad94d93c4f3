#include "terminalsession.h"

#include "keyframe.h"
#include "recordwriter.h"
#include "refusalhint.h"
#include "signalpipe.h"
#include "terminalbindings.h"

#include <QMutex>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The busy time on the status line counts in tenths of a second.
constexpr int TickMs = 100;

constexpr char32_t CtrlU = 0x15;

// While the panel owns the terminal, messages meant for standard error would land in the middle
// of it; they are held and written once it has been given back.
QMutex heldMutex;
QStringList heldMessages;
QtMessageHandler previousHandler = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QMutexLocker lock(&heldMutex);
    heldMessages << qFormatLogMessage(type, context, message);
}

void holdMessages(bool hold)
{
    if (hold) {
        previousHandler = qInstallMessageHandler(holdMessage);
        return;
    }
    qInstallMessageHandler(previousHandler);
    const QMutexLocker lock(&heldMutex);
    for (const QString &message : qAsConst(heldMessages))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    heldMessages.clear();
}

} // namespace

TerminalSession::TerminalSession(const Options &options, QObject *parent)
    : QObject(parent), mOptions(options)
{
    mModel.setConnection(options.connection, options.settings);
    mTick.setInterval(TickMs);
    connect(&mTick, &QTimer::timeout, this, &TerminalSession::onTick);
    connect(&mThread, &QThread::finished, this, &TerminalSession::onExchangeEnd);
}

TerminalSession::~TerminalSession()
{
    if (!mQuitting)
        quit(0);
}

bool TerminalSession::start(QString *error)
{
    // The handlers go in before ncurses starts: it installs its own for signals still at their
    // defaults, and those would draw from the handler.
    mSignals = new SignalPipe(this);
    connect(mSignals, &SignalPipe::caught, this, &TerminalSession::onSignal);
    if (!mSignals->watch({SIGTERM, SIGHUP, SIGINT, SIGWINCH}, error))
        return false;
    if (!mScreen.open(mOptions.screen, error))
        return false;
    mHoldingMessages = ::isatty(STDERR_FILENO);
    if (mHoldingMessages)
        holdMessages(true);
    mInput = new QSocketNotifier(mScreen.inputFd(), QSocketNotifier::Read, this);
    connect(mInput, &QSocketNotifier::activated, this, &TerminalSession::readInput);
    draw();
    return true;
}

void TerminalSession::draw()
{
    mView.draw(mModel);
}

void TerminalSession::readInput()
{
    bool atEnd = false;
    const QVector<TerminalKey> keys = mScreen.readKeys(&atEnd);
    if (atEnd) {
        quit(ExitHangUp);
        return;
    }
    for (const TerminalKey &key : keys) {
        handleKey(key);
        if (mQuitting)
            return;
    }
    draw();
}

void TerminalSession::handleKey(const TerminalKey &key)
{
    if (key.kind == TerminalKey::Resize) {
        mScreen.resize();
        return;
    }
    const TerminalBinding::Key *bound = nullptr;
    const TerminalBinding *binding = bindingFor(key, &bound);
    if (binding && bound->always) {
        act(*binding);
        return;
    }
    if (mModel.helpShown()) {
        mModel.setHelpShown(false);
        return;
    }
    if (mModel.editing()) {
        editKey(key);
        return;
    }
    if (binding)
        act(*binding);
}

void TerminalSession::act(const TerminalBinding &binding)
{
    switch (binding.action) {
    case TerminalBinding::Action::Press:
        press(binding.command);
        break;
    case TerminalBinding::Action::EditConnection:
        mModel.startEdit();
        break;
    case TerminalBinding::Action::ShowKeys:
        mModel.setHelpShown(true);
        break;
    case TerminalBinding::Action::Quit:
        quit(0);
        break;
    case TerminalBinding::Action::Interrupt:
        quit(ExitInterrupt);
        break;
    }
}

void TerminalSession::editKey(const TerminalKey &key)
{
    ConnectionEdit &edit = mModel.editor();
    switch (key.kind) {
    case TerminalKey::Enter:
        mModel.acceptEdit();
        break;
    case TerminalKey::Escape:
        mModel.cancelEdit();
        break;
    case TerminalKey::Left:
        edit.left();
        break;
    case TerminalKey::Right:
        edit.right();
        break;
    case TerminalKey::Home:
        edit.home();
        break;
    case TerminalKey::End:
        edit.end();
        break;
    case TerminalKey::Backspace:
        edit.backspace();
        break;
    case TerminalKey::Delete:
        edit.deleteForward();
        break;
    case TerminalKey::Char:
        if (key.ch == CtrlU)
            edit.clear();
        else
            edit.insert(key.ch);
        break;
    default:
        break;
    }
}

void TerminalSession::press(int command)
{
    // As in the window: one exchange at a time, and a key pressed meanwhile is dropped.
    if (mThread.isRunning()) {
        mModel.dropKey(command);
        return;
    }
    mModel.startExchange(command);
    mBusyClock.start();
    mTick.start();
    mPressedSettings = mModel.settings();
    mExchanging = true;
    mPressedDefault = mOptions.defaultConnection && mModel.connStr() == mOptions.connection;
    mThread.startKey(command, mModel.settings());
}

void TerminalSession::onTick()
{
    mModel.setBusyMs(mBusyClock.elapsed());
    draw();
}

void TerminalSession::onExchangeEnd()
{
    if (mQuitting)
        return;
    mTick.stop();
    mExchanging = false;
    KeyResult result = mThread.result();
    QString error;
    const bool recorded = record(result, &error);
    addRefusedDefaultHint(&result, mPressedDefault);
    mModel.finishExchange(result);
    if (!recorded) {
        // Said at once on the status line, and again once the terminal is given back.
        mModel.setRecordError(error);
        mRecordFailed = true;
    }
    draw();
    if (result.accepted())
        emit screenDrawn();
}

bool TerminalSession::record(const KeyResult &result, QString *why)
{
    Phrase words;
    if (!mOptions.record ||
        mOptions.record->append(recordOf(recordedDevice(mPressedSettings), result), &words))
        return true;
    const QString error = words.shown();
    // Held while the panel owns the terminal, shown once it is given back.
    qWarning("tarn57k-cli: %s", qPrintable(error));
    if (why)
        *why = error;
    return false;
}

void TerminalSession::onSignal(int number)
{
    switch (number) {
    case SIGWINCH:
        mScreen.resize();
        draw();
        break;
    case SIGHUP:
        quit(ExitHangUp);
        break;
    case SIGINT:
        quit(ExitInterrupt);
        break;
    default:
        quit(ExitTerminate);
        break;
    }
}

void TerminalSession::quit(int exitCode)
{
    if (mQuitting)
        return;
    mQuitting = true;
    mTick.stop();
    if (mInput)
        mInput->setEnabled(false);
    // The link gives up within one poll of being asked, so an exchange under way ends at once
    // rather than when the device's time-out runs out.
    mThread.requestInterruption();
    mScreen.close();
    mThread.wait();
    // The exchange cut short by the quit goes into the record as interrupted.
    if (mExchanging && !record(mThread.result()))
        mRecordFailed = true;
    mExchanging = false;
    if (mHoldingMessages)
        holdMessages(false);
    mHoldingMessages = false;
    emit finished(exitCode == 0 && mRecordFailed ? ExitRecordFailed : exitCode);
}
