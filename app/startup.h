#ifndef TARN57K_STARTUP_H
#define TARN57K_STARTUP_H

#include "language.h" // installTranslation(), the window's lookup of its catalogue

#include <QString>
#include <QStringList>

class QTranslator;

// Qt's high-DPI scaling, set before the QApplication exists: geometry in device-independent
// pixels and fonts in points grow with the screen's scaling, as the desktop sets it (Xft.dpi on
// X11, each monitor's DPI on Windows) or QT_SCALE_FACTOR does. The factor passes through as it
// is, so 125 % scales by 1.25, not by 1 or 2.
void enableHighDpiScaling();

// What the window's command line asks for before there is a QApplication, which needs a display
// and would take --version for a Qt option: --help (-h, --help-all) and --version (-v) are
// answered without one; any other command line starts the window with its arguments unchanged.
enum class StartupRequest { Window, Help, Version };
StartupRequest startupRequest(int argc, const char *const *argv);

// The connection string the window starts on, from what is left of its command line once Qt has
// taken its own options (the program's name first): none, or one connection string. False, with
// one line saying why, for anything else.
bool windowConnection(const QStringList &arguments, QString *connection, QString *error);

// The exit code of a command line the window refuses.
constexpr int WindowUsageExit = 2;

// Qt's own catalogue (qtbase_<language>) for the user's language, when it is not English: the
// words Qt draws itself, such as the line edit's context menu and the message box's buttons.
// Looked for beside the program (translations/, where a Windows installer puts it) and then in
// Qt's own folder (Debian's qttranslations5-l10n); false when neither has it, and the window then
// shows Qt's words in English.
bool installQtTranslation(QTranslator &translator);

// The text of --help: usage, the options, the Qt options most asked for and the exit codes.
QString windowHelp();

#endif
