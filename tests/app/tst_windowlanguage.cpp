// The window in the user's language, as a user meets it: started as a program of its own with
// LANG (and LANGUAGE) as the desktop sets them, at 100 and 150 % scaling, on an X server of the
// test's own where there is one. Each start presses "<>" once on each device it is given and
// reports what its status bar said and drew. The devices answer with screens in Latin letters,
// so any Cyrillic in the window comes from the window.
#include "elidingstatusbar.h"
#include "frames.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "simprocess.h"
#include "startup.h"
#include "testsystem.h"
#include "windowchild.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The child's orders, from its parent's environment: the connection strings to press "<>" on,
// one a line.
const char ConnectionsVariable[] = "TARN57K_LANGUAGE_CONNECTIONS";

// A screen reply of length bytes in all, with a valid CRC: header and CRC take 5 of them.
QByteArray latinScreen(int length)
{
    QByteArray body("\x01Menu\n\x02Pressure 1.2 bar\n\x03Level 75 %");
    body = body.leftJustified(length - 5, ' ', true);
    return screenReply(body);
}

int runChild(int argc, char **argv)
{
    enableHighDpiScaling();
    QApplication app(argc, argv);
    useUserLanguages(QLocale::system().uiLanguages());
    QTranslator qtWords;
    const bool qtCatalogue = installQtTranslation(qtWords);
    const QStringList connections =
        qEnvironmentVariable(ConnectionsVariable).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QTemporaryDir settings;
    const QString location = settingsLocation(settings.path());
    struct Removal
    {
        QString location;
        ~Removal() { removeSettings(location); }
    } removal{location};
    MainWindow window(WindowStart{QString(), location});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    auto *bar = qobject_cast<ElidingStatusBar *>(window.statusBar());
    if (!bar)
        return 4;

    QJsonArray presses;
    for (const QString &connection : connections) {
        window.ui->lineEditConn->setText(connection);
        QTest::mouseClick(window.ui->pushButtonUD, Qt::LeftButton);
        const QString busy = bar->currentMessage();
        QDeadlineTimer deadline(15000);
        while (!window.mThread.isFinished() && !deadline.hasExpired())
            QTest::qWait(5);
        // The verdict reaches the bar through the event loop, and the bar's new height through a
        // layout request after it: on a loaded machine both can take more than a few ms.
        while (bar->currentMessage() == busy && !deadline.hasExpired())
            QTest::qWait(5);
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents();
            QTest::qWait(10);
        }
        QJsonArray lines;
        int widest = 0;
        for (const QString &line : bar->drawnLines()) {
            lines.append(line);
            widest = std::max(widest, bar->fontMetrics().horizontalAdvance(line));
        }
        // The lowest control's bottom edge, which the bar must stay below.
        int controlsBottom = 0;
        for (const QWidget *control : std::initializer_list<const QWidget *>{
                 window.ui->textBrowser, window.ui->lineEditConn, window.ui->pushButtonDw,
                 window.ui->pushButtonUp, window.ui->pushButtonUD})
            controlsBottom = std::max(controlsBottom, control->mapTo(&window, QPoint(0, 0)).y() +
                                                          control->height());
        presses.append(QJsonObject{
            {QStringLiteral("busy"), busy},
            {QStringLiteral("status"), bar->currentMessage()},
            {QStringLiteral("toolTip"), bar->toolTip()},
            {QStringLiteral("lines"), lines},
            {QStringLiteral("elided"), bar->isElided()},
            {QStringLiteral("widest"), widest},
            {QStringLiteral("room"), bar->messageRect().width()},
            {QStringLiteral("barTop"), bar->mapTo(&window, QPoint(0, 0)).y()},
            {QStringLiteral("barBottom"), bar->mapTo(&window, QPoint(0, 0)).y() + bar->height()},
            {QStringLiteral("linesHeight"),
             bar->fontMetrics().height() + (lines.size() - 1) * bar->fontMetrics().lineSpacing()},
            {QStringLiteral("windowHeight"), window.height()},
            {QStringLiteral("controlsBottom"), controlsBottom},
        });
    }
    // Words Qt draws itself: the connection line's context menu.
    QJsonArray menu;
    std::unique_ptr<QMenu> contextMenu(window.ui->lineEditConn->createStandardContextMenu());
    for (const QAction *action : contextMenu->actions()) {
        if (!action->isSeparator())
            menu.append(action->text());
    }
    const QJsonObject seen{
        {QStringLiteral("qtCatalogue"), qtCatalogue},
        {QStringLiteral("menu"), menu},
        {QStringLiteral("title"), window.windowTitle()},
        {QStringLiteral("buttons"),
         QJsonArray{window.ui->pushButtonDw->text(), window.ui->pushButtonUp->text(),
                    window.ui->pushButtonUD->text()}},
        {QStringLiteral("ratio"), window.devicePixelRatioF()},
        {QStringLiteral("presses"), presses},
    };
    std::fputs(QJsonDocument(seen).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

bool hasCyrillic(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x400 && c.unicode() <= 0x4FF; });
}

} // namespace

class tst_WindowLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void statusBarInTheUsersLanguage_data();
    void statusBarInTheUsersLanguage();

private:
    QProcessEnvironment environment(const QString &lang, const QString &language, double factor);
    QJsonObject runWindow(const QProcessEnvironment &environment);

    std::unique_ptr<SimProcess> mScreen22;
    std::unique_ptr<SimProcess> mScreen25;
    std::unique_ptr<SimProcess> mDamaged;
    std::unique_ptr<SimProcess> mSilent;
    QString mLongPort;
    XServer mXServer;
};

void tst_WindowLanguage::initTestCase()
{
    mScreen22.reset(new SimProcess({"--reply-hex", QString::fromLatin1(latinScreen(22).toHex())}));
    mScreen25.reset(new SimProcess({"--reply-hex", QString::fromLatin1(latinScreen(25).toHex())}));
    mDamaged.reset(new SimProcess({"--bad-crc"}));
    mSilent.reset(new SimProcess({"--silent"}));
    for (auto *sim : {mScreen22.get(), mScreen25.get(), mDamaged.get(), mSilent.get()})
        QVERIFY(sim->start());
    // Too long for the status bar's two lines in any language.
    mLongPort = absentSerialPortEndingIn(
        QStringLiteral("adapter-on-the-far-cabinet-door-of-the-boiler-house-in-the-north-wing"));
    if (desktopScalingWay() == QLatin1String("Xft.dpi")) {
        QString error;
        QVERIFY2(mXServer.start(&error), qPrintable(error));
    }
}

void tst_WindowLanguage::cleanupTestCase()
{
    mScreen22.reset();
    mScreen25.reset();
    mDamaged.reset();
    mSilent.reset();
}

QProcessEnvironment tst_WindowLanguage::environment(const QString &lang, const QString &language,
                                                    double factor)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
          "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), lang);
    if (!language.isEmpty())
        environment.insert(QStringLiteral("LANGUAGE"), language);
    if (desktopScalingWay() == QLatin1String("Xft.dpi")) {
        QString error;
        if (!mXServer.setDpi(qRound(96 * factor), &error))
            qWarning("%s", qPrintable(error));
        mXServer.useFor(&environment);
    } else {
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(factor));
    }
    const QStringList connections{mScreen22->connectionString(), mScreen25->connectionString(),
                                  mDamaged->connectionString(),
                                  mSilent->connectionString() + QStringLiteral(";timeout=500"),
                                  QStringLiteral("dev=%1;adr=5").arg(mLongPort)};
    environment.insert(QLatin1String(ConnectionsVariable), connections.join(QLatin1Char('\n')));
    return environment;
}

QJsonObject tst_WindowLanguage::runWindow(const QProcessEnvironment &environment)
{
    return runWindowChild(environment, 90000);
}

void tst_WindowLanguage::statusBarInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("language"); // LANGUAGE, or empty
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("russian");

    QTest::newRow("ru_RU.UTF-8 at 100 %") << "ru_RU.UTF-8"
                                          << "ru" << 1.0 << true;
    QTest::newRow("ru_RU.UTF-8 at 150 %") << "ru_RU.UTF-8"
                                          << "ru" << 1.5 << true;
    QTest::newRow("LANGUAGE=ru alone names it") << "C.UTF-8"
                                                << "ru" << 1.0 << true;
    QTest::newRow("C at 100 %") << "C"
                                << "" << 1.0 << false;
    QTest::newRow("C at 150 %") << "C"
                                << "" << 1.5 << false;
    QTest::newRow("de_DE.UTF-8: English, without a word") << "de_DE.UTF-8"
                                                          << "" << 1.0 << false;
}

void tst_WindowLanguage::statusBarInTheUsersLanguage()
{
    QFETCH(QString, lang);
    QFETCH(QString, language);
    QFETCH(double, factor);
    QFETCH(bool, russian);

    const QJsonObject seen = runWindow(environment(lang, language, factor));
    QVERIFY2(!seen.isEmpty(), "the window did not report what it saw");
    const QString report = QString::fromUtf8(QJsonDocument(seen).toJson(QJsonDocument::Compact));

    // The names stay as they are, in every language.
    QCOMPARE(seen.value(QStringLiteral("title")).toString(), QStringLiteral("Tarn57K"));
    QCOMPARE(seen.value(QStringLiteral("buttons")).toArray(),
             (QJsonArray{QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<>")}));

    if (desktopScalingWay() == QLatin1String("Xft.dpi"))
        QVERIFY2(std::abs(seen.value(QStringLiteral("ratio")).toDouble() - factor) < 0.001,
                 qPrintable(report));

    // Qt's own words in the same language, where Qt's catalogue is installed.
    const QJsonArray menu = seen.value(QStringLiteral("menu")).toArray();
    QVERIFY2(!menu.isEmpty(), qPrintable(report));
    if (!russian) {
        QVERIFY(!seen.value(QStringLiteral("qtCatalogue")).toBool());
        QVERIFY2(menu.first().toString().startsWith(QLatin1String("&Undo")), qPrintable(report));
    } else {
        // scripts/common.sh installs Qt's catalogue (Debian: qttranslations5-l10n).
        QVERIFY2(seen.value(QStringLiteral("qtCatalogue")).toBool(),
                 "Qt's Russian catalogue qtbase_ru.qm is not installed (qttranslations5-l10n)");
        for (const QJsonValue &item : menu)
            QVERIFY2(hasCyrillic(item.toString()), qPrintable(report));
    }

    const QJsonArray presses = seen.value(QStringLiteral("presses")).toArray();
    QCOMPARE(presses.size(), 5);
    QStringList statuses;
    QStringList busyLines;
    QList<bool> elided;
    QList<int> lineCounts;
    const auto words = [](QString text) {
        return text.remove(QRegularExpression(QStringLiteral("\\s")));
    };
    for (const QJsonValue &value : presses) {
        const QJsonObject press = value.toObject();
        const QString status = press.value(QStringLiteral("status")).toString();
        QStringList lines;
        for (const QJsonValue &line : press.value(QStringLiteral("lines")).toArray())
            lines << line.toString();
        statuses << status;
        lineCounts << lines.size();
        elided << press.value(QStringLiteral("elided")).toBool();
        busyLines << press.value(QStringLiteral("busy")).toString();
        QVERIFY2(!status.isEmpty() && !lines.isEmpty(), qPrintable(report));
        // Never cut without notice: drawn whole, or ending in "…" with the whole line in the tool
        // tip; every line fits the room the bar has for it, and the bar its lines.
        QVERIFY2(press.value(QStringLiteral("toolTip")).toString().endsWith(status),
                 qPrintable(report));
        if (elided.last()) {
            QVERIFY2(lines.size() == 2 && lines.last().endsWith(QChar(0x2026)), qPrintable(report));
            QVERIFY2(words(status).startsWith(words(lines.join(QString()).chopped(1))),
                     qPrintable(report));
        } else {
            QCOMPARE(words(lines.join(QString())), words(status));
        }
        QVERIFY2(press.value(QStringLiteral("widest")).toInt() <=
                     press.value(QStringLiteral("room")).toInt(),
                 qPrintable(report));
        const int barHeight = press.value(QStringLiteral("barBottom")).toInt() -
                              press.value(QStringLiteral("barTop")).toInt();
        QVERIFY2(press.value(QStringLiteral("linesHeight")).toInt() <= barHeight,
                 qPrintable(report));
        // The second line takes the room below the controls, within the window.
        QVERIFY2(press.value(QStringLiteral("barTop")).toInt() >=
                     press.value(QStringLiteral("controlsBottom")).toInt(),
                 qPrintable(report));
        QVERIFY2(press.value(QStringLiteral("barBottom")).toInt() <=
                     press.value(QStringLiteral("windowHeight")).toInt(),
                 qPrintable(report));
    }
    // The port's long name does not fit two lines: it is the one elided, at every scaling alike.
    QCOMPARE(elided, (QList<bool>{false, false, false, false, true}));
    // English keeps to one line as ever; Russian takes a second for a failure and the screen's
    // age, broken between the two.
    QCOMPARE(lineCounts.mid(0, 2), (QList<int>{1, 1}));
    if (!russian)
        QCOMPARE(lineCounts.at(2), 1);
    QCOMPARE(lineCounts.at(3), russian ? 2 : 1);
    if (russian)
        QVERIFY2(presses.at(3)
                     .toObject()
                     .value(QStringLiteral("lines"))
                     .toArray()
                     .at(0)
                     .toString()
                     .endsWith(QLatin1Char(';')),
                 qPrintable(report));

    if (!russian) {
        // Today's English, word for word.
        const QStringList expected{
            QStringLiteral("ready; last key \"<>\": 22 bytes in \\d+ ms"),
            QStringLiteral("ready; last key \"<>\": 25 bytes in \\d+ ms"),
            QStringLiteral("reply of \\d+ bytes failed its CRC check; screen \\d+ s old"),
            QStringLiteral(
                "no reply from 127\\.0\\.0\\.1:\\d+ within \\d+\\.\\d s; screen \\d+ s old"),
            // A name this long is quoted and cut short.
            QStringLiteral("cannot open \"/dev/tarn57k-absent-adapter-.*\"\\.\\.\\. \\(\\d+ "
                           "characters\\): .*; screen \\d+ s old"),
        };
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected.at(i)))
                         .match(statuses.at(i))
                         .hasMatch(),
                     qPrintable(statuses.at(i)));
        }
        QVERIFY2(busyLines.at(0).startsWith(QStringLiteral("busy 0.")), qPrintable(report));
        return;
    }
    for (const QString &status : qAsConst(statuses)) {
        QVERIFY2(hasCyrillic(status), qPrintable(status));
        for (const char *english : {"ready", "bytes", "reply", "screen", "within", "cannot"})
            QVERIFY2(!status.contains(QLatin1String(english)), qPrintable(status));
    }
    // Russian counts take their form from the number: 22 байта, but 25 байт.
    QVERIFY2(statuses.at(0).contains(QStringLiteral("22 байта")), qPrintable(statuses.at(0)));
    QVERIFY2(statuses.at(1).contains(QStringLiteral("25 байт")) &&
                 !statuses.at(1).contains(QStringLiteral("25 байта")),
             qPrintable(statuses.at(1)));
    // A damaged reply names its check; the time-out has a decimal comma, and so does the wait.
    QVERIFY2(statuses.at(2).contains(QStringLiteral("CRC")), qPrintable(statuses.at(2)));
    QVERIFY2(QRegularExpression(QStringLiteral("\\d,\\d с")).match(statuses.at(3)).hasMatch(),
             qPrintable(statuses.at(3)));
    QVERIFY2(QRegularExpression(QStringLiteral("0,\\d с")).match(busyLines.at(3)).hasMatch(),
             qPrintable(busyLines.at(3)));
    QVERIFY2(statuses.at(3).contains(mSilent->device()), qPrintable(statuses.at(3)));
    QVERIFY2(statuses.at(4).contains(mLongPort.left(40)), qPrintable(statuses.at(4)));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(ConnectionsVariable))
        return runChild(argc, argv);
    QApplication app(argc, argv);
    tst_WindowLanguage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowlanguage.moc"
