// tarn57k-cli: the device's keys from a shell. One exchange per key, in order, over the same
// link code, key request and screen rendering as the window; the last screen is printed. Without
// keys, on a terminal, the front panel in the terminal (terminalsession.h).
#include "commandline.h"
#include "connectionsettings.h"
#include "console.h"
#include "keyframe.h"
#include "keypresses.h"
#include "language.h"
#include "recordoption.h"
#include "recordwriter.h"
#include "toolhelp.h"

#include <QCoreApplication>
#include <QTextCodec>

namespace {

// A message of the tool's own in the user's language; the options and key names in it stay.
QString said(const char *source, int n = -1)
{
    return QCoreApplication::translate("Cli", source, nullptr, n);
}

// The front panel, when the options ask for it or leave it to the terminal.
int openPanel(const CommandLine &commandLine, const ToolOptions &options, PanelRequest panel,
              bool keys, bool printing)
{
    panel.colours = commandLine.isSet(options.colour) ||
                    (!commandLine.isSet(options.plain) && qEnvironmentVariableIsEmpty("NO_COLOR"));
    // Where the system has no panel, runPanel() says so: the panel's own conditions would send
    // the user after a terminal or keys that cannot help.
    if (!consoleHelp().terminalPanel)
        return runPanel(panel);
    if (keys)
        return fail(Usage, said(QT_TRANSLATE_NOOP("Cli", "--interactive takes no keys; press them "
                                                         "in the panel")));
    if (printing)
        return fail(Usage,
                    said(QT_TRANSLATE_NOOP("Cli", "--html, --hex and --all print screens; "
                                                  "they do not combine with --interactive")));
    if (!isTerminal(Stream::Input) || !isTerminal(Stream::Output))
        return fail(Usage, isTerminal(Stream::Input)
                               ? said(QT_TRANSLATE_NOOP("Cli", "--interactive needs a terminal, "
                                                               "but standard output is not one"))
                               : said(QT_TRANSLATE_NOOP("Cli", "--interactive needs a terminal, "
                                                               "but standard input is not one")));
    if (commandLine.tracing() && isTerminal(Stream::Error))
        return fail(Usage,
                    said(QT_TRANSLATE_NOOP("Cli", "--trace with the panel needs standard "
                                                  "error sent elsewhere, e.g. 2>trace.log")));
    return runPanel(panel);
}

// The keys pressed in order until the last, a failure or a request to stop.
int pressKeys(const KeyPresses::Options &options)
{
    KeyPresses presses(options);
    QObject::connect(&presses, &KeyPresses::finished, &QCoreApplication::exit);
    QString error;
    if (!onStopRequest(
            &presses, [&presses](int exitCode) { presses.stop(exitCode); }, &error))
        warn(said(QT_TRANSLATE_NOOP("Cli", "%1; a stop request ends the tool without a record "
                                           "line"))
                 .arg(error));
    presses.start();
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Arguments are read as UTF-8 whatever the locale, and handed to the link as UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication app(argc, argv);
    // Before --help, which is answered in the user's language too.
    useUserLanguages(QLocale::system().uiLanguages());
    CommandLine commandLine(QStringLiteral("tarn57k-cli"), toolHelp());
    const ToolOptions option = addToolOptions(commandLine);
    if (const auto done = commandLine.parse(Usage, true))
        return *done;
    const QStringList words = commandLine.parser().positionalArguments();
    if (commandLine.isSet(option.listPorts)) {
        if (!words.isEmpty() || commandLine.isSet(option.interactive))
            return fail(Usage, said(QT_TRANSLATE_NOOP("Cli", "--list-ports lists ports and "
                                                             "presses nothing: give it without "
                                                             "keys and without -i")));
        return listPorts();
    }
    // An option given twice would silently lose its first value.
    for (const QCommandLineOption *once : {&option.connection, &option.record}) {
        const int given = commandLine.parser().values(*once).size();
        if (given > 1)
            return fail(Usage, said(QT_TRANSLATE_N_NOOP("Cli", "--%1 given %n time(s): give it "
                                                               "once"),
                                    given)
                                   .arg(once->names().constLast()));
    }
    const bool plain = commandLine.isSet(option.plain), colour = commandLine.isSet(option.colour);
    const bool html = commandLine.isSet(option.html), hex = commandLine.isSet(option.hex);
    if (int(plain) + int(colour) + int(html) + int(hex) > 1)
        return fail(Usage, said(QT_TRANSLATE_NOOP("Cli", "choose one of --plain, --colour, "
                                                         "--html and --hex")));
    KeyPresses::Options keys;
    keys.output = html  ? KeyPresses::Output::Html
                  : hex ? KeyPresses::Output::Hex
                        : KeyPresses::Output::Text;
    // 24-bit colours where the panel would use them, else the nearest of the 256-colour palette.
    if (colour || (!plain && isTerminal(Stream::Output) && qEnvironmentVariableIsEmpty("NO_COLOR")))
        keys.colours = colourTermTakesDirect(qgetenv("COLORTERM")) ? TerminalColours::Direct
                                                                   : TerminalColours::Palette;
    for (const QString &word : words) {
        KeyCommand command = Dw;
        if (!keyFromName(word, &command))
            return fail(Usage, said(QT_TRANSLATE_NOOP("Cli", "unknown key \"%1\": use %2"))
                                   .arg(word, keyNamesHelp()));
        keys.commands << command;
    }
    const QString connection = commandLine.value(option.connection);
    keys.settings = ConnectionSettings::parse(connection, ConnectionSettings::Reading::Strict);
    if (!keys.settings.isValid())
        return fail(Usage, keys.settings.errorPhrase().shown());
    // Opened before any key is pressed, so that a record that cannot be kept stops the tool
    // before the device is touched.
    RecordWriter record;
    if (const auto refused =
            openRecordOption(commandLine.parser(), option.record, {Usage, RecordFailed}, &record))
        return fail(*refused);
    keys.record = record.isOpen() ? &record : nullptr;
    keys.defaultConnection = !commandLine.isSet(option.connection);
    keys.all = commandLine.isSet(option.all);

    // Without keys on a terminal, the panel, unless an option asks for printed output.
    const bool printing = html || hex || keys.all;
    const bool terminals = isTerminal(Stream::Input) && isTerminal(Stream::Output);
    if (commandLine.isSet(option.interactive) || (words.isEmpty() && !printing && terminals))
        return openPanel(commandLine, option,
                         {connection, keys.settings, keys.defaultConnection, false, keys.record},
                         !words.isEmpty(), printing);
    if (words.isEmpty())
        return fail(Usage, said(QT_TRANSLATE_NOOP("Cli", "no key given (see --help)")));
    return pressKeys(keys);
}
