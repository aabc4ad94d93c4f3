// The window at 100, 125, 150, 175 and 200 % screen scaling, as a user meets it: started as a
// program of its own for each factor (Qt takes the factor once, before its application exists),
// showing a six-row screen from the simulator. Each start reports what it sees and grabs the
// window; the grab at each factor must look like the 100 % grab, scaled.
// On Linux the factor comes from the desktop (Xft.dpi on an X server of the test's own) and from
// QT_SCALE_FACTOR; under Wine from QT_SCALE_FACTOR here, and from LogPixels in
// scripts/windows-wine-check, which starts this program's window in a Wine prefix of its own,
// once for each value, as Wine takes LogPixels only as its server starts.
#include "frames.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "simprocess.h"
#include "startup.h"
#include "testsystem.h"
#include "windowchild.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The child's orders, from its parent's environment: where to save its grab, and the device to
// start on (without one, it starts a simulator of its own).
const char GrabVariable[] = "TARN57K_SCALING_GRAB";
const char ConnectionVariable[] = "TARN57K_SCALING_CONNECTION";

// Six rows, each in a colour of its own, the first 16 characters long: "Меню    12:34:56".
QByteArray sixRowBody()
{
    const QStringList rows{QStringLiteral("Меню    12:34:56"), QStringLiteral("Давление  1.2"),
                           QStringLiteral("Температура 21"),   QStringLiteral("Уровень  75 %"),
                           QStringLiteral("Ток     3.4 А"),    QStringLiteral("Выход")};
    QByteArray body;
    for (int i = 0; i < rows.size(); ++i) {
        body += char(1 + i % 5);
        for (const QChar ch : rows.at(i)) {
            const ushort u = ch.unicode();
            body += (u >= 0x410 && u <= 0x44F) ? char(0xC0 + (u - 0x410)) : char(u);
        }
        if (i + 1 < rows.size())
            body += '\n';
    }
    return body;
}

// The window, pressed once, as the child sees it: what fits, and a grab of it into a PNG file.
int runChild(int argc, char **argv)
{
    enableHighDpiScaling();
    QApplication app(argc, argv);
    const QString grabFile = qEnvironmentVariable(GrabVariable);
    // Started by a script, the child brings its own simulator.
    QString connection = qEnvironmentVariable(ConnectionVariable);
    std::unique_ptr<SimProcess> sim;
    if (connection.isEmpty()) {
        sim.reset(new SimProcess(
            {"--reply-hex", QString::fromLatin1(screenReply(sixRowBody()).toHex())}));
        if (!sim->start())
            return 4;
        connection = sim->connectionString();
    }
    QTemporaryDir settings;
    const QString location = settingsLocation(settings.path());
    struct Removal
    {
        QString location;
        ~Removal() { removeSettings(location); }
    } removal{location};
    MainWindow window(WindowStart{connection, location});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    QTest::mouseClick(window.ui->pushButtonUD, Qt::LeftButton);
    QDeadlineTimer deadline(15000);
    while (!window.mThread.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    QTest::qWait(50);

    QTextBrowser *view = window.ui->textBrowser;
    int rows = 0;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        rows += block.layout() ? block.layout()->lineCount() : 0;
    QLineEdit *edit = window.ui->lineEditConn;
    QStyleOptionFrame frame;
    frame.initFrom(edit);
    frame.rect = edit->rect();
    frame.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit);
    const QRect textRect = edit->style()->subElementRect(QStyle::SE_LineEditContents, &frame, edit);
    // QLineEdit keeps a margin of 2 on each side inside its contents.
    const int textRoom = textRect.width() - 4;

    // Where each control is, in the window's device pixels.
    QJsonObject places;
    const QList<QWidget *> controls{view,
                                    edit,
                                    window.ui->pushButtonDw,
                                    window.ui->pushButtonUp,
                                    window.ui->pushButtonUD,
                                    window.ui->statusbar};
    for (QWidget *control : controls) {
        const QRect r(control->mapTo(&window, QPoint(0, 0)), control->size());
        const qreal ratio = window.devicePixelRatioF();
        places.insert(control->objectName(), QJsonArray{r.x() * ratio, r.y() * ratio,
                                                        r.width() * ratio, r.height() * ratio});
    }
    const QJsonObject seen{
        {QStringLiteral("places"), places},
        {QStringLiteral("ratio"), window.devicePixelRatioF()},
        {QStringLiteral("text"), view->toPlainText()},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("verticalBar"), view->verticalScrollBar()->isVisible()},
        {QStringLiteral("horizontalBar"), view->horizontalScrollBar()->isVisible()},
        {QStringLiteral("documentHeight"), view->document()->size().height()},
        {QStringLiteral("viewportHeight"), view->viewport()->height()},
        {QStringLiteral("lineText"), edit->text()},
        {QStringLiteral("lineTextWidth"), edit->fontMetrics().horizontalAdvance(edit->text())},
        {QStringLiteral("lineTextRoom"), textRoom},
        {QStringLiteral("saved"), window.grab().save(grabFile, "PNG")},
    };
    std::fputs(QJsonDocument(seen).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

// The share of pixels of the grab, brought back to the size of the 100 % grab, that differ
// clearly from it. Text drawn at another size differs a little at its edges everywhere; a row
// cut off, a scroll bar or a control out of place differs over a whole area.
double differingShare(const QImage &reference, const QImage &grab)
{
    const QImage a = reference.convertToFormat(QImage::Format_Grayscale8);
    const QImage b = grab.scaled(reference.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_Grayscale8);
    // Compared in blocks of 4 x 4 pixels, so that an edge one pixel off does not count.
    constexpr int Block = 4;
    int differing = 0;
    int blocks = 0;
    for (int y = 0; y + Block <= a.height(); y += Block) {
        for (int x = 0; x + Block <= a.width(); x += Block) {
            int sumA = 0;
            int sumB = 0;
            for (int dy = 0; dy < Block; ++dy) {
                const uchar *rowA = a.constScanLine(y + dy);
                const uchar *rowB = b.constScanLine(y + dy);
                for (int dx = 0; dx < Block; ++dx) {
                    sumA += rowA[x + dx];
                    sumB += rowB[x + dx];
                }
            }
            ++blocks;
            if (std::abs(sumA - sumB) > 64 * Block * Block / 2)
                ++differing;
        }
    }
    return blocks ? double(differing) / blocks : 1.0;
}

} // namespace

class tst_WindowScaling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fitsAtEveryScaling_data();
    void fitsAtEveryScaling();

private:
    QJsonObject runWindow(const QProcessEnvironment &environment, const QString &grabFile);
    QProcessEnvironment scaledEnvironment(const QString &way, double factor);

    QTemporaryDir mDir{QDir::tempPath() + QStringLiteral("/tst_windowscaling-XXXXXX")};
    SimProcess *mSim = nullptr;
    QMap<QString, QImage> mReferences;  // the 100 % grab of each way of scaling
    QMap<QString, double> mRatios;      // and its device pixel ratio
    QMap<QString, QJsonObject> mPlaces; // and where its controls are
    XServer mXServer;
};

void tst_WindowScaling::initTestCase()
{
    QVERIFY(mDir.isValid());
    mSim = new SimProcess({"--reply-hex", QString::fromLatin1(screenReply(sixRowBody()).toHex())});
    QVERIFY(mSim->start());
    if (desktopScalingWay() == QLatin1String("Xft.dpi")) {
        QString error;
        QVERIFY2(mXServer.start(&error), qPrintable(error));
    }
}

void tst_WindowScaling::cleanupTestCase()
{
    delete mSim;
    mSim = nullptr;
}

QProcessEnvironment tst_WindowScaling::scaledEnvironment(const QString &way, double factor)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    environment.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
    environment.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    if (way == QLatin1String("QT_SCALE_FACTOR")) {
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(factor));
    } else {
        // The desktop's own setting, as a user sets it: Xft.dpi on the test's own X server.
        QString error;
        if (!mXServer.setDpi(qRound(96 * factor), &error))
            qWarning("%s", qPrintable(error));
        mXServer.useFor(&environment);
    }
    return environment;
}

QJsonObject tst_WindowScaling::runWindow(const QProcessEnvironment &environment,
                                         const QString &grabFile)
{
    QProcessEnvironment child = environment;
    child.insert(QLatin1String(GrabVariable), grabFile);
    child.insert(QLatin1String(ConnectionVariable), mSim->connectionString());
    return runWindowChild(child, 60000);
}

void tst_WindowScaling::fitsAtEveryScaling_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<double>("factor");
    QStringList ways{QStringLiteral("QT_SCALE_FACTOR")};
    if (!desktopScalingWay().isEmpty())
        ways << desktopScalingWay();
    // The 100 % row of each way comes first: the others are compared with its grab.
    for (const QString &way : ways) {
        for (const double factor : {1.0, 1.25, 1.5, 1.75, 2.0}) {
            const QString name = QStringLiteral("%1 %2 %").arg(way).arg(qRound(factor * 100));
            QTest::newRow(qPrintable(name)) << way << factor;
        }
    }
}

void tst_WindowScaling::fitsAtEveryScaling()
{
    QFETCH(QString, way);
    QFETCH(double, factor);

    const QString grabFile =
        mDir.filePath(QStringLiteral("%1-%2.png").arg(way).arg(qRound(factor * 100)))
            .replace(QLatin1Char(' '), QLatin1Char('_'));
    const QJsonObject seen = runWindow(scaledEnvironment(way, factor), grabFile);
    QVERIFY2(!seen.isEmpty(), "the window did not report what it saw");

    // The factor passes through, fractions included. The offscreen platform's screen has 100 dpi
    // where others have 96, so its 100 % is 100/96 already.
    const double ratio = seen.value(QStringLiteral("ratio")).toDouble();
    if (qFuzzyCompare(factor, 1.0))
        mRatios.insert(way, ratio);
    QVERIFY2(mRatios.contains(way), "the 100 % row runs first");
    const double expected = way == QLatin1String("Xft.dpi") ? factor : mRatios.value(way) * factor;
    QVERIFY2(std::abs(ratio - expected) < 0.001,
             qPrintable(QStringLiteral("ratio %1, not %2").arg(ratio).arg(expected)));
    // Every row in view, none wrapped, no scroll bar.
    QCOMPARE(seen.value(QStringLiteral("text")).toString().split(QLatin1Char('\n')).size(), 6);
    QCOMPARE(seen.value(QStringLiteral("rows")).toInt(), 6);
    QVERIFY(!seen.value(QStringLiteral("verticalBar")).toBool());
    QVERIFY(!seen.value(QStringLiteral("horizontalBar")).toBool());
    QVERIFY2(seen.value(QStringLiteral("documentHeight")).toDouble() <=
                 seen.value(QStringLiteral("viewportHeight")).toDouble(),
             qPrintable(QJsonDocument(seen).toJson(QJsonDocument::Compact)));
    // The connection line's text fits its box.
    QVERIFY2(seen.value(QStringLiteral("lineTextWidth")).toInt() <=
                 seen.value(QStringLiteral("lineTextRoom")).toInt(),
             qPrintable(QJsonDocument(seen).toJson(QJsonDocument::Compact)));
    QVERIFY(seen.value(QStringLiteral("saved")).toBool());

    QImage grab(grabFile);
    QVERIFY(!grab.isNull());
    const QJsonObject places = seen.value(QStringLiteral("places")).toObject();
    QCOMPARE(places.size(), 6);
    if (qFuzzyCompare(factor, 1.0)) {
        mReferences.insert(way, grab);
        mPlaces.insert(way, places);
        return;
    }
    // Every control where it was, its size times the factor.
    const QJsonObject referencePlaces = mPlaces.value(way);
    for (auto it = places.constBegin(); it != places.constEnd(); ++it) {
        const QJsonArray here = it.value().toArray();
        const QJsonArray there = referencePlaces.value(it.key()).toArray();
        QCOMPARE(here.size(), 4);
        QCOMPARE(there.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const double expected = there.at(i).toDouble() * factor;
            QVERIFY2(std::abs(here.at(i).toDouble() - expected) <= 2.0,
                     qPrintable(QStringLiteral("%1: %2 where %3 was expected")
                                    .arg(it.key())
                                    .arg(here.at(i).toDouble())
                                    .arg(expected)));
        }
    }
    QVERIFY2(mReferences.contains(way), "the 100 % row runs first");
    const QImage &reference = mReferences.value(way);
    // Every pixel of the window is drawn: its size is the 100 % size times the factor.
    QVERIFY2(std::abs(grab.width() - reference.width() * factor) <= 2.0 &&
                 std::abs(grab.height() - reference.height() * factor) <= 2.0,
             qPrintable(QStringLiteral("%1 x %2 at %3 against %4 x %5")
                            .arg(grab.width())
                            .arg(grab.height())
                            .arg(factor)
                            .arg(reference.width())
                            .arg(reference.height())));
    if (const char *why = noGrabComparison()) {
        qInfo("the grabs are not compared: %s", why);
        return;
    }
    const double share = differingShare(reference, grab);
    qInfo("%.2f %% of the window differs from the 100 %% grab, scaled", share * 100);
    QVERIFY2(share < 0.01, qPrintable(QStringLiteral("%1 % differs").arg(share * 100)));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(GrabVariable))
        return runChild(argc, argv);
    QApplication app(argc, argv);
    tst_WindowScaling test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowscaling.moc"
