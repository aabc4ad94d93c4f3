#include "toolhelp.h"

#include "commandline.h"
#include "console.h"
#include "keyframe.h"
#include "terminalbindings.h"

namespace {

const char *const panelHelp =
    "The front panel (--interactive) shows the connection string on top, the device's\n"
    "screen in its colours in a frame, a status line (ready; busy, with the seconds\n"
    "counting; how the last exchange ended) and a line of key help. Its keys:\n";
const char *const panelNotes =
    "One exchange runs at a time: a key pressed while the device is awaited is\n"
    "dropped. Colours are 24-bit when COLORTERM is truecolor or 24bit and a\n"
    "direct-colour terminfo entry exists (TERM itself, or its \"-direct\" variant such\n"
    "as xterm-direct from ncurses-term), otherwise the nearest of the terminal's\n"
    "palette; none with --plain or when NO_COLOR is set. Printed screens follow\n"
    "COLORTERM too: 24-bit, or the nearest of the 256-colour palette.\n\n";

// The panel's keys come from its own table, as its help box and key line do; the words wrap at
// the width of the text around them.
QString panelKeysHelp()
{
    QString help = QLatin1String(panelHelp);
    for (const QString &line : terminalKeyHelp(QStringLiteral(" or "), 2, 76))
        help += QStringLiteral("  ") + line + QLatin1Char('\n');
    return help + QLatin1String(panelNotes);
}

// The exit codes; the panel's parts of 0, 2 and 7 where the system has the panel.
const char *const exitCodeHelp =
    "Exit codes:\n"
    "    0  every key got a screen; the panel was quit with q or Esc\n"
    "    2  bad options, keys or connection string (an unknown item, an\n"
    "       item without \"=\", an empty dev, a port, baud, adr, gap or\n"
    "       timeout that cannot be right); --interactive without a\n"
    "       terminal\n";
const char *const exitCodeHelpWithoutPanel =
    "Exit codes:\n"
    "    0  every key got a screen\n"
    "    2  bad options, keys or connection string (an unknown item, an\n"
    "       item without \"=\", an empty dev, a port, baud, adr, gap or\n"
    "       timeout that cannot be right); --interactive, as the panel\n"
    "       is not on this system\n";
const char *const failureExitCodeHelp =
    "    3  no reply: nothing within the time-out, or the device closed\n"
    "       the connection before its first byte\n"
    "    4  a damaged reply: its CRC check fails, also when the device\n"
    "       broke off in the middle of it\n"
    "    5  the device could not be reached: the serial port did not\n"
    "       open or refused a setting, the host was not found, the\n"
    "       connection was refused or failed\n";
const char *const terminalExitCodeHelp =
    "    6  the panel cannot use the terminal: no terminfo entry for\n"
    "       TERM, or one that cannot move the cursor (TERM=dumb; give\n"
    "       keys to print screens instead)\n";
const char *const recordExitCodeHelp =
    "    7  the --record file cannot be opened, or a line could not be\n"
    "       written to it after an exchange that got a screen (after one\n"
    "       that failed, its own code); the panel says so at once and\n"
    "       ends with 7 when quit with q or Esc\n";
const char *const recordExitCodeHelpWithoutPanel =
    "    7  the --record file cannot be opened, or a line could not be\n"
    "       written to it after an exchange that got a screen (after one\n"
    "       that failed, its own code)\n";

} // namespace

// What --help says of the panel and the exit codes where the system has the panel, and without it
// where it has not (consoleHelp() says which, and what ends the tool from outside).
QString toolHelp()
{
    const ConsoleHelp system = consoleHelp();
    QString help = QStringLiteral("Presses the device's keys in order, one exchange per key, and "
                                  "prints the last screen.\n");
    if (system.terminalPanel)
        help += QStringLiteral("Without keys, when standard input and output are both terminals, "
                               "it opens\nthe front panel in the terminal instead.\n");
    help += QStringLiteral("Keys: ") + keyNamesHelp() + QStringLiteral(".\n\n");
    if (system.terminalPanel)
        help += panelKeysHelp();
    help += QLatin1String(system.terminalPanel ? exitCodeHelp : exitCodeHelpWithoutPanel);
    help += QLatin1String(failureExitCodeHelp);
    if (system.terminalPanel)
        help += QLatin1String(terminalExitCodeHelp);
    return help +
           QLatin1String(system.terminalPanel ? recordExitCodeHelp
                                              : recordExitCodeHelpWithoutPanel) +
           QLatin1String(system.signalExitCodes);
}

// One line a port: where it is, description, manufacturer, serial number, vendor and product
// id, separated by tabs; "-" for what the system does not know.
int listPorts()
{
    const QList<PortInfo> ports = serialPorts();
    if (ports.isEmpty()) {
        // Not a failure: a machine without serial ports is common.
        return fail(Ok, QStringLiteral("no serial ports found"));
    }
    const auto field = [](QString text) {
        text.replace(QLatin1Char('\t'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text.isEmpty() ? QStringLiteral("-") : text;
    };
    const auto id = [](bool has, quint16 value) {
        return has ? QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')) : QStringLiteral("-");
    };
    for (const PortInfo &port : ports) {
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
