// tarn57k-cli: the device's keys from a shell. One exchange per key, in order, over the same
// link code, key request and screen rendering as the window; the last screen is printed. Without
// keys, on a terminal, the front panel in the terminal (terminalsession.h).
#include "commandline.h"
#include "connectionsettings.h"
#include "console.h"
#include "keyframe.h"
#include "keypresses.h"
#include "recordoption.h"
#include "recordwriter.h"
#include "toolhelp.h"

#include <QCoreApplication>
#include <QTextCodec>

namespace {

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
        return fail(Usage, QStringLiteral("--interactive takes no keys; press them in the panel"));
    if (printing)
        return fail(Usage, QStringLiteral("--html, --hex and --all print screens; they do not "
                                          "combine with --interactive"));
    if (!isTerminal(Stream::Input) || !isTerminal(Stream::Output))
        return fail(Usage, QStringLiteral("--interactive needs a terminal, but standard %1 is "
                                          "not one")
                               .arg(isTerminal(Stream::Input) ? QStringLiteral("output")
                                                              : QStringLiteral("input")));
    if (commandLine.tracing() && isTerminal(Stream::Error))
        return fail(Usage, QStringLiteral("--trace with the panel needs standard error sent "
                                          "elsewhere, e.g. 2>trace.log"));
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
        warn(error + QStringLiteral("; a stop request ends the tool without a record line"));
    presses.start();
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Arguments are read as UTF-8 whatever the locale, and handed to the link as UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication app(argc, argv);
    CommandLine commandLine(QStringLiteral("tarn57k-cli"), toolHelp());
    const ToolOptions option = addToolOptions(commandLine);
    if (const auto done = commandLine.parse(Usage, true))
        return *done;
    const QStringList words = commandLine.parser().positionalArguments();
    if (commandLine.isSet(option.listPorts)) {
        if (!words.isEmpty() || commandLine.isSet(option.interactive))
            return fail(Usage, QStringLiteral("--list-ports lists ports and presses nothing: "
                                              "give it without keys and without -i"));
        return listPorts();
    }
    // An option given twice would silently lose its first value.
    for (const QCommandLineOption *once : {&option.connection, &option.record}) {
        const int given = commandLine.parser().values(*once).size();
        if (given > 1)
            return fail(Usage, QStringLiteral("--%1 given %2 times: give it once")
                                   .arg(once->names().constLast())
                                   .arg(given));
    }
    const bool plain = commandLine.isSet(option.plain), colour = commandLine.isSet(option.colour);
    const bool html = commandLine.isSet(option.html), hex = commandLine.isSet(option.hex);
    if (int(plain) + int(colour) + int(html) + int(hex) > 1)
        return fail(Usage, QStringLiteral("choose one of --plain, --colour, --html and --hex"));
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
            return fail(Usage,
                        QStringLiteral("unknown key \"%1\": use %2").arg(word, keyNamesHelp()));
        keys.commands << command;
    }
    const QString connection = commandLine.value(option.connection);
    keys.settings = ConnectionSettings::parse(connection, ConnectionSettings::Reading::Strict);
    if (!keys.settings.isValid())
        return fail(Usage, keys.settings.errorString());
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
        return fail(Usage, QStringLiteral("no key given (see --help)"));
    return pressKeys(keys);
}
