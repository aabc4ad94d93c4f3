/*
 * Drives a real MainWindow with clicks and keys, with simulator processes as the device, and
 * checks what reaches the wire, the view, the status bar and the settings. QtTest runs init and
 * cleanup around each test function and each data row, so a test begins with a new window on
 * settings of its own. The usual path is to start a SimProcess, put its connection string into the
 * line edit, press a button, let waitForExchange run the event loop until the worker is done, and
 * then compare. The window's worker thread is looked at directly to tell a press that started an
 * exchange from one that was dropped.
 */
#include "frames.h"
#include "keyframe.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "serialports.h"
#include "simprocess.h"
#include "testsystem.h"

#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace {

// The first byte is the address (7F is 127) and the third tells the keys apart: 02 for <, 01 for >
// and 00 for <>. These are compared with the simulator's lines as text, so spacing and upper case
// count.
const QString DwRequest = QStringLiteral("request 7F 42 02 F1 79");
const QString UpRequest = QStringLiteral("request 7F 42 01 B1 78");
const QString UDRequest = QStringLiteral("request 7F 42 00 70 B8");

// The simulator's --reply-hex argument for a screen reply with a valid CRC around body.
QString replyHex(const QByteArray &body)
{
    return QString::fromLatin1(screenReply(body).toHex());
}

// Taking the lines also removes them, so a second call reports only what came since the first;
// editDuringExchangeAffectsOnlyNextPress relies on that. Lines starting with "ignored " are kept
// too, so a stray request makes a comparison with an exact list fail.
QStringList requests(SimProcess &sim)
{
    return sim.takeLines().filter(QRegularExpression(QStringLiteral("^(request|ignored) ")));
}

// Filled by recordThreadMessages, which has to be a plain function to serve as a Qt message
// handler and so cannot store into the test object. Clear it before installing the handler.
QStringList fatalMessages;

// Messages that do not mention QThread are swallowed while this handler is installed, so keep that
// stretch short.
void recordThreadMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QStringLiteral("QThread")))
        fatalMessages << message;
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsWithDefaultConnection();
    void pressSendsItsKey_data();
    void pressSendsItsKey();
    void pageReplacesView();
    void pressWhileBusyIsDropped();
    void editDuringExchangeAffectsOnlyNextPress();
    void failedExchangeKeepsView_data();
    void failedExchangeKeepsView();
    void cursorKeysStayWithLineEdit();
    void closingDuringExchangeEndsQuickly();
    void statusForAPortThatIsNotThere();
    void statusWhileWaiting();
    void remembersTheLastConnectionThatGotAScreen();
    void commandLineConnectionLeavesTheRememberedOne();
    void suggestsRecentConnectionsAndPorts();
    void unusableSettings_data();
    void unusableSettings();

private:
    bool showActive();
    bool waitForExchange(int msecs = 15000);
    void press(const char *button);
    QString status() const { return mWindow->statusBar()->currentMessage(); }
    // A new window on the test's settings, in place of the one before.
    void reopen(const QString &connection = QString());

    // Owned by the test. It may be null when cleanup runs, because
    // closingDuringExchangeEndsQuickly deletes the window itself.
    MainWindow *mWindow = nullptr;
    QTemporaryDir *mSettingsDir = nullptr;
    // The one settings location for the whole test. Windows made by reopen share it, which is how
    // a test sees what an earlier window remembered.
    QString mSettings;
};

void tst_MainWindow::init()
{
    mSettingsDir = new QTemporaryDir;
    QVERIFY(mSettingsDir->isValid());
    mSettings = settingsLocation(mSettingsDir->path());
    // An empty connection asks for a plain start: the remembered connection if there is one, else
    // the default.
    mWindow = new MainWindow(WindowStart{QString(), mSettings});
}

void tst_MainWindow::cleanup()
{
    // The window goes before its settings are removed, so nothing is still using them, and the
    // folder that may hold them goes last.
    delete mWindow;
    mWindow = nullptr;
    removeSettings(mSettings);
    delete mSettingsDir;
    mSettingsDir = nullptr;
}

void tst_MainWindow::reopen(const QString &connection)
{
    // The old window is gone before the new one is built, so whatever the new one knows of earlier
    // presses must have come through the settings.
    delete mWindow;
    mWindow = new MainWindow(WindowStart{connection, mSettings});
}

// Keyboard tests need this first: Qt gives keyboard focus and matches shortcuts only in the active
// window. Tests that just click a button can leave the window hidden.
bool tst_MainWindow::showActive()
{
    mWindow->show();
    QApplication::setActiveWindow(mWindow);
    return QTest::qWaitForWindowActive(mWindow);
}

// Until the worker's run has returned and the page it posted, if any, is shown.
bool tst_MainWindow::waitForExchange(int msecs)
{
    // A QThread that was never started does not count as finished, so calling this without a press
    // before it waits out the whole time and returns false. Starting the thread again resets that
    // state, so after a second press the wait is for the new run.
    QDeadlineTimer deadline(msecs);
    while (!mWindow->mThread.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    // The worker can finish between the last qWait and the loop's check, with its page still
    // queued for this thread. This delivers it, so callers can read the view at once.
    QCoreApplication::processEvents();
    return mWindow->mThread.isFinished();
}

void tst_MainWindow::press(const char *button)
{
    // The button is found by object name, so the names used in the tests must match those the form
    // gives. The click is delivered straight to the widget and its handlers have run when this
    // returns.
    QTest::mouseClick(mWindow->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
}

void tst_MainWindow::startsWithDefaultConnection()
{
    QCOMPARE(mWindow->ui->lineEditConn->text(), QStringLiteral("dev=127.0.0.1:10001;adr=127"));
    // Building the window must not contact the device; only a press does.
    QVERIFY(!mWindow->mThread.isRunning());
    QVERIFY(mWindow->mThread.parent() == nullptr);
}

// A row either names a button to click, or leaves it empty and gives a key with the widget that
// has the focus. Left and Right in the line edit are left out here because they move its cursor
// there; cursorKeysStayWithLineEdit covers them.
void tst_MainWindow::pressSendsItsKey_data()
{
    QTest::addColumn<QString>("button"); // or empty for a key
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("request");

    QTest::newRow("button <") << "pushButtonDw" << 0 << "" << DwRequest;
    QTest::newRow("button >") << "pushButtonUp" << 0 << "" << UpRequest;
    QTest::newRow("button <>") << "pushButtonUD" << 0 << "" << UDRequest;
    QTest::newRow("Left presses <") << "" << int(Qt::Key_Left) << "textBrowser" << DwRequest;
    QTest::newRow("Right presses >") << "" << int(Qt::Key_Right) << "textBrowser" << UpRequest;
    QTest::newRow("Return presses <>") << "" << int(Qt::Key_Return) << "textBrowser" << UDRequest;
    QTest::newRow("keypad Enter presses <>")
        << "" << int(Qt::Key_Enter) << "textBrowser" << UDRequest;
    // A focused button would use the arrow keys to move the focus to a neighbour, so this row
    // shows that the shortcut wins.
    QTest::newRow("Left with a button focused")
        << "" << int(Qt::Key_Left) << "pushButtonUD" << DwRequest;
    // Return is no cursor key, so unlike Left and Right it presses <> from the line edit as well.
    QTest::newRow("Return in the line edit presses <>")
        << "" << int(Qt::Key_Return) << "lineEditConn" << UDRequest;
}

void tst_MainWindow::pressSendsItsKey()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, focus);
    QFETCH(QString, request);

    SimProcess sim;
    QVERIFY(sim.start());
    mWindow->ui->lineEditConn->setText(sim.connectionString());
    QVERIFY(showActive());
    // Taken before the press, so the last check can tell a new page from the form's blank
    // document.
    const QString blank = mWindow->ui->textBrowser->toHtml();

    if (!button.isEmpty()) {
        press(qPrintable(button));
    } else {
        auto *target = mWindow->findChild<QWidget *>(focus);
        QVERIFY(target);
        target->setFocus();
        // If the focus did not arrive, the key would test another path than the row names.
        QCOMPARE(QApplication::focusWidget(), target);
        // Qt reports Enter on the number pad with KeypadModifier, so the key is sent as a real
        // keyboard would send it.
        const auto modifier = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(target, Qt::Key(key), modifier);
    }
    QVERIFY(waitForExchange());

    // Comparing the whole list also catches a key that presses twice, once through the shortcut
    // and once through the widget.
    QCOMPARE(requests(sim), QStringList{request});
    QVERIFY(!mWindow->ui->textBrowser->toPlainText().trimmed().isEmpty());
    QVERIFY(mWindow->ui->textBrowser->toHtml() != blank);
}

// Each page replaces the whole document: nothing of the one before remains.
void tst_MainWindow::pageReplacesView()
{
    // The bytes after the line feed are Windows-1251 text: 0xC2 must come out as U+0412, 0xEE as
    // U+043E, and so on. The bytes 0x01 and 0x03 must leave no character in the plain text.
    SimProcess first({"--reply-hex", replyHex("\x01Menu\n\x03\xc2\xee\xeb\xfc\xf2")});
    SimProcess second({"--reply-hex", replyHex("Next")});
    QVERIFY(first.start());
    QVERIFY(second.start());

    mWindow->ui->lineEditConn->setText(first.connectionString());
    press("pushButtonUD");
    QVERIFY(waitForExchange());
    QCOMPARE(mWindow->ui->textBrowser->toPlainText(),
             QStringLiteral("Menu\n\u0412\u043e\u043b\u044c\u0442"));

    mWindow->ui->lineEditConn->setText(second.connectionString());
    press("pushButtonUD");
    QVERIFY(waitForExchange());
    QCOMPARE(mWindow->ui->textBrowser->toPlainText(), QStringLiteral("Next"));
}

void tst_MainWindow::pressWhileBusyIsDropped()
{
    // The delay of 300 ms holds the reply back, so the first exchange is still running while the
    // other presses are made.
    SimProcess sim({"--delay", "300"});
    QVERIFY(sim.start());
    const QString connection = sim.connectionString();
    mWindow->ui->lineEditConn->setText(connection);
    QVERIFY(showActive());

    press("pushButtonUD");
    // Everything below is about a busy worker; were it idle, the next press would rightly start an
    // exchange.
    QVERIFY(mWindow->mThread.isRunning());
    // Should a dropped press still overwrite the worker's fields, this other address would show up
    // in mConnStr below.
    mWindow->ui->lineEditConn->setText(QStringLiteral("dev=127.0.0.1:1;adr=1"));
    press("pushButtonDw");
    press("pushButtonUp");
    QTest::keyClick(mWindow->ui->textBrowser, Qt::Key_Left);
    QCOMPARE(mWindow->mThread.mCmd, int(UD));
    QCOMPARE(mWindow->mThread.mConnStr, connection);

    QVERIFY(waitForExchange());
    QTest::qWait(300); // room for a remembered press to start
    QVERIFY(!mWindow->mThread.isRunning());
    QCOMPARE(requests(sim), QStringList{UDRequest});
    // The controls must be usable once the exchange is over, whatever was pressed meanwhile.
    QVERIFY(mWindow->ui->pushButtonDw->isEnabled());
    QVERIFY(mWindow->ui->lineEditConn->isEnabled());
}

// The connection is taken from the line edit at the press. Two simulators make this visible: text
// changed after the first press must send nothing to the second simulator until the next press.
void tst_MainWindow::editDuringExchangeAffectsOnlyNextPress()
{
    SimProcess slow({"--delay", "300"});
    SimProcess other;
    QVERIFY(slow.start());
    QVERIFY(other.start());

    mWindow->ui->lineEditConn->setText(slow.connectionString());
    press("pushButtonDw");
    mWindow->ui->lineEditConn->setText(other.connectionString());
    QVERIFY(waitForExchange());
    QCOMPARE(requests(slow), QStringList{DwRequest});
    QCOMPARE(requests(other), QStringList());

    press("pushButtonUp");
    QVERIFY(waitForExchange());
    QCOMPARE(requests(other), QStringList{UpRequest});
    // The first press was already taken from this simulator's lines above, so an empty list means
    // that nothing more has come.
    QCOMPARE(requests(slow), QStringList());
}

// The rows pair what is in view before the failure, the blank document or a page, with the way the
// exchange fails. An empty argument list stands for a refused connection, since the simulator is
// then not started at all.
void tst_MainWindow::failedExchangeKeepsView_data()
{
    QTest::addColumn<bool>("pageFirst");
    QTest::addColumn<QStringList>("failing"); // simulator arguments; empty: nothing listens

    QTest::newRow("corrupted reply keeps the blank screen") << false << QStringList{"--bad-crc"};
    QTest::newRow("corrupted reply keeps the last page") << true << QStringList{"--bad-crc"};
    QTest::newRow("nothing listening keeps the last page") << true << QStringList();
}

void tst_MainWindow::failedExchangeKeepsView()
{
    QFETCH(bool, pageFirst);
    QFETCH(QStringList, failing);

    if (pageFirst) {
        // The block ends this simulator before the failing one is used; only the page it gave
        // stays in the view.
        SimProcess good;
        QVERIFY(good.start());
        mWindow->ui->lineEditConn->setText(good.connectionString());
        press("pushButtonUD");
        QVERIFY(waitForExchange());
        QVERIFY(!mWindow->ui->textBrowser->toPlainText().trimmed().isEmpty());
    }
    // Compared as HTML rather than plain text, so a change of formatting alone would be noticed
    // too.
    const QString shown = mWindow->ui->textBrowser->toHtml();

    // Only built here; it is started in the branch that needs it.
    SimProcess bad(failing);
    if (!failing.isEmpty()) {
        QVERIFY(bad.start());
        mWindow->ui->lineEditConn->setText(bad.connectionString());
    } else {
        // A port that was free a moment ago: nothing listens there.
        SimProcess gone;
        QVERIFY(gone.start());
        mWindow->ui->lineEditConn->setText(gone.connectionString());
        gone.stop();
    }
    press("pushButtonUD");
    QVERIFY(waitForExchange());
    // The request did go out, so the failure lies in the reply and not in the connection.
    if (!failing.isEmpty())
        QCOMPARE(requests(bad), QStringList{UDRequest});
    QCOMPARE(mWindow->ui->textBrowser->toHtml(), shown);
    // The status bar says what went wrong, and how old the screen in view is.
    const QString age =
        pageFirst ? QStringLiteral("screen \\d+ s old") : QStringLiteral("no screen yet");
    const QString failure = failing.isEmpty()
                                ? QStringLiteral("connection to 127\\.0\\.0\\.1:\\d+ refused")
                                : QStringLiteral("reply of \\d+ bytes failed its CRC check");
    const QRegularExpression expected(
        QRegularExpression::anchoredPattern(QStringLiteral("%1; %2").arg(failure, age)));
    QVERIFY2(expected.match(status()).hasMatch(), qPrintable(status()));
    QCOMPARE(mWindow->statusBar()->toolTip(),
             QStringLiteral("ready; last key \"<>\": ") + status());
}

// A focused line edit claims Left and Right for its cursor before the shortcuts see them.
void tst_MainWindow::cursorKeysStayWithLineEdit()
{
    SimProcess sim;
    QVERIFY(sim.start());
    QLineEdit *edit = mWindow->ui->lineEditConn;
    edit->setText(sim.connectionString());
    QVERIFY(showActive());
    edit->setFocus();
    // Position 5 leaves room on both sides: Left goes to 4, then Right twice goes to 6. At either
    // end of the text a key could do nothing and the check would prove little.
    edit->setCursorPosition(5);

    QTest::keyClick(edit, Qt::Key_Left);
    QCOMPARE(edit->cursorPosition(), 4);
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_Right);
    QCOMPARE(edit->cursorPosition(), 6);
    QVERIFY(!mWindow->mThread.isRunning());

    // Had a cursor key pressed a button, its request would come first and this press be dropped.
    press("pushButtonUD");
    QVERIFY(waitForExchange());
    QCOMPARE(requests(sim), QStringList{UDRequest});
    QCOMPARE(edit->text(), sim.connectionString());
}

// The window waits for its worker; the link gives up at its next poll instead of after 6 s.
void tst_MainWindow::closingDuringExchangeEndsQuickly()
{
    SimProcess silent({"--silent"});
    QVERIFY(silent.start());
    mWindow->ui->lineEditConn->setText(silent.connectionString());
    QVERIFY(showActive());
    press("pushButtonUD");
    // Once the simulator has logged the request, the worker is waiting for a reply that will not
    // come, which is the state this test needs.
    QVERIFY(silent.waitForLines(QStringLiteral("request "), 1));

    // Queued, so the window closes after exec has started; closing the last window is what ends
    // the loop.
    QTimer::singleShot(0, mWindow, &QWidget::close);
    QTimer::singleShot(10000, qApp, &QCoreApplication::quit); // a window that never closes
    const int exitCode = QApplication::exec();
    QCOMPARE(exitCode, 0);
    // Both ways out of exec give code 0. A worker that still runs shows that the window's closing
    // ended it, because 10 s later the link would have given up by itself. It also shows that
    // close does not wait; the destructor does.
    QVERIFY(mWindow->mThread.isRunning());

    fatalMessages.clear();
    // Installed around the destruction alone, to catch a complaint that a QThread was destroyed
    // while running.
    const QtMessageHandler previous = qInstallMessageHandler(recordThreadMessages);
    QElapsedTimer clock;
    clock.start();
    delete mWindow;
    // Keeps cleanup from deleting the window a second time.
    mWindow = nullptr;
    const qint64 elapsed = clock.elapsed();
    // Put back before the checks, so that QtTest's handler is in place again when they report.
    qInstallMessageHandler(previous);

    QCOMPARE(fatalMessages, QStringList());
    // The 2 s bound lies well under the 6 s the link would otherwise wait, with room left for a
    // slow machine.
    QVERIFY2(elapsed < 2000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

void tst_MainWindow::statusForAPortThatIsNotThere()
{
    // Supplies both a port name that cannot be opened and the wording expected for the failure, so
    // the comparison below can be exact.
    const AbsentSerialPort port = absentSerialPort();
    mWindow->ui->lineEditConn->setText(QStringLiteral("dev=%1;adr=5").arg(port.name));
    press("pushButtonDw");
    QVERIFY(waitForExchange());
    QCOMPARE(status(),
             QStringLiteral("cannot open %1: %2; no screen yet").arg(port.name, port.words));
    QCOMPARE(mWindow->statusBar()->toolTip(), QStringLiteral("ready; last key \"<\": ") + status());
}

// While a press waits, the status bar says for which key and counts the time; a key pressed
// meanwhile is dropped, and said to be.
void tst_MainWindow::statusWhileWaiting()
{
    SimProcess silent({"--silent"});
    QVERIFY(silent.start());
    // The long timeout keeps this exchange waiting for as long as the test needs, so the counter
    // can be watched without the link giving up.
    mWindow->ui->lineEditConn->setText(silent.connectionString() +
                                       QStringLiteral(";timeout=30000"));
    QCOMPARE(status(), QString());
    press("pushButtonUp");
    // The capture holds only the seconds, as in "busy 0.0 s:", so two readings can be compared for
    // progress.
    const QRegularExpression busy(QRegularExpression::anchoredPattern(
        QStringLiteral("busy (\\d+\\.\\d) s: \">\" sent, waiting for the device")));
    // Read directly after the click, so the status must be set by the press itself and not by a
    // later timer tick.
    QRegularExpressionMatch first = busy.match(status());
    QVERIFY2(first.hasMatch(), qPrintable(status()));
    QVERIFY(silent.waitForLines(QStringLiteral("request "), 1));
    // The seconds go on while nothing comes (the device stays silent for 30 s).
    QTRY_VERIFY_WITH_TIMEOUT(busy.match(status()).hasMatch() &&
                                 busy.match(status()).captured(1) != first.captured(1),
                             20000);
    QVERIFY(mWindow->mThread.isRunning());

    press("pushButtonDw");
    QVERIFY2(status().endsWith(QStringLiteral(" (key \"<\" dropped)")), qPrintable(status()));
    QVERIFY(status().startsWith(QStringLiteral("busy ")));
    // The dropped < must not replace the command of the exchange under way. The test ends with the
    // worker still waiting, and deleting the window in cleanup stops it.
    QCOMPARE(mWindow->mThread.mCmd, int(Up));
}

void tst_MainWindow::remembersTheLastConnectionThatGotAScreen()
{
    SimProcess good;
    QVERIFY(good.start());
    QCOMPARE(mWindow->ui->lineEditConn->text(), QStringLiteral("dev=127.0.0.1:10001;adr=127"));
    mWindow->ui->lineEditConn->setText(good.connectionString());
    press("pushButtonUD");
    QVERIFY(waitForExchange());

    // Kept at the press: a window killed now has lost nothing.
    QCOMPARE(QSettings(mSettings, QSettings::NativeFormat).value(QStringLiteral("connection/last")),
             QVariant(good.connectionString()));
    reopen();
    QCOMPARE(mWindow->ui->lineEditConn->text(), good.connectionString());

    // A press that gets no screen leaves the remembered one as it was.
    SimProcess bad({"--bad-crc"});
    QVERIFY(bad.start());
    mWindow->ui->lineEditConn->setText(bad.connectionString());
    press("pushButtonUD");
    QVERIFY(waitForExchange());
    reopen();
    QCOMPARE(mWindow->ui->lineEditConn->text(), good.connectionString());
    // The failure belonged to the closed window; a new one begins with an empty status bar.
    QCOMPARE(status(), QString());
}

// A shortcut that names one device opens the window on it, without changing where a plain start
// begins; what got a screen there is still suggested.
void tst_MainWindow::commandLineConnectionLeavesTheRememberedOne()
{
    SimProcess usual;
    SimProcess other;
    QVERIFY(usual.start());
    QVERIFY(other.start());
    mWindow->ui->lineEditConn->setText(usual.connectionString());
    press("pushButtonUD");
    QVERIFY(waitForExchange());

    // The given connection takes the place of the remembered one in the line edit, and a
    // successful press there must not change what a plain start uses.
    reopen(other.connectionString());
    QCOMPARE(mWindow->ui->lineEditConn->text(), other.connectionString());
    press("pushButtonUD");
    QVERIFY(waitForExchange());
    QCOMPARE(requests(other), QStringList{UDRequest});

    reopen();
    QCOMPARE(mWindow->ui->lineEditConn->text(), usual.connectionString());
    const QStringList offered =
        qobject_cast<QStringListModel *>(mWindow->ui->lineEditConn->completer()->model())
            ->stringList();
    // Newest first: the device from the command line was used last and so leads, though it is not
    // the one remembered. Only the first two entries are judged.
    QCOMPARE(offered.mid(0, 2), (QStringList{other.connectionString(), usual.connectionString()}));
}

void tst_MainWindow::suggestsRecentConnectionsAndPorts()
{
    SimProcess sim;
    QVERIFY(sim.start());
    // Twelve connections that got a screen: the newest ten are offered, newest first, each once.
    QStringList connections;
    for (int n = 1; n <= 12; ++n)
        connections << sim.connectionString() + QStringLiteral(";name=unit %1").arg(n);
    connections << connections.at(10); // again: moves up, not in twice
    for (const QString &connection : qAsConst(connections)) {
        mWindow->ui->lineEditConn->setText(connection);
        press("pushButtonUp");
        QVERIFY(waitForExchange());
    }
    // This shows that the window has a completer before reopen. It must be fetched again
    // afterwards, since the old one goes with its window.
    QCompleter *completer = mWindow->ui->lineEditConn->completer();
    QVERIFY(completer);
    reopen();
    completer = mWindow->ui->lineEditConn->completer();
    // The last two presses were unit 11 and unit 12, then unit 11 again, so the list begins with
    // 11, 12. The loop goes on with unit 10 downwards to unit 3, which makes ten; units 1 and 2
    // have dropped out.
    QStringList expected{connections.at(10), connections.at(11)};
    for (int i = 9; expected.size() < RememberedConnections::Kept; --i)
        expected << connections.at(i);

    // As the user types, the machine's serial ports join them, as tarn57k-cli --list-ports
    // names them.
    QVERIFY(showActive());
    mWindow->ui->lineEditConn->setFocus();
    mWindow->ui->lineEditConn->clear();
    // Real key events are needed, because setText and clear do not count as typing for a line
    // edit.
    QTest::keyClicks(mWindow->ui->lineEditConn, QStringLiteral("dev"));
    for (const PortInfo &port : serialPorts())
        expected << QStringLiteral("dev=") + port.location;
    QCOMPARE(qobject_cast<QStringListModel *>(completer->model())->stringList(), expected);
    QCOMPARE(completer->completionCount(), expected.size());
    QTest::keyClicks(mWindow->ui->lineEditConn, QStringLiteral("=127.0.0.1"));
    QCOMPARE(completer->completionCount(), RememberedConnections::Kept);
}

void tst_MainWindow::unusableSettings_data()
{
    QTest::addColumn<QByteArray>("content"); // what the settings file holds
    QTest::addColumn<bool>("folder");        // a folder stands where the file would be
    QTest::addColumn<bool>("unwritable");    // its folder cannot be made
    QTest::addColumn<QString>("problem");

    // The length is given because the content starts with a zero byte, at which a plain C string
    // would end.
    QTest::newRow("a garbage file")
        << QByteArray("\x00\xff\x13[[[connection]\n\x01last=\x02\xfe\n", 27) << false << false
        << QStringLiteral("not all usable");
    QTest::newRow("a value that is not a connection string")
        << QByteArray("[connection]\nlast=@ByteArray(\\0\\x1\\x2)\nrecent=a, \"b\\tc\"\n") << false
        << false << QStringLiteral("not all usable");
    QTest::newRow("a folder where the file should be")
        << QByteArray() << true << false << QStringLiteral("no access");
    // Nothing is wrong to read here, so the trouble shows at the first save and not at the start.
    QTest::newRow("a place that cannot be written")
        << QByteArray() << false << true << QStringLiteral("cannot save the connection");
}

// Settings that cannot be read or written: the window starts on the default, says so once, and
// presses as ever.
void tst_MainWindow::unusableSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    QFETCH(bool, unwritable);
    QFETCH(QString, problem);
    if (!mSettings.endsWith(QLatin1String(".conf")))
        QSKIP("settings in a file are Linux's; Windows keeps them in the registry");

    QString location = mSettings;
    if (folder) {
        // Makes a directory with the very name the settings file would have.
        QVERIFY(QDir().mkpath(location));
    } else if (unwritable) {
        // Its folder would have to be made inside a plain file: not even root can.
        QFile blocker(mSettingsDir->filePath(QStringLiteral("a file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        location = blocker.fileName() + QStringLiteral("/tarn57k/tarn57k.conf");
    } else {
        // The file is closed at the end of this block, so its content is complete on disk before
        // the new window reads it.
        QFile file(location);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    // The window from init was built before the bad settings existed, so it is replaced by one
    // that meets them.
    delete mWindow;
    mWindow = new MainWindow(WindowStart{QString(), location});
    QCOMPARE(mWindow->ui->lineEditConn->text(), QStringLiteral("dev=127.0.0.1:10001;adr=127"));
    if (!unwritable)
        QVERIFY2(status().contains(problem), qPrintable(status()));
    else
        QCOMPARE(status(), QString());

    SimProcess sim;
    QVERIFY(sim.start());
    mWindow->ui->lineEditConn->setText(sim.connectionString());
    press("pushButtonUD");
    QVERIFY(waitForExchange());
    QVERIFY2(status().startsWith(QStringLiteral("ready; last key \"<>\": ")), qPrintable(status()));
    QCOMPARE(requests(sim), QStringList{UDRequest});
    if (unwritable)
        QVERIFY2(status().contains(problem), qPrintable(status())); // said once, here
    // A second press, to show that the problem is not repeated while the exchange goes on working.
    press("pushButtonUD");
    QVERIFY(waitForExchange());
    QVERIFY2(!status().contains(problem), qPrintable(status()));
    QCOMPARE(requests(sim), QStringList{UDRequest});
}

// Creates the QApplication that widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
