#include "commandline.h"
#include "hostport.h"
#include "recordreader.h"
#include "simdevice.h"
#include "simplatform.h"
#include "simreplay.h"
#include "simserver.h"
#include "wholenumber.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace {

// Exit codes, listed in --help.
enum ExitCode {
    Ok = 0,
    CannotServe = 1,
    Usage = 2,
};

// Exit codes, with how it is stopped on this system.
QString exitCodeHelp()
{
    return QStringLiteral(
               "Exit codes:\n"
               "    0  stopped by %1; after --help or --version\n"
               "    1  it could not %2\n"
               "    2  bad options, fault options that contradict each other, or a\n"
               "       --replay file that cannot be read, holds no exchange that can\n"
               "       be replayed, or holds several devices and no --device picks one\n")
        .arg(QLatin1String(simPlatformHelp().stoppedBy),
             QLatin1String(simPlatformHelp().cannotServe));
}

// The options that make the device misbehave; --replay takes none of them.
const char *const faultOptions[] = {"silent",      "bad-crc", "delay",    "chunk",
                                    "chunk-pause", "trickle", "cut",      "oversize",
                                    "codes",       "spaces",  "reply-hex"};

// Options that contradict each other: option with any of others is refused, and why.
struct Contradiction
{
    const char *option;
    QStringList others;
    const char *why;
};
const Contradiction contradictions[] = {
    {"pty", {"listen"}, "a pseudo-terminal has no address to listen on"},
    {"silent",
     {"bad-crc", "delay", "chunk", "chunk-pause", "trickle", "cut", "oversize", "codes", "spaces",
      "reply-hex"},
     "a silent device sends no reply for them to shape"},
    {"trickle", {"chunk", "chunk-pause"}, "--trickle sends pieces of one byte at its own pace"},
    {"reply-hex", {"bad-crc", "oversize", "codes", "spaces"}, "--reply-hex is sent as it is"},
    {"oversize", {"codes", "spaces"}, "each makes the whole reply"},
    {"codes", {"spaces"}, "each makes the whole body of the reply"},
};

constexpr int DefaultAddress = 127;
const char *const DefaultListen = "127.0.0.1:10001";

// Tests and scripts read standard output line by line while the simulator runs.
void say(const QString &line)
{
    print(line + QLatin1Char('\n'));
}

// "1 line", "2 lines".
QString count(int n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

class Options
{
public:
    explicit Options(QCommandLineParser &parser) : mParser(parser) {}

    // The option's value as a number from min to max; false after complaining if it is not.
    bool number(const QString &name, int min, int max, int *value)
    {
        if (!mParser.isSet(name))
            return true;
        const QString text = mParser.value(name);
        int n = 0;
        if (!wholeNumberIn(text, min, max, &n)) {
            fail(Usage, QStringLiteral("--%1 wants a number from %2 to %3, not \"%4\"")
                            .arg(name)
                            .arg(min)
                            .arg(max)
                            .arg(text));
            return false;
        }
        *value = n;
        return true;
    }

    // False after complaining about the first two options given that contradict each other.
    bool consistent()
    {
        for (const Contradiction &c : contradictions) {
            if (!mParser.isSet(QLatin1String(c.option)))
                continue;
            for (const QString &other : c.others) {
                if (mParser.isSet(other)) {
                    fail(Usage, QStringLiteral("--%1 and --%2 cannot be combined: %3")
                                    .arg(QLatin1String(c.option), other, QLatin1String(c.why)));
                    return false;
                }
            }
        }
        return true;
    }

private:
    QCommandLineParser &mParser;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    CommandLine commandLine(
        QStringLiteral("tarn57k-sim"),
        QStringLiteral(
            "Simulates the device that the Tarn57K panel operates: a menu that the keys \"<\", "
            "\">\" and \"<>\" move through, with live values, served over ") +
            QLatin1String(simPlatformHelp().servedOver) +
            QStringLiteral(
                ".\n"
                "Once ready it prints one line with 'connect with \"<connection string>\"'; then "
                "one "
                "line \"request <bytes in hex>\" for every key request it answers and one line "
                "\"ignored <bytes in hex> (<reason>)\" for every one it does not: another address, "
                "another function code, an unknown key code or a bad CRC.\n"
                "Fault options apply to every reply; those that contradict each other are "
                "refused.\n"
                "With --replay it answers from a record that tarn57k-cli or tarn57k-web wrote with "
                "--record: each key request, whatever its address, gets the next recorded reply to "
                "that key, in the pieces and with the pauses recorded; a recorded silence stays "
                "silent and a reply that the device cut off ends with the connection closed. Lines "
                "that cannot be read and exchanges that never reached the device are skipped, each "
                "with a line \"warning: line <n>: ...\"; a key whose recorded replies are used up "
                "gets no answer and a line \"replay: no recorded reply left ...\". A record with "
                "no exchange to replay is refused.\n\n") +
            exitCodeHelp());
    QCommandLineParser &parser = commandLine.parser();
    const QList<QCommandLineOption> options = {
        {QStringLiteral("listen"),
         QStringLiteral("Listen for TCP connections on <host:port>; an IPv6 address goes in "
                        "brackets, [::1]:10001. Port 0 picks a free port. Default: %1.")
             .arg(QLatin1String(DefaultListen)),
         QStringLiteral("host:port")},
        {QStringLiteral("pty"), QLatin1String(simPlatformHelp().pty)},
        {QStringLiteral("address"),
         QStringLiteral("The device address, 0 to 255. Default: %1.").arg(DefaultAddress),
         QStringLiteral("n")},
        {QStringLiteral("silent"), QStringLiteral("Log requests but never answer.")},
        {QStringLiteral("bad-crc"), QStringLiteral("Corrupt the CRC of every reply.")},
        {QStringLiteral("delay"), QStringLiteral("Wait <ms> milliseconds before answering."),
         QStringLiteral("ms")},
        {QStringLiteral("chunk"),
         QStringLiteral("Send replies in pieces of <n> bytes (see --chunk-pause)."),
         QStringLiteral("n")},
        {QStringLiteral("chunk-pause"),
         QStringLiteral("Pause <ms> milliseconds between the pieces of --chunk. Default: 0."),
         QStringLiteral("ms")},
        {QStringLiteral("trickle"),
         QStringLiteral("Send replies byte by byte, <ms> milliseconds apart."),
         QStringLiteral("ms")},
        {QStringLiteral("cut"),
         QStringLiteral("Send only the first <n> bytes of a reply, then close the connection") +
             QLatin1String(simPlatformHelp().cutOnSerial) + QLatin1Char('.'),
         QStringLiteral("n")},
        {QStringLiteral("oversize"),
         QStringLiteral("Answer with replies of exactly <n> bytes, at least 5: the screen "
                        "repeated, with a valid CRC. The tool takes at most 16383."),
         QStringLiteral("n")},
        {QStringLiteral("codes"),
         QStringLiteral("Answer with a body of <n> attribute codes cycling 1 to 5; 16378 fill "
                        "the largest reply the tool takes."),
         QStringLiteral("n")},
        {QStringLiteral("spaces"), QStringLiteral("Answer with a body of <n> spaces."),
         QStringLiteral("n")},
        {QStringLiteral("reply-hex"),
         QStringLiteral("Answer every request with exactly these bytes, written in hex "
                        "(\"6162634957\"); no CRC is added."),
         QStringLiteral("hex")},
        {QStringLiteral("replay"),
         QStringLiteral("Answer from the record in <file> (see above) instead of the menu."),
         QStringLiteral("file")},
        {QStringLiteral("device"),
         QStringLiteral("With --replay: play the device of this name in the record. A record of "
                        "several devices needs it."),
         QStringLiteral("name")},
    };
    parser.addOptions(options);
    commandLine.addTrace(QStringLiteral(
        "Trace the line on standard error: connections, the bytes received, each piece of a "
        "reply sent with its time from the request, and hang-ups."));
    if (const auto done = commandLine.parse(Usage))
        return *done;

    const int Large = 1 << 24;
    Options check(parser);
    if (!check.consistent())
        return Usage;
    const bool pty = parser.isSet(QStringLiteral("pty"));
    QString noPty;
    if (pty && !pseudoTerminals(&noPty))
        return fail(Usage, noPty);
    int address = DefaultAddress;
    SimFaults faults;
    int trickle = -1;
    faults.silent = parser.isSet(QStringLiteral("silent"));
    faults.badCrc = parser.isSet(QStringLiteral("bad-crc"));
    if (!check.number(QStringLiteral("address"), 0, 255, &address) ||
        !check.number(QStringLiteral("delay"), 0, 600000, &faults.delayMs) ||
        !check.number(QStringLiteral("chunk"), 1, Large, &faults.chunk) ||
        !check.number(QStringLiteral("chunk-pause"), 0, 600000, &faults.chunkPauseMs) ||
        !check.number(QStringLiteral("trickle"), 0, 600000, &trickle) ||
        !check.number(QStringLiteral("cut"), 0, Large, &faults.cut) ||
        !check.number(QStringLiteral("oversize"), 5, Large, &faults.oversize) ||
        !check.number(QStringLiteral("codes"), 0, Large, &faults.codes) ||
        !check.number(QStringLiteral("spaces"), 0, Large, &faults.spaces))
        return Usage;
    if (parser.isSet(QStringLiteral("chunk-pause")) && !parser.isSet(QStringLiteral("chunk")))
        return fail(Usage, QStringLiteral("--chunk-pause needs --chunk"));
    if (trickle >= 0) {
        faults.chunk = 1;
        faults.chunkPauseMs = trickle;
    }
    if (parser.isSet(QStringLiteral("reply-hex"))) {
        const QString text = parser.value(QStringLiteral("reply-hex"));
        // At least one byte: an empty reply is --silent's to ask for.
        static const QRegularExpression hexBytes(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
        if (!hexBytes.match(text).hasMatch())
            return fail(
                Usage,
                QStringLiteral("--reply-hex wants pairs of hex digits, not \"%1\"").arg(text));
        faults.hasFixedReply = true;
        faults.fixedReply = QByteArray::fromHex(text.toLatin1());
    }

    const bool replaying = parser.isSet(QStringLiteral("replay"));
    if (parser.isSet(QStringLiteral("device")) && !replaying)
        return fail(Usage, QStringLiteral("--device needs --replay"));
    for (const char *fault : faultOptions) {
        if (replaying && parser.isSet(QLatin1String(fault)))
            return fail(Usage,
                        QStringLiteral("--replay plays the faults that were recorded; it does not "
                                       "take --%1")
                            .arg(QLatin1String(fault)));
    }
    RecordReader record;
    std::unique_ptr<SimReplay> replay;
    QStringList warnings;
    if (replaying) {
        QString error;
        if (!record.readFile(parser.value(QStringLiteral("replay")), &error))
            return fail(Usage, error);
        warnings = record.warnings();
        const QStringList names = record.deviceNames();
        QString name = parser.value(QStringLiteral("device"));
        // One device per simulator: the replies of two devices mixed would be neither's.
        if (name.isEmpty() && names.size() > 1)
            return fail(Usage,
                        QStringLiteral("the record holds %1 devices; choose one with --device: %2")
                            .arg(names.size())
                            .arg(QLatin1Char('"') + names.join(QLatin1String("\", \"")) +
                                 QLatin1Char('"')));
        if (!name.isEmpty() && !names.contains(name))
            return fail(Usage, QStringLiteral("the record holds no device \"%1\"%2")
                                   .arg(name, names.isEmpty()
                                                  ? QString()
                                                  : QStringLiteral(", only \"%1\"")
                                                        .arg(names.join(QLatin1String("\", \"")))));
        replay = std::make_unique<SimReplay>(record, name, &warnings);
        // In the record's order, whichever step found the fault.
        const auto lineNumber = [](const QString &warning) {
            return warning.section(QLatin1Char(' '), 1, 1).chopped(1).toInt();
        };
        std::stable_sort(warnings.begin(), warnings.end(), [&](const QString &a, const QString &b) {
            return lineNumber(a) < lineNumber(b);
        });
        // Refused before listening: a device that never answers would only look like a silent
        // one.
        if (replay->size() == 0)
            return fail(Usage, QStringLiteral("%1 holds no exchange that can be replayed%2")
                                   .arg(parser.value(QStringLiteral("replay")),
                                        warnings.isEmpty()
                                            ? QString()
                                            : QStringLiteral(" (%1 skipped; %2)")
                                                  .arg(count(warnings.size(), "line", "lines"),
                                                       warnings.constFirst())));
    }

    const QString listen = parser.isSet(QStringLiteral("listen"))
                               ? parser.value(QStringLiteral("listen"))
                               : QString::fromLatin1(DefaultListen);
    // "127.0.0.1:10001", "[::1]:10001" or "localhost:10001"; port 0 takes a free one.
    const HostPort where = HostPort::parse(listen, HostPort::Port::ZeroAllowed);
    const QHostAddress host = where.listenAddress();
    if (!pty && (!where.isValid() || host.isNull()))
        return fail(Usage,
                    QStringLiteral("--listen wants an address:port, [ipv6]:port or localhost:port, "
                                   "not \"%1\" (%2)")
                        .arg(listen, where.isValid() ? QStringLiteral("a name other than localhost")
                                                     : where.errorString()));
    const quint16 port = where.port();

    QString signalError;
    if (!quitWhenAskedToStop(&app, &signalError))
        return fail(CannotServe, signalError);

    SimDevice device(address, faults);
    QObject::connect(&device, &SimDevice::message, &say);
    if (replay)
        device.setReplay(replay.get());
    SimServer server(&device);
    const bool up = pty ? server.openPty() : server.listen(host, port);
    if (!up)
        return fail(CannotServe, server.errorString());
    say(QStringLiteral("tarn57k-sim: %1, connect with \"%2\"")
            .arg(server.description(), server.connectionString()));
    // After the ready line, which scripts wait for before they read on.
    for (const QString &warning : qAsConst(warnings))
        say(QStringLiteral("warning: ") + warning);
    if (replay)
        say(QStringLiteral("replay: %1 from %2")
                .arg(count(replay->size(), "recorded exchange", "recorded exchanges"),
                     parser.value(QStringLiteral("replay"))));
    return app.exec();
}
