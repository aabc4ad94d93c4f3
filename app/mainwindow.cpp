#include "mainwindow.h"

#include "connectionsettings.h"
#include "keyframe.h"
#include "mainwindowform.h"
#include "serialports.h"

#include <QCompleter>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStringListModel>
#include <QTextBrowser>

namespace {

// The machine's serial ports are looked for again as the user types, but not more often: a
// USB adapter plugged in shows up within this much.
constexpr qint64 PortsFreshMs = 2000;

} // namespace

MainWindow::MainWindow(QWidget *parent) : MainWindow(WindowStart(), parent) {}

MainWindow::MainWindow(const WindowStart &start, QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags()), mRemembered(start.settingsLocation)
{
    ui = new MainWindowForm;
    ui->setupForm(this);

    connect(ui->pushButtonDw, &QPushButton::clicked, this, &MainWindow::onButtonDw,
            Qt::AutoConnection);
    connect(ui->pushButtonUp, &QPushButton::clicked, this, &MainWindow::onButtonUp,
            Qt::AutoConnection);
    connect(ui->pushButtonUD, &QPushButton::clicked, this, &MainWindow::onButtonUD,
            Qt::AutoConnection);
    connect(&mThread, &MyThread::response, this, &MainWindow::onResponse, Qt::AutoConnection);
    // Emitted on the worker's thread once its run has returned, so queued behind the page.
    connect(&mThread, &QThread::finished, this, &MainWindow::onExchangeEnded, Qt::AutoConnection);
    connect(&mStatusTimer, &QTimer::timeout, this, &MainWindow::showStatus);

    // The keys press the buttons. A focused line edit claims Left and Right through
    // ShortcutOverride, so there they still move its cursor.
    const struct
    {
        QKeySequence key;
        QPushButton *button;
    } keys[] = {{Qt::Key_Left, ui->pushButtonDw},
                {Qt::Key_Right, ui->pushButtonUp},
                {Qt::Key_Return, ui->pushButtonUD},
                {Qt::Key_Enter, ui->pushButtonUD}};
    for (const auto &k : keys)
        connect(new QShortcut(k.key, this), &QShortcut::activated, k.button, &QPushButton::click);

    // Suggestions as the user types: the connections that got a screen, then the serial ports.
    mSuggestions = new QStringListModel(this);
    auto *completer = new QCompleter(mSuggestions, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setMaxVisibleItems(RememberedConnections::Kept + 2);
    ui->lineEditConn->setCompleter(completer);
    connect(ui->lineEditConn, &QLineEdit::textEdited, this, [this] {
        offerSuggestions(!mPortsClock.isValid() || mPortsClock.hasExpired(PortsFreshMs));
    });
    offerSuggestions(false);

    mKeepLast = !start.connection.isEmpty();
    QString connection = start.connection;
    if (connection.isEmpty())
        connection = mRemembered.last();
    if (connection.isEmpty())
        connection = QLatin1String(ConnectionSettings::DefaultConnection);
    ui->lineEditConn->setText(connection);

    if (!mRemembered.problem().isEmpty()) {
        mStatus.setNote(mRemembered.problem());
        showStatus();
    }
}

MainWindow::~MainWindow()
{
    // A QThread destroyed while it runs aborts the process; the link gives up at its next poll.
    mThread.requestInterruption();
    mThread.wait();
    delete ui;
}

void MainWindow::onButtonDw()
{
    startKey(Dw);
}

void MainWindow::onButtonUp()
{
    startKey(Up);
}

void MainWindow::onButtonUD()
{
    startKey(UD);
}

void MainWindow::startKey(int cmd)
{
    if (mThread.isRunning()) {
        mStatus.dropKey(cmd);
        showStatus();
        return;
    }
    // The worker has ended, but the news of it is still on its way: take it in first, so that it
    // cannot later end the exchange about to start.
    if (mAwaitingEnd)
        onExchangeEnded();
    mThread.mConnStr = ui->lineEditConn->text();
    mThread.startCommand(cmd);
    mAwaitingEnd = true;
    mSettingsNote.clear();
    mStatus.start(cmd);
    mBusyClock.start();
    mStatusTimer.start(BusyTickMs);
    showStatus();
}

void MainWindow::onResponse(const QString &page)
{
    ui->textBrowser->setHtml(page);
    mScreenClock.start();
}

void MainWindow::onExchangeEnded()
{
    if (!mAwaitingEnd)
        return;
    mAwaitingEnd = false;
    const KeyResult result = mThread.result();
    mStatus.finish(result);
    if (result.accepted() && !mRemembered.remember(mThread.mConnStr, !mKeepLast) &&
        mRemembered.problem() != mSettingsProblem) {
        mSettingsProblem = mRemembered.problem();
        mSettingsNote = mSettingsProblem;
    }
    // After a failure the screen in view grows old, and the status bar says how old.
    if (mStatus.failed() && mScreenClock.isValid())
        mStatusTimer.start(AgeTickMs);
    else
        mStatusTimer.stop();
    showStatus();
    if (result.accepted())
        offerSuggestions(false);
}

void MainWindow::showStatus()
{
    QString line = mStatus.line(mBusyClock.isValid() ? mBusyClock.elapsed() : 0);
    QString shown = line;
    if (mStatus.failed()) {
        const QString age = mScreenClock.isValid()
                                ? ExchangeStatus::screenAgeText(mScreenClock.elapsed())
                                : ExchangeStatus::noScreenText();
        line += QStringLiteral("; ") + age;
        // The status bar holds some 60 characters: what went wrong comes first, then how old
        // the screen in view is; the tool tip has the whole line, with the key.
        shown = mStatus.lastResult() + QStringLiteral("; ") + age;
    }
    if (!mSettingsNote.isEmpty()) {
        line += QStringLiteral("; ") + mSettingsNote;
        shown += QStringLiteral("; ") + mSettingsNote;
    }
    statusBar()->showMessage(shown);
    statusBar()->setToolTip(line);
}

void MainWindow::offerSuggestions(bool refreshPorts)
{
    if (refreshPorts) {
        mPorts.clear();
        for (const PortInfo &port : serialPorts())
            mPorts << QStringLiteral("dev=") + port.location;
        mPortsClock.start();
    }
    QStringList items = mRemembered.recent();
    for (const QString &port : qAsConst(mPorts)) {
        if (!items.contains(port))
            items << port;
    }
    if (items != mSuggestions->stringList())
        mSuggestions->setStringList(items);
}
