#include "mainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// The smallest catalogue QTranslator loads: the .qm magic and no messages.
bool writeCatalogue(const QString &path)
{
    static const unsigned char magic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                            0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char *>(magic), sizeof magic) == sizeof magic;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void applicationResourcesHoldNoCatalogue();
    void closingTheWindowEndsTheLoop();
};

void TestStartup::lookup_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QStringList>("catalogues");
    QTest::addColumn<QString>("loaded");

    QTest::newRow("no languages, nothing installed")
        << QStringList{} << QStringList{"tarn57k_de"} << QString();
    QTest::newRow("first language that loads wins, later ones not tried")
        << QStringList{"fr-FR", "de-DE", "ru-RU"} << QStringList{"tarn57k_de", "tarn57k_ru"}
        << QStringLiteral("tarn57k_de.qm");
    QTest::newRow("a locale's own catalogue before its language's")
        << QStringList{"de-AT"} << QStringList{"tarn57k_de_AT", "tarn57k_de"}
        << QStringLiteral("tarn57k_de_AT.qm");
    QTest::newRow("no catalogue for any language")
        << QStringList{"en-US", "de-DE"} << QStringList{"other_de"} << QString();
}

void TestStartup::lookup()
{
    QFETCH(QStringList, languages);
    QFETCH(QStringList, catalogues);
    QFETCH(QString, loaded);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : catalogues)
        QVERIFY(writeCatalogue(dir.filePath(name + QStringLiteral(".qm"))));

    QTranslator translator;
    const bool installed = installTranslation(translator, languages, dir.path() + QLatin1Char('/'));
    QCOMPARE(installed, !loaded.isEmpty());
    QCOMPARE(QFileInfo(translator.filePath()).fileName(), loaded);
    QCoreApplication::removeTranslator(&translator);
}

void TestStartup::applicationResourcesHoldNoCatalogue()
{
    QVERIFY(QDir(QStringLiteral(":/i18n/")).entryList().isEmpty());
    QTranslator translator;
    QVERIFY(!installTranslation(translator, QLocale::system().uiLanguages()));
    QVERIFY(!installTranslation(translator, {"de-DE", "ru-RU", "en-US", "C"}));
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Tarn57K"));
}

void TestStartup::closingTheWindowEndsTheLoop()
{
    MainWindow window;
    window.show();
    QTimer::singleShot(50, &window, &QWidget::close);
    // A watchdog, so that a loop that does not end fails here rather than hanging the run.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
