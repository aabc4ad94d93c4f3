#include "mainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication a(argc, argv);

    // The application's resources hold no catalogue, so this installs none; a build that adds
    // catalogues under :/i18n/ gets them without further code.
    QTranslator translator;
    const QStringList uiLanguages = QLocale::system().uiLanguages();
    installTranslation(translator, uiLanguages);

    MainWindow w;
    w.show();
    return a.exec();
}
