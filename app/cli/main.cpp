// tarn57k-cli: the device's keys from a shell. One exchange per key, in order, over the same
// link code, key request and screen rendering as the window; the last screen is printed.
#include "devicelink.h"
#include "keyexchange.h"
#include "keyframe.h"
#include "screenrenderer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTextCodec>

#include <cstdio>
#include <unistd.h>

namespace {

// Exit codes, listed in --help.
enum ExitCode {
    Ok = 0,
    Usage = 2,
    NoReply = 3,
    BadCrc = 4,
    Unreachable = 5,
};

enum class Output { Text, Html, Hex };

const char *const exitCodeHelp = "Exit codes:\n"
                                 "  0  every key got a screen\n"
                                 "  2  bad options or keys\n"
                                 "  3  no reply from the device within the time-out\n"
                                 "  4  a reply that failed its CRC check\n"
                                 "  5  the device could not be reached: the serial port did not\n"
                                 "     open, the host was not found, the connection was refused\n";

// Upper and lower case are alike: "DW", "dw" and "<" all give Dw. On an unknown word the result is
// false and command keeps the value it had.
bool parseKey(const QString &word, int &command)
{
    const QString key = word.toLower();
    if (key == QLatin1String("dw") || key == QLatin1String("<"))
        command = Dw;
    else if (key == QLatin1String("up") || key == QLatin1String(">"))
        command = Up;
    else if (key == QLatin1String("ud") || key == QLatin1String("<>"))
        command = UD;
    else
        return false;
    return true;
}

void print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// colours matters to Text alone. Html and Hex get a newline added here, while the result of
// screenToText() is passed on as it is. In Hex the bytes 0x0A 0xFF come out as "0A FF".
QString screenAs(Output output, bool colours, const char *reply, int length)
{
    switch (output) {
    case Output::Html:
        return screenToHtml(reply, length) + QLatin1Char('\n');
    case Output::Hex:
        return QString::fromLatin1(QByteArray(reply, length).toHex(' ').toUpper()) +
               QLatin1Char('\n');
    case Output::Text:
        break;
    }
    return screenToText(reply, length, colours);
}

// Flushing stdout first keeps screens already printed by --all ahead of the message when both
// streams end up in the same place. The code is handed back so that main() can report and return
// in one statement.
int fail(int code, const QString &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "tarn57k-cli: %s\n", message.toUtf8().constData());
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    // Arguments are read as UTF-8 whatever the locale, and handed to the link as UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarn57k-cli"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Presses the device's keys in order, one exchange per key, and prints the "
                       "last screen.\nKeys: dw or \"<\", up or \">\", ud or \"<>\".\n\n") +
        QLatin1String(exitCodeHelp));
    parser.addHelpOption();
    const QCommandLineOption connection(
        {QStringLiteral("c"), QStringLiteral("connection")},
        QStringLiteral("Where the device is, as in the window: items key=value separated by ';', "
                       "keys dev, baud and adr."),
        QStringLiteral("string"), QStringLiteral("dev=127.0.0.1:10001;adr=127"));
    const QCommandLineOption plain(QStringLiteral("plain"),
                                   QStringLiteral("Text without colours (the default when the "
                                                  "output is not a terminal)."));
    const QCommandLineOption colour(QStringLiteral("colour"),
                                    QStringLiteral("Text with ANSI colours even when the output "
                                                   "is not a terminal."));
    const QCommandLineOption html(QStringLiteral("html"),
                                  QStringLiteral("The page exactly as the window shows it."));
    const QCommandLineOption hex(QStringLiteral("hex"),
                                 QStringLiteral("The raw reply, bytes in hex."));
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("Print the screen of every key, not only the "
                                                "last, separated by blank lines."));
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral("Trace every exchange on standard error: what is opened, the request, each "
                       "chunk of the reply with its time, and the verdict."));
    parser.addOptions({connection, plain, colour, html, hex, all, trace});
    parser.addPositionalArgument(QStringLiteral("keys"), QStringLiteral("dw, up, ud, <, > or <>"),
                                 QStringLiteral("key..."));
    // parse() leaves errors and --help to the code below; process() would end the program itself,
    // with exit code 1 for a bad option instead of Usage. Help is answered before the keys are
    // checked, so it works without one.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(Usage, parser.errorText() + QStringLiteral(" (see --help)"));
    if (parser.isSet(QStringLiteral("help"))) {
        print(parser.helpText());
        return Ok;
    }

    // An option counts once however often it is repeated: "--html --hex" makes 2 and is refused,
    // "--hex --hex" makes 1.
    const int outputs = int(parser.isSet(plain)) + int(parser.isSet(colour)) +
                        int(parser.isSet(html)) + int(parser.isSet(hex));
    if (outputs > 1)
        return fail(Usage, QStringLiteral("choose one of --plain, --colour, --html and --hex"));
    const Output output = parser.isSet(html)  ? Output::Html
                          : parser.isSet(hex) ? Output::Hex
                                              : Output::Text;
    // --colour decides alone, even into a pipe or with NO_COLOR set. Without it, colours need
    // three things: no --plain, a terminal on stdout, and NO_COLOR unset or empty.
    const bool colours = parser.isSet(colour) || (!parser.isSet(plain) && ::isatty(STDOUT_FILENO) &&
                                                  qEnvironmentVariableIsEmpty("NO_COLOR"));

    // The words are all checked before the first link is opened, so "dw up xx" presses nothing
    // rather than two keys before the error.
    QVector<int> commands;
    for (const QString &word : parser.positionalArguments()) {
        int command = 0;
        if (!parseKey(word, command))
            return fail(Usage,
                        QStringLiteral("unknown key \"%1\": use dw, up, ud, <, > or <>").arg(word));
        commands << command;
    }
    if (commands.isEmpty())
        return fail(Usage, QStringLiteral("no key given (see --help)"));

    if (parser.isSet(trace))
        QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.*.debug=true"));

    const QByteArray connectionString = parser.value(connection).toUtf8();
    for (int i = 0; i < commands.size(); ++i) {
        // A fresh link for every key, as the window does.
        DeviceLink link;
        link.parseConnection(connectionString.constData());
        link.open();
        quint16 crc = 0;
        const KeyReply reply = pressKey(link, commands.at(i), crc);
        // The first key that fails ends the run, and the keys after it are not pressed. Bytes that
        // came but were not accepted give BadCrc; with a length of 0 the link's outcome picks the
        // code.
        if (!reply.accepted) {
            if (reply.length > 0)
                return fail(
                    BadCrc,
                    QStringLiteral("reply of %1 bytes failed its CRC check").arg(reply.length));
            // Closed and Interrupted share exit code 3 with NoReply. Outcomes not named here end
            // as Unreachable, so a new one with another meaning needs its own case.
            switch (link.mOutcome) {
            case DeviceLink::Outcome::NoReply:
            case DeviceLink::Outcome::Closed:
            case DeviceLink::Outcome::Interrupted:
                return fail(NoReply, link.outcomeText());
            default:
                return fail(Unreachable, link.outcomeText());
            }
        }
        // Without --all the earlier keys are still pressed, but their screens are dropped. With
        // it, three keys print three screens and two separators, none after the last.
        const bool last = i == commands.size() - 1;
        if (last || parser.isSet(all)) {
            // reply gives the length while the bytes stay in link.mRxBuf, so the screen has to be
            // rendered before link is destroyed at the end of this pass.
            print(screenAs(output, colours, link.mRxBuf, reply.length));
            if (!last)
                print(QStringLiteral("\n"));
            // Into a pipe stdout is buffered in blocks; without the flush a screen could sit there
            // while the next exchange runs.
            std::fflush(stdout);
        }
    }
    return Ok;
}
