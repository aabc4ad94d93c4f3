#include "hostport.h"
#include "recordreader.h"
#include "signalpipe.h"
#include "simdevice.h"
#include "simreplay.h"
#include "simserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

constexpr int DefaultAddress = 127;
const char *const DefaultListen = "127.0.0.1:10001";

// Tests and scripts read standard output line by line while the simulator runs.
void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void complain(const QString &text)
{
    std::fputs(qPrintable(QStringLiteral("tarn57k-sim: ") + text + QLatin1Char('\n')), stderr);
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
        bool ok = false;
        const QString text = mParser.value(name);
        const int n = text.toInt(&ok);
        if (!ok || n < min || n > max) {
            complain(QStringLiteral("--%1 wants a number from %2 to %3, not \"%4\"")
                         .arg(name)
                         .arg(min)
                         .arg(max)
                         .arg(text));
            return false;
        }
        *value = n;
        return true;
    }

    // False after complaining if more than one of names is set.
    bool oneOf(const QStringList &names)
    {
        QStringList set;
        for (const QString &name : names) {
            if (mParser.isSet(name))
                set << QStringLiteral("--") + name;
        }
        if (set.size() <= 1)
            return true;
        complain(set.join(QStringLiteral(" and ")) + QStringLiteral(" cannot be combined"));
        return false;
    }

private:
    QCommandLineParser &mParser;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarn57k-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARN57K_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulates the device that the Tarn57K panel operates: a menu that the keys \"<\", \">\" "
        "and \"<>\" move through, with live values, served over TCP or a pseudo-terminal.\n"
        "Once ready it prints one line with 'connect with \"<connection string>\"'; then one "
        "line \"request <bytes in hex>\" for every key request it answers and one line "
        "\"ignored <bytes in hex> (<reason>)\" for every one it does not: another address, "
        "another function code, an unknown key code or a bad CRC.\n"
        "Fault options apply to every reply.\n"
        "With --replay it answers from a record that tarn57k-cli or tarn57k-web wrote with "
        "--record: each key request, whatever its address, gets the next recorded reply to that "
        "key, in the pieces and with the pauses recorded; a recorded silence stays silent and a "
        "reply that the device cut off ends with the connection closed. Lines that cannot be "
        "read and exchanges that never reached the device are skipped, each with a line "
        "\"warning: line <n>: ...\"; a key whose recorded replies are used up gets no answer "
        "and a line \"replay: no recorded reply left ...\"."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QList<QCommandLineOption> options = {
        {QStringLiteral("listen"),
         QStringLiteral("Listen for TCP connections on <host:port>; an IPv6 address goes in "
                        "brackets, [::1]:10001. Port 0 picks a free port. Default: %1.")
             .arg(QLatin1String(DefaultListen)),
         QStringLiteral("host:port")},
        {QStringLiteral("pty"),
         QStringLiteral("Be a serial device instead: create a pseudo-terminal and print the name "
                        "of its serial side.")},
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
         QStringLiteral("Send only the first <n> bytes of a reply, then close the connection "
                        "(on a pseudo-terminal: stop sending)."),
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

    if (!parser.parse(app.arguments())) {
        complain(parser.errorText() + QStringLiteral(" (see --help)"));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        complain(QStringLiteral("unexpected argument \"%1\" (see --help)")
                     .arg(parser.positionalArguments().constFirst()));
        return 2;
    }

    const int Large = 1 << 24;
    Options check(parser);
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
        !check.number(QStringLiteral("spaces"), 0, Large, &faults.spaces) ||
        !check.oneOf({QStringLiteral("listen"), QStringLiteral("pty")}) ||
        !check.oneOf({QStringLiteral("chunk"), QStringLiteral("trickle")}) ||
        !check.oneOf({QStringLiteral("oversize"), QStringLiteral("codes"), QStringLiteral("spaces"),
                      QStringLiteral("reply-hex")}) ||
        !check.oneOf({QStringLiteral("reply-hex"), QStringLiteral("bad-crc")}))
        return 2;
    if (parser.isSet(QStringLiteral("chunk-pause")) && !parser.isSet(QStringLiteral("chunk"))) {
        complain(QStringLiteral("--chunk-pause needs --chunk"));
        return 2;
    }
    if (trickle >= 0) {
        faults.chunk = 1;
        faults.chunkPauseMs = trickle;
    }
    if (parser.isSet(QStringLiteral("reply-hex"))) {
        const QString text = parser.value(QStringLiteral("reply-hex"));
        static const QRegularExpression hexBytes(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
        if (!hexBytes.match(text).hasMatch()) {
            complain(QStringLiteral("--reply-hex wants pairs of hex digits, not \"%1\"").arg(text));
            return 2;
        }
        faults.hasFixedReply = true;
        faults.fixedReply = QByteArray::fromHex(text.toLatin1());
    }

    const bool replaying = parser.isSet(QStringLiteral("replay"));
    if (parser.isSet(QStringLiteral("device")) && !replaying) {
        complain(QStringLiteral("--device needs --replay"));
        return 2;
    }
    for (const char *fault : {"silent", "bad-crc", "delay", "chunk", "trickle", "cut", "oversize",
                              "codes", "spaces", "reply-hex"}) {
        if (replaying && parser.isSet(QLatin1String(fault))) {
            complain(QStringLiteral("--replay plays the faults that were recorded; it does not "
                                    "take --%1")
                         .arg(QLatin1String(fault)));
            return 2;
        }
    }
    RecordReader record;
    std::unique_ptr<SimReplay> replay;
    QStringList warnings;
    if (replaying) {
        QString error;
        if (!record.readFile(parser.value(QStringLiteral("replay")), &error)) {
            complain(error);
            return 2;
        }
        warnings = record.warnings();
        const QStringList names = record.deviceNames();
        QString name = parser.value(QStringLiteral("device"));
        // One device per simulator: the replies of two devices mixed would be neither's.
        if (name.isEmpty() && names.size() > 1) {
            complain(QStringLiteral("the record holds %1 devices; choose one with --device: %2")
                         .arg(names.size())
                         .arg(QLatin1Char('"') + names.join(QLatin1String("\", \"")) +
                              QLatin1Char('"')));
            return 2;
        }
        if (!name.isEmpty() && !names.contains(name)) {
            complain(QStringLiteral("the record holds no device \"%1\"%2")
                         .arg(name, names.isEmpty()
                                        ? QString()
                                        : QStringLiteral(", only \"%1\"")
                                              .arg(names.join(QLatin1String("\", \"")))));
            return 2;
        }
        replay = std::make_unique<SimReplay>(record, name, &warnings);
        // In the record's order, whichever step found the fault.
        const auto lineNumber = [](const QString &warning) {
            return warning.section(QLatin1Char(' '), 1, 1).chopped(1).toInt();
        };
        std::stable_sort(warnings.begin(), warnings.end(), [&](const QString &a, const QString &b) {
            return lineNumber(a) < lineNumber(b);
        });
    }

    const QString listen = parser.isSet(QStringLiteral("listen"))
                               ? parser.value(QStringLiteral("listen"))
                               : QString::fromLatin1(DefaultListen);
    // "127.0.0.1:10001", "[::1]:10001" or "localhost:10001"; port 0 takes a free one.
    const HostPort where = HostPort::parse(listen, HostPort::Port::ZeroAllowed);
    const QHostAddress host = where.listenAddress();
    if (!parser.isSet(QStringLiteral("pty")) && (!where.isValid() || host.isNull())) {
        complain(QStringLiteral("--listen wants an address:port, [ipv6]:port or localhost:port, "
                                "not \"%1\" (%2)")
                     .arg(listen, where.isValid() ? QStringLiteral("a name other than localhost")
                                                  : where.errorString()));
        return 2;
    }
    const quint16 port = where.port();

    SignalPipe stopSignals;
    QString signalError;
    if (!stopSignals.watch({SIGINT, SIGTERM}, &signalError)) {
        complain(signalError);
        return 1;
    }
    QObject::connect(&stopSignals, &SignalPipe::caught, &QCoreApplication::quit);

    SimDevice device(address, faults);
    QObject::connect(&device, &SimDevice::message, &say);
    if (replay)
        device.setReplay(replay.get());
    SimServer server(&device);
    const bool up =
        parser.isSet(QStringLiteral("pty")) ? server.openPty() : server.listen(host, port);
    if (!up) {
        complain(server.errorString());
        return 1;
    }
    say(QStringLiteral("tarn57k-sim: %1, connect with \"%2\"")
            .arg(server.description(), server.connectionString()));
    // After the ready line, which scripts wait for before they read on.
    for (const QString &warning : qAsConst(warnings))
        say(QStringLiteral("warning: ") + warning);
    if (replay)
        say(QStringLiteral("replay: %1 recorded exchanges from %2")
                .arg(replay->size())
                .arg(parser.value(QStringLiteral("replay"))));
    return app.exec();
}
