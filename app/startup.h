#ifndef TARN57K_STARTUP_H
#define TARN57K_STARTUP_H

#include <QString>
#include <QStringList>

class QTranslator;

// Looks in folder for the catalogue "tarn57k_" + locale name of each interface language, in the
// order given, and installs the first that loads (QTranslator cuts the name back at "_" or "."
// on a miss, so "de_AT" also finds "tarn57k_de"). Returns whether one was installed.
bool installTranslation(QTranslator &translator, const QStringList &uiLanguages,
                        const QString &folder = QStringLiteral(":/i18n/"));

// What the window's command line asks for before there is a QApplication, which needs a display
// and would take --version for a Qt option: --help (or -h) and --version are answered without
// one; any other command line starts the window with its arguments unchanged.
enum class StartupRequest { Window, Help, Version };
StartupRequest startupRequest(int argc, const char *const *argv);

// The text of --help: usage, the options, the Qt options most asked for and the exit codes.
QString windowHelp();

#endif
