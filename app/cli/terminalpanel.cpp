/*
 * Runs the device's keys in a terminal from Qt's event loop. Input and signals arrive as slots,
 * change mModel or start an exchange on mThread, and draw() then renders the model. The worker's
 * end comes back through onExchangeEnd(), which puts its result into the model. start() has to
 * succeed before input is read, and every way out goes through quit(), which gives the terminal
 * back and emits finished().
 */
#include "terminalpanel.h"

#include "keyframe.h"
#include "signalpipe.h"

#include <QMutex>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The busy time on the status line counts in tenths of a second.
constexpr int TickMs = 100;

// Ctrl with a letter sends the low five bits of the letter's code: 'C' is 0x43 and gives 0x03, 'U'
// is 0x55 and gives 0x15.
constexpr char32_t CtrlC = 0x03;
constexpr char32_t CtrlU = 0x15;

// While the panel owns the terminal, messages meant for standard error would land in the middle
// of it; they are held and written once it has been given back.
QMutex heldMutex;
QStringList heldMessages;
QtMessageHandler previousHandler = nullptr;

// Qt calls the handler on the thread that logs, so the list needs the lock. The text is formatted
// at once because the context is not valid after the call.
void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QMutexLocker lock(&heldMutex);
    heldMessages << qFormatLogMessage(type, context, message);
}

// Calls go in pairs: a second true in a row would store holdMessage as previousHandler and lose
// the real one. On false the old handler goes back first, so new messages no longer join the list
// being written.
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

TerminalPanel::TerminalPanel(const Options &options, QObject *parent)
    : QObject(parent), mOptions(options)
{
    mModel.mConnStr = options.connection;
    mTick.setInterval(TickMs);
    connect(&mTick, &QTimer::timeout, this, &TerminalPanel::onTick);
    connect(&mThread, &QThread::finished, this, &TerminalPanel::onExchangeEnd);
}

TerminalPanel::~TerminalPanel()
{
    if (!mQuitting)
        quit(0);
}

bool TerminalPanel::start(QString *error)
{
    // The handlers go in before ncurses starts: it installs its own for signals still at their
    // defaults, and those would draw from the handler.
    mSignals = new SignalPipe(this);
    connect(mSignals, &SignalPipe::caught, this, &TerminalPanel::onSignal);
    if (!mSignals->watch({SIGTERM, SIGHUP, SIGINT, SIGWINCH}, error))
        return false;
    if (!mScreen.open(mOptions.screen, error))
        return false;
    // With standard error redirected to a file, messages cannot disturb the screen and go straight
    // out.
    mHoldingMessages = ::isatty(STDERR_FILENO);
    if (mHoldingMessages)
        holdMessages(true);
    mInput = new QSocketNotifier(mScreen.inputFd(), QSocketNotifier::Read, this);
    connect(mInput, &QSocketNotifier::activated, this, &TerminalPanel::readInput);
    draw();
    return true;
}

void TerminalPanel::draw()
{
    mScreen.draw(mModel);
}

void TerminalPanel::readInput()
{
    bool atEnd = false;
    const QVector<PanelKey> keys = mScreen.readKeys(&atEnd);
    if (atEnd) {
        quit(ExitHangUp);
        return;
    }
    // One wake-up can bring several keys, drawn once at the end. After a key that quits, the rest
    // are dropped and draw() is skipped, since the screen is closed by then.
    for (const PanelKey &key : keys) {
        handleKey(key);
        if (mQuitting)
            return;
    }
    draw();
}

// The order of the tests sets who gets the key. Resize and Ctrl-C work in every mode; an open help
// page swallows the next key, whatever it is; then the editor takes its keys. So 'q' closes the
// help, types a letter while editing, and quits otherwise.
void TerminalPanel::handleKey(const PanelKey &key)
{
    if (key.kind == PanelKey::Resize) {
        mScreen.resize();
        return;
    }
    if (key.kind == PanelKey::Char && key.ch == CtrlC) {
        quit(0);
        return;
    }
    if (mModel.mHelpShown) {
        mModel.mHelpShown = false;
        return;
    }
    if (mModel.mEditing) {
        editKey(key);
        return;
    }
    switch (key.kind) {
    case PanelKey::Left:
        press(Dw);
        return;
    case PanelKey::Right:
        press(Up);
        return;
    case PanelKey::Enter:
        press(UD);
        return;
    case PanelKey::Escape:
        quit(0);
        return;
    case PanelKey::Char:
        break;
    default:
        return;
    }
    switch (key.ch) {
    case U'<':
    case U'h':
        press(Dw);
        break;
    case U'>':
    case U'l':
        press(Up);
        break;
    case U' ':
        press(UD);
        break;
    case U'c':
        mModel.mEditing = true;
        mModel.mEditText = mModel.mConnStr;
        mModel.mEditCursor = mModel.mEditText.size();
        break;
    case U'?':
        mModel.mHelpShown = true;
        break;
    case U'q':
        quit(0);
        break;
    default:
        break;
    }
}

// Works on a copy of the connection string, so Escape just leaves it behind. The cursor stays
// between 0 and text.size().
void TerminalPanel::editKey(const PanelKey &key)
{
    QString &text = mModel.mEditText;
    int &cursor = mModel.mEditCursor;
    switch (key.kind) {
    case PanelKey::Enter:
        mModel.mEditing = false;
        if (text != mModel.mConnStr) {
            mModel.mConnStr = text;
            mModel.setNote(QStringLiteral("new connection; it applies from the next press"));
        }
        break;
    case PanelKey::Escape:
        mModel.mEditing = false;
        break;
    case PanelKey::Left:
        cursor = qMax(0, cursor - 1);
        break;
    case PanelKey::Right:
        cursor = qMin(text.size(), cursor + 1);
        break;
    case PanelKey::Home:
        cursor = 0;
        break;
    case PanelKey::End:
        cursor = text.size();
        break;
    // The cursor moves first: in "abc" at 2 it becomes 1 and 'b' goes.
    case PanelKey::Backspace:
        if (cursor > 0)
            text.remove(--cursor, 1);
        break;
    case PanelKey::Delete:
        text.remove(cursor, 1);
        break;
    case PanelKey::Char:
        if (key.ch == CtrlU) {
            text.clear();
            cursor = 0;
        } else if (key.ch >= 0x20 && key.ch != 0x7f && key.ch <= 0xffff) {
            // Codes above 0xffff are left out because they take two QChars, while the cursor moves
            // by one.
            text.insert(cursor++, QChar(char16_t(key.ch)));
        }
        break;
    default:
        break;
    }
}

void TerminalPanel::press(int command)
{
    // As in the window: one exchange at a time, and a key pressed meanwhile is dropped.
    if (mThread.isRunning()) {
        mModel.dropKey(command);
        return;
    }
    mModel.startExchange(command);
    mBusyClock.start();
    mTick.start();
    // The worker gets the connection string here, so an edit made during an exchange counts from
    // the next press.
    mThread.startKey(command, mModel.mConnStr);
}

void TerminalPanel::onTick()
{
    mModel.setBusyMs(mBusyClock.elapsed());
    draw();
}

void TerminalPanel::onExchangeEnd()
{
    // The worker's end is queued to this thread and can arrive after quit() has closed the screen,
    // when nothing may be drawn.
    if (mQuitting)
        return;
    mTick.stop();
    const KeyResult result = mThread.result();
    mModel.finishExchange(result);
    draw();
    if (result.accepted)
        emit screenDrawn();
}

void TerminalPanel::onSignal(int number)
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

// The flag is set first, so a second call does nothing. The held messages are written after the
// screen is closed and the worker has ended: they land on a restored terminal, and the worker's
// last ones are among them. finished() comes last, when all is released.
void TerminalPanel::quit(int exitCode)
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
    if (mHoldingMessages)
        holdMessages(false);
    mHoldingMessages = false;
    emit finished(exitCode);
}
