#include "startup.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <cstring>

bool installTranslation(QTranslator &translator, const QStringList &uiLanguages,
                        const QString &folder)
{
    for (const QString &language : uiLanguages) {
        const QString baseName = QStringLiteral("tarn57k_") + QLocale(language).name();
        if (translator.load(folder + baseName)) {
            QCoreApplication::installTranslator(&translator);
            return true;
        }
    }
    return false;
}

StartupRequest startupRequest(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return StartupRequest::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return StartupRequest::Version;
    }
    return StartupRequest::Window;
}

QString windowHelp()
{
    return QStringLiteral(
        "Usage: tarn57k [Qt options]\n"
        "The remote front panel of a device with a text screen and three keys: the\n"
        "device's screen in the window, its keys as the buttons \"<\", \">\" and \"<>\"\n"
        "(Left, Right and Return). The line at the top holds the connection string,\n"
        "read at each press; it starts as dev=127.0.0.1:10001;adr=127, where\n"
        "tarn57k-sim listens by default.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Displays this help, without a display.\n"
        "  --version      Displays version information, without a display.\n"
        "\n"
        "Qt options, passed to Qt unchanged, among them:\n"
        "  -platform <name>      the Qt platform plugin: xcb, wayland or offscreen\n"
        "  -display <display>    the X display to use (with xcb)\n"
        "  -geometry <geometry>  the window's size and position (with xcb)\n"
        "  -style <style>        the widget style, such as Fusion\n"
        "  -stylesheet <file>    a Qt style sheet for the window\n"
        "  -reverse              the window laid out right to left\n"
        "\n"
        "Exit codes:\n"
        "    0  the window was closed; after --help or --version\n"
        "  134  Qt could not start its platform, for instance without a\n"
        "       display: Qt says why on standard error and aborts\n");
}
