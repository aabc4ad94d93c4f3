#include "commandline.h"
#include "mainwindow.h"
#include "parentconsole.h"
#include "startup.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    const bool errorsReachSomeone = useParentConsole();
    switch (startupRequest(argc, argv)) {
    case StartupRequest::Help:
        // Answered without an application, in the user's language all the same.
        useUserLanguages(QLocale::system().uiLanguages());
        std::fputs(windowHelp().toUtf8().constData(), stdout);
        return 0;
    case StartupRequest::Version:
        std::printf("tarn57k %s\n", tarn57kVersion());
        return 0;
    case StartupRequest::Window:
        break;
    }

    enableHighDpiScaling();
    QApplication a(argc, argv);

    // The catalogue of the user's interface languages, :/i18n/tarn57k_<locale> by
    // installTranslation().
    useUserLanguages(QLocale::system().uiLanguages());
    QTranslator qtWords;
    installQtTranslation(qtWords);

    WindowStart start;
    QString error;
    if (!windowConnection(QApplication::arguments(), &start.connection, &error)) {
        // Started from a shortcut on Windows, nobody would see the line on standard error.
        if (!errorsReachSomeone)
            QMessageBox::critical(nullptr, QStringLiteral("Tarn57K"), error);
        return fail(WindowUsageExit, error);
    }

    MainWindow w(start);
    w.show();
    return a.exec();
}
