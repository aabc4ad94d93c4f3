#include "commandline.h"
#include "mainwindow.h"
#include "parentconsole.h"
#include "startup.h"

#include <QApplication>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    useParentConsole();
    switch (startupRequest(argc, argv)) {
    case StartupRequest::Help:
        std::fputs(windowHelp().toUtf8().constData(), stdout);
        return 0;
    case StartupRequest::Version:
        std::printf("tarn57k %s\n", tarn57kVersion());
        return 0;
    case StartupRequest::Window:
        break;
    }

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
