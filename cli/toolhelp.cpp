/*
 * Builds the command-line tool's --help text, registers its options with the parser and prints the
 * table of serial ports. Sentences are marked for translation where they are written and looked up
 * only when a function here needs them, each in the "Cli" context. The option descriptions and the
 * long help both ask consoleHelp() whether the system has the terminal panel, so the two agree on
 * what they mention. The options are handed back to the caller, which can then query the parser
 * with them.
 */
#include "toolhelp.h"

#include "commandline.h"
#include "connectionsettings.h"
#include "console.h"
#include "keyframe.h"
#include "recordfile.h"
#include "terminalbindings.h"

#include <QCoreApplication>

namespace {

// The help in the user's language; option names, keys and commands in it stay as they are.
QString said(const char *source)
{
    // The context has to equal the one given to QT_TRANSLATE_NOOP, or the lookup finds nothing and
    // the source text comes back untranslated. The lookup happens on each call, so a translator
    // must be installed before the help is built. Callers fill in %1 on the result, after
    // translation, because the string with its placeholder is the lookup key.
    return QCoreApplication::translate("Cli", source);
}

// Only marked here, not translated: these pointers are set up before main runs, when no translator
// is installed yet. The whole literal, line breaks included, is the key of its translation, so
// changing even one break orphans the existing translations. It ends by announcing the keys, so
// the key table must come straight after it.
const char *const panelHelp = QT_TRANSLATE_NOOP(
    "Cli", "The front panel (--interactive) shows the connection string on top, the device's\n"
           "screen in its colours in a frame, a status line (ready; busy, with the seconds\n"
           "counting; how the last exchange ended) and a line of key help. Its keys:\n");
// Ends with an empty line, which separates it from the exit codes that toolHelp() adds next.
const char *const panelNotes = QT_TRANSLATE_NOOP(
    "Cli", "One exchange runs at a time: a key pressed while the device is awaited is\n"
           "dropped. Colours are 24-bit when COLORTERM is truecolor or 24bit and a\n"
           "direct-colour terminfo entry exists (TERM itself, or its \"-direct\" variant such\n"
           "as xterm-direct from ncurses-term), otherwise the nearest of the terminal's\n"
           "palette; none with --plain or when NO_COLOR is set. Printed screens follow\n"
           "COLORTERM too: 24-bit, or the nearest of the 256-colour palette.\n\n");

// The panel's keys come from its own table, as its help box and key line do; the words wrap at
// the width of the text around them.
QString panelKeysHelp()
{
    // The intro, the key lines and the notes must stay in this order, as the intro's last words
    // lead into the table.
    QString help = said(panelHelp);
    // The spaces around "or" belong to the translated string, so a translation has to keep them.
    // The indent and the line end are added here for each line.
    for (const QString &line : terminalKeyHelp(said(QT_TRANSLATE_NOOP("Cli", " or ")), 2, 76))
        help += QStringLiteral("  ") + line + QLatin1Char('\n');
    return help + said(panelNotes);
}

// The exit codes; the panel's parts of 0, 2 and 7 where the system has the panel.
const char *const exitCodeHelp =
    QT_TRANSLATE_NOOP("Cli", "Exit codes:\n"
                             "    0  every key got a screen; the panel was quit with q or Esc\n"
                             "    2  bad options, keys or connection string (an unknown item, an\n"
                             "       item without \"=\", an empty dev, a port, baud, adr, gap or\n"
                             "       timeout that cannot be right); --interactive without a\n"
                             "       terminal\n");
// Takes the place of exitCodeHelp where there is no panel. toolHelp() picks one of the two, so a
// change to the wording they share has to be made in both.
const char *const exitCodeHelpWithoutPanel =
    QT_TRANSLATE_NOOP("Cli", "Exit codes:\n"
                             "    0  every key got a screen\n"
                             "    2  bad options, keys or connection string (an unknown item, an\n"
                             "       item without \"=\", an empty dev, a port, baud, adr, gap or\n"
                             "       timeout that cannot be right); --interactive, as the panel\n"
                             "       is not on this system\n");
// Codes 3 to 5 read the same with and without the panel. They are a piece of their own so that
// code 6 can be put in before code 7.
const char *const failureExitCodeHelp =
    QT_TRANSLATE_NOOP("Cli", "    3  no reply: nothing within the time-out, or the device closed\n"
                             "       the connection before its first byte\n"
                             "    4  a damaged reply: its CRC check fails, also when the device\n"
                             "       broke off in the middle of it\n"
                             "    5  the device could not be reached: the serial port did not\n"
                             "       open or refused a setting, the host was not found, the\n"
                             "       connection was refused or failed\n");
// Added only where the system has the panel; elsewhere the list goes from 5 straight to 7.
const char *const terminalExitCodeHelp =
    QT_TRANSLATE_NOOP("Cli", "    6  the panel cannot use the terminal: no terminfo entry for\n"
                             "       TERM, or one that cannot move the cursor (TERM=dumb; give\n"
                             "       keys to print screens instead)\n");
// Differs from the variant below only in its last clause, on what the panel does; the rest has to
// be kept the same in both.
const char *const recordExitCodeHelp =
    QT_TRANSLATE_NOOP("Cli", "    7  the --record file cannot be opened, or a line could not be\n"
                             "       written to it after an exchange that got a screen (after one\n"
                             "       that failed, its own code); the panel says so at once and\n"
                             "       ends with 7 when quit with q or Esc\n");
const char *const recordExitCodeHelpWithoutPanel =
    QT_TRANSLATE_NOOP("Cli", "    7  the --record file cannot be opened, or a line could not be\n"
                             "       written to it after an exchange that got a screen (after one\n"
                             "       that failed, its own code)\n");

} // namespace

// Describes the options, adds them to commandLine's parser and returns them. The trace option is
// not among those returned: it is left to commandLine through addTrace().
ToolOptions addToolOptions(CommandLine &commandLine)
{
    // The same constant goes into the description and in as the parser's default, so the help
    // cannot name a different default from the one used. With a default set, value() gives a
    // string even when -c is absent; only isSet() tells whether it was given.
    const QCommandLineOption connection(
        {QStringLiteral("c"), QStringLiteral("connection")},
        said(QT_TRANSLATE_NOOP("Cli", "Where the device is, as in the window: items key=value "
                                      "separated by ';', the keys as listed above (name is the "
                                      "device's name in the record). Default: %1."))
            .arg(QLatin1String(ConnectionSettings::DefaultConnection)),
        QStringLiteral("string"), QLatin1String(ConnectionSettings::DefaultConnection));
    // What the options say of the panel, where the system has it.
    const bool panel = consoleHelp().terminalPanel;
    // The first part must come without its full stop, and the panel's part must bring its own
    // punctuation. For --plain, "not a terminal)" is followed by "; the panel without colours."
    // with the panel and by a bare "." without it.
    const auto withPanel = [panel](const char *text, const char *panelPart) {
        return said(text) + (panel ? said(panelPart) : QStringLiteral("."));
    };
    // Not const like the others, as its flags may change just below. It is added to the parser in
    // both cases, so without a panel -i is still recognised instead of being reported as an
    // unknown option.
    QCommandLineOption interactive(
        {QStringLiteral("i"), QStringLiteral("interactive")},
        said(QT_TRANSLATE_NOOP("Cli", "Open the front panel in the terminal: the device's screen "
                                      "and its keys, until q. Needs a terminal as standard input "
                                      "and output. Takes no keys; combines with -c, --plain, "
                                      "--colour and --trace. Without keys on a terminal this is "
                                      "what tarn57k-cli does anyway.")));
    // Refused where the system has no panel, and not offered.
    if (!panel)
        interactive.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption plain(
        QStringLiteral("plain"),
        withPanel(QT_TRANSLATE_NOOP("Cli", "Text without colours (the default when the output is "
                                           "not a terminal)"),
                  QT_TRANSLATE_NOOP("Cli", "; the panel without colours.")));
    const QCommandLineOption colour(
        QStringLiteral("colour"),
        withPanel(QT_TRANSLATE_NOOP("Cli", "Text with ANSI colours even when the output is not a "
                                           "terminal (24-bit when COLORTERM is truecolor or "
                                           "24bit, else the nearest of the 256-colour palette)"),
                  QT_TRANSLATE_NOOP("Cli", "; the panel in colours even when NO_COLOR is set.")));
    const QCommandLineOption html(
        QStringLiteral("html"),
        said(QT_TRANSLATE_NOOP("Cli", "The page exactly as the window gets it, control characters "
                                      "included; on a terminal they are shown as \"?\".")));
    const QCommandLineOption hex(QStringLiteral("hex"),
                                 said(QT_TRANSLATE_NOOP("Cli", "The raw reply, bytes in hex.")));
    const QCommandLineOption all(QStringLiteral("all"),
                                 said(QT_TRANSLATE_NOOP("Cli", "Print the screen of every key, not "
                                                               "only the last, separated by blank "
                                                               "lines.")));
    // What fills %1 is a translated fragment itself, so it has to read on from "the serial ports
    // that".
    const QCommandLineOption listPorts(
        QStringLiteral("list-ports"),
        said(QT_TRANSLATE_NOOP("Cli", "List the serial ports that %1, one a line, fields "
                                      "separated by tabs: the port's device (what dev= takes), "
                                      "description, manufacturer, serial number, USB vendor id and "
                                      "product id in hex; \"-\" where unknown. Without ports, says "
                                      "so on standard error and exits with 0."))
            .arg(said(consoleHelp().portsFrom)));
    // The .arg() binds before the +, so it fills %1 in the first part only, and the text that
    // withPanel() adds is never searched for placeholders.
    const QCommandLineOption record(
        QStringLiteral("record"),
        said(QT_TRANSLATE_NOOP("Cli", "Append one line per exchange to <file> (JSON Lines, %1): "))
                .arg(QLatin1String(RecordFile::newFileNote())) +
            withPanel(QT_TRANSLATE_NOOP("Cli",
                                        "the time, the device, the key, the request, each "
                                        "piece of the reply with its time, the outcome and the "
                                        "verdict. tarn57k-sim --replay plays it back"),
                      QT_TRANSLATE_NOOP("Cli", ". Also in the panel.")),
        QStringLiteral("file"));
    // The parser lists options in the order they are added. Splitting them over two calls puts
    // whatever addTrace() adds between --all and --list-ports.
    commandLine.parser().addOptions({connection, interactive, plain, colour, html, hex, all});
    commandLine.addTrace(
        withPanel(QT_TRANSLATE_NOOP("Cli", "Trace every exchange on standard error: what is "
                                           "opened, the request, each chunk of the reply with its "
                                           "time, and the verdict"),
                  QT_TRANSLATE_NOOP("Cli", ". With the panel, standard error must go elsewhere "
                                           "(2>trace.log).")));
    commandLine.parser().addOptions({listPorts, record});
    // This only supplies text for the help and its usage line; the parser does not check the keys
    // against it.
    commandLine.parser().addPositionalArgument(
        QStringLiteral("keys"), said(QT_TRANSLATE_NOOP("Cli", "dw, up, ud, <, > or <>")),
        said(QT_TRANSLATE_NOOP("Cli", "[key...]")));
    // Matched to ToolOptions by position. The entries all have the same type, so swapping two
    // would still compile and make one option answer for another.
    return {connection, interactive, plain, colour, html, hex, all, listPorts, record};
}

// What --help says of the panel and the exit codes where the system has the panel, and without it
// where it has not (consoleHelp() says which, and what ends the tool from outside).
QString toolHelp()
{
    // Asked once, so that each choice below rests on the same answer.
    const ConsoleHelp system = consoleHelp();
    QString help = said(QT_TRANSLATE_NOOP("Cli", "Presses the device's keys in order, one exchange "
                                                 "per key, and prints the last screen.\n"));
    if (system.terminalPanel)
        help += said(QT_TRANSLATE_NOOP("Cli", "Without keys, when standard input and output are "
                                              "both terminals, it opens\nthe front panel in the "
                                              "terminal instead.\n"));
    help += said(QT_TRANSLATE_NOOP("Cli", "Keys: %1.\n\n")).arg(keyNamesHelp());
    // The description of -c refers to the keys "as listed above", so this text has to be printed
    // ahead of the option list.
    help += said(QT_TRANSLATE_NOOP("Cli", "The connection string (-c): items key=value separated "
                                          "by ';'. The keys, with\nwhat a string that leaves one "
                                          "out gets:\n")) +
            ConnectionSettings::keysHelp(2, 79) + QLatin1Char('\n');
    if (system.terminalPanel)
        help += panelKeysHelp();
    // From here the codes are joined in rising order: 0 and 2, then 3 to 5, 6 only with the panel,
    // then 7, and last the system's text on signals.
    help += said(system.terminalPanel ? exitCodeHelp : exitCodeHelpWithoutPanel);
    help += said(failureExitCodeHelp);
    if (system.terminalPanel)
        help += said(terminalExitCodeHelp);
    return help + said(system.terminalPanel ? recordExitCodeHelp : recordExitCodeHelpWithoutPanel) +
           said(system.signalExitCodes);
}

// One line a port: where it is, description, manufacturer, serial number, vendor and product
// id, separated by tabs; "-" for what the system does not know.
int listPorts()
{
    const QList<PortInfo> ports = serialPorts();
    if (ports.isEmpty()) {
        // Not a failure: a machine without serial ports is common.
        return fail(Ok, said(QT_TRANSLATE_NOOP("Cli", "no serial ports found")));
    }
    // A tab or line break inside a description would add a column or a row to the table, so each
    // becomes a space: "USB<tab>Serial" prints as "USB Serial". The text is taken by value, so the
    // port's own string stays as it was.
    const auto field = [](QString text) {
        text.replace(QLatin1Char('\t'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text.isEmpty() ? QStringLiteral("-") : text;
    };
    // The flag decides, not the value, so a reported id of 0 prints as 0000 and not as "-". Ids
    // are padded to four hex digits: 1027 prints as 0403.
    const auto id = [](bool has, quint16 value) {
        return has ? QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')) : QStringLiteral("-");
    };
    for (const PortInfo &port : ports) {
        // The order is the one that the description of --list-ports promises. Scripts pick fields
        // by position, so it must not change, and an unknown field keeps its place as "-".
        const QStringList fields{field(port.location),
                                 field(port.description),
                                 field(port.manufacturer),
                                 field(port.serialNumber),
                                 id(port.hasVendor, port.vendor),
                                 id(port.hasProduct, port.product)};
        print(fields.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    }
    return Ok;
}
