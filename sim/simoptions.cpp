/*
 * Declares the simulator's command line, writes its help and turns the parsed options into a
 * checked SimOptions. addTo registers the options before parsing; read then goes through them with
 * a Reading, which keeps the first refusal and makes later number checks give up. Options are
 * known by their names as strings, so addTo, the two tables of faults and contradictions and the
 * reading code have to agree on the spelling. The record of a replay is opened in a separate step,
 * readReplay, which relies on the file and device names that read has stored.
 */
#include "simoptions.h"

#include "listenoption.h"
#include "phrase.h"
#include "simplatform.h"
#include "simreplay.h"
#include "wholenumber.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The options that make the device misbehave; --replay takes none of them.
const char *const faultOptions[] = {"silent",      "bad-crc", "delay",     "chunk",
                                    "chunk-pause", "trickle", "cut",       "oversize",
                                    "codes",       "spaces",  "reply-hex", "valid-prefix"};

// Options that contradict each other: option with any of others is refused, and why.
struct Contradiction
{
    // The three are kept as plain text because the table is built before a language is chosen; why
    // is translated when the refusal is made.
    const char *option;
    QStringList others;
    const char *why;
};
// A pair is listed once, under either of its options, since both are looked up by isSet. The order
// of the entries decides which pair is named: --oversize with --codes and --spaces is refused for
// oversize and codes, as that entry comes before the one for codes. A new fault option needs its
// conflicts here and its name in faultOptions, or --replay will accept it.
const Contradiction contradictions[] = {
    {"pty",
     {"listen"},
     QT_TRANSLATE_NOOP("SimOptions", "a pseudo-terminal has no address to listen on")},
    {"silent",
     {"bad-crc", "delay", "chunk", "chunk-pause", "trickle", "cut", "oversize", "codes", "spaces",
      "reply-hex", "valid-prefix"},
     QT_TRANSLATE_NOOP("SimOptions", "a silent device sends no reply for them to shape")},
    {"trickle",
     {"chunk", "chunk-pause"},
     QT_TRANSLATE_NOOP("SimOptions", "--trickle sends pieces of one byte at its own pace")},
    {"reply-hex",
     {"bad-crc", "oversize", "codes", "spaces"},
     QT_TRANSLATE_NOOP("SimOptions", "--reply-hex is sent as it is")},
    {"oversize",
     {"codes", "spaces"},
     QT_TRANSLATE_NOOP("SimOptions", "each makes the whole reply")},
    {"codes",
     {"spaces"},
     QT_TRANSLATE_NOOP("SimOptions", "each makes the whole body of the reply")},
    {"valid-prefix",
     {"chunk", "chunk-pause", "trickle", "reply-hex", "oversize"},
     QT_TRANSLATE_NOOP("SimOptions",
                       "--valid-prefix makes the reply's frames and sends them in two pieces")},
};

// Shown in the help text; the value in force without --address is the initializer of
// SimOptions::address, so the two have to change together.
constexpr int DefaultAddress = 127;
// Serves both the help text and read(), where it is parsed like a value given by the user.
const char *const DefaultListen = "127.0.0.1:10001";

// The simulator's words for people; the source is marked with QT_TRANSLATE_NOOP where it is
// written, so that lupdate finds it. A refusal keeps its English beside them.
Phrase words(const char *source, int n = -1)
{
    // An n of -1 means that the text has no count; the texts with %n pass theirs, so that the
    // translation can pick its plural form.
    return Phrase("SimOptions", source, n);
}

// --help's words, in the language that main chose for its user.
QString said(const char *source)
{
    // Translates at once, so the translator has to be installed before help() or addTo() is
    // called.
    return words(source).shown();
}

// Makes every refusal of this class one with exit code 2, carrying the English text next to the
// translatable phrase.
Refusal usage(const Phrase &message)
{
    return Refusal{SimOptions::Usage, message.english(), message};
}

// Reads the options of a parsed command line in turn; the first refusal stops the reading.
class Reading
{
public:
    // The parser is held by reference: it must outlive the Reading and must have parsed its
    // arguments already.
    explicit Reading(const QCommandLineParser &parser) : mParser(parser) {}

    // The name must be one that addTo registered; Qt prints a warning and answers false for an
    // option it does not know.
    bool isSet(const char *name) const { return mParser.isSet(QLatin1String(name)); }
    // Empty when the option was not given, as addTo sets no default values; isSet tells that apart
    // from an empty value.
    QString value(const char *name) const { return mParser.value(QLatin1String(name)); }

    // Refuses with message unless the reading was refused already; false either way.
    bool refuse(const Phrase &message)
    {
        // Later refusals are dropped, so the user hears about the first problem met. The false
        // lets a caller refuse and return in one statement.
        if (!refusal)
            refusal = usage(message);
        return false;
    }

    // The option's value as a number from min to max, when given.
    bool number(const char *name, int min, int max, int *number)
    {
        // An earlier refusal makes this fail without looking at the option, and *number is left as
        // it was.
        if (refusal)
            return false;
        // A missing option counts as success and leaves *number alone, so the caller's initial
        // value is the default: 0 for a delay, -1 for a fault that is off.
        if (!isSet(name))
            return true;
        const QString text = value(name);
        if (!wholeNumberIn(text, min, max, number))
            return refuse(words(QT_TRANSLATE_NOOP("SimOptions",
                                                  "--%1 wants a number from %2 to %3, not \"%4\""))
                              .arg(QLatin1String(name))
                              .arg(min)
                              .arg(max)
                              .arg(text));
        return true;
    }

    // The first two options given that contradict each other are refused.
    bool consistent()
    {
        // Looks at which options are present and not at their values, so it can run before any
        // number has been read.
        for (const Contradiction &c : contradictions) {
            if (!isSet(c.option))
                continue;
            for (const QString &other : c.others) {
                // The reason is a phrase put into another phrase, so that the sentence and its
                // reason are both translated.
                if (mParser.isSet(other))
                    return refuse(words(QT_TRANSLATE_NOOP("SimOptions",
                                                          "--%1 and --%2 cannot be combined: %3"))
                                      .arg(QLatin1String(c.option))
                                      .arg(other)
                                      .arg(words(c.why)));
            }
        }
        return true;
    }

    // Empty as long as nothing was refused; SimOptions::read copies it into the result.
    std::optional<Refusal> refusal;

private:
    const QCommandLineParser &mParser;
};

// What the device does wrong on purpose, from the fault options.
bool readFaults(Reading &reading, SimFaults *faults)
{
    // 16777216, the upper bound for the byte counts. It leaves ample room in an int for the
    // header, the CRC and a repeated screen that are added to them.
    const int Large = 1 << 24;
    // Starts at -1 because 0 is a valid pause: --trickle 0 still sends single bytes.
    int trickle = -1;
    faults->silent = reading.isSet("silent");
    faults->badCrc = reading.isSet("bad-crc");
    // The chain stops at the first bad number, so its order is the order in which errors are
    // reported. The lower bounds follow the meaning of the fields: a chunk of 0 would mean one
    // single write, and a reply with header and CRC cannot be shorter than 5 bytes, whereas a cut
    // after 0 bytes or an empty body is allowed.
    if (!reading.number("delay", 0, 600000, &faults->delayMs) ||
        !reading.number("chunk", 1, Large, &faults->chunk) ||
        !reading.number("chunk-pause", 0, 600000, &faults->chunkPauseMs) ||
        !reading.number("trickle", 0, 600000, &trickle) ||
        !reading.number("cut", 0, Large, &faults->cut) ||
        !reading.number("oversize", 5, Large, &faults->oversize) ||
        !reading.number("codes", 0, Large, &faults->codes) ||
        !reading.number("spaces", 0, Large, &faults->spaces) ||
        !reading.number("valid-prefix", 0, 600000, &faults->validPrefixMs))
        return false;
    // Without --chunk the reply goes out in one write, and there would be no gap for the pause to
    // fill.
    if (reading.isSet("chunk-pause") && !reading.isSet("chunk"))
        return reading.refuse(
            words(QT_TRANSLATE_NOOP("SimOptions", "--chunk-pause needs --chunk")));
    // Trickling is expressed as chunks: --trickle 20 becomes a chunk of 1 and a pause of 20 ms.
    // Nothing given by the user is overwritten, because consistent() has already refused --trickle
    // together with --chunk or --chunk-pause; it has to run before this function.
    if (trickle >= 0) {
        faults->chunk = 1;
        faults->chunkPauseMs = trickle;
    }
    if (reading.isSet("reply-hex")) {
        const QString text = reading.value("reply-hex");
        // At least one byte: an empty reply is --silent's to ask for.
        static const QRegularExpression hexBytes(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
        // Checked before the conversion because QByteArray::fromHex skips characters that are not
        // hex digits without reporting them. \"6162\" gives two bytes, while \"616\" and an empty
        // value are refused.
        if (!hexBytes.match(text).hasMatch())
            return reading.refuse(
                words(QT_TRANSLATE_NOOP("SimOptions",
                                        "--reply-hex wants pairs of hex digits, not \"%1\""))
                    .arg(text));
        // SimDevice goes by this flag and not by the bytes, and it then ignores the faults that
        // shape a body.
        faults->hasFixedReply = true;
        faults->fixedReply = QByteArray::fromHex(text.toLatin1());
    }
    return true;
}

} // namespace

// The text is put together anew at each call, so it comes in the language set at that moment. What
// differs between systems arrives in English from simPlatformHelp and has to pass through said()
// before it fills a placeholder.
QString SimOptions::help()
{
    const SimPlatformHelp platform = simPlatformHelp();
    // Paragraphs, each translated whole; the lines it prints name what scripts read, in English.
    const QString paragraphs[] = {
        said(QT_TRANSLATE_NOOP("SimOptions",
                               "Simulates the device that the Tarn57K panel operates: a menu that "
                               "the keys \"<\", \">\" and \"<>\" move through, with live values, "
                               "served over %1."))
            .arg(said(platform.servedOver)),
        said(QT_TRANSLATE_NOOP(
            "SimOptions",
            "Once ready it prints one line with 'connect with \"<connection string>\"'; then one "
            "line \"request <bytes in hex>\" for every key request it answers and one line "
            "\"ignored <bytes in hex> (<reason>)\" for every one it does not: another address, "
            "another function code, an unknown key code or a bad CRC.")),
        said(QT_TRANSLATE_NOOP("SimOptions", "Fault options apply to every reply; those that "
                                             "contradict each other are refused.")),
        said(QT_TRANSLATE_NOOP(
            "SimOptions",
            "With --replay it answers from a record that tarn57k-cli or tarn57k-web wrote with "
            "--record: each key request, whatever its address, gets the next recorded reply to "
            "that key, in the pieces and with the pauses recorded; a recorded silence stays "
            "silent and a reply that the device cut off ends with the connection closed. Lines "
            "that cannot be read and exchanges that never reached the device are skipped, each "
            "with a line \"warning: line <n>: ...\"; a key whose recorded replies are used up "
            "gets no answer and a line \"replay: no recorded reply left ...\". A record with no "
            "exchange to replay is refused.")),
    };
    QString help;
    // Each paragraph ends its own line; the further newline added below leaves an empty line
    // before the exit codes.
    for (const QString &paragraph : paragraphs)
        help += paragraph + QLatin1Char('\n');
    // Lined up by hand, as the options are by the parser: a translation keeps the columns.
    return help + QLatin1Char('\n') +
           said(QT_TRANSLATE_NOOP(
                    "SimOptions",
                    "Exit codes:\n"
                    "    0  stopped by %1; after --help or --version\n"
                    "    1  it could not %2\n"
                    "    2  bad options, fault options that contradict each other, or a\n"
                    "       --replay file that cannot be read, holds no exchange that can\n"
                    "       be replayed, or holds several devices and no --device picks one\n"))
               .arg(said(platform.stoppedBy), said(platform.cannotServe));
}

// Has to run before the command line is parsed. The names given here are the ones that read() asks
// for.
void SimOptions::addTo(CommandLine &commandLine)
{
    const SimPlatformHelp platform = simPlatformHelp();
    // An entry is the name, the help text and the name of the value. One without a value name is a
    // plain switch: pty, silent and bad-crc. Defaults appear in the text alone and are not handed
    // to the parser, so read() supplies them. The sizes quoted in the texts belong together: 16378
    // codes with 3 header bytes and 2 CRC bytes make 16383.
    const QList<QCommandLineOption> options = {
        {QStringLiteral("listen"),
         said(QT_TRANSLATE_NOOP("SimOptions",
                                "Listen for TCP connections on <host:port>; an IPv6 address goes "
                                "in brackets, [::1]:10001. Port 0 picks a free port. Default: %1."))
             .arg(QLatin1String(DefaultListen)),
         QStringLiteral("host:port")},
        {QStringLiteral("pty"), said(platform.pty)},
        {QStringLiteral("address"),
         said(QT_TRANSLATE_NOOP("SimOptions", "The device address, 0 to 255. Default: %1."))
             .arg(DefaultAddress),
         QStringLiteral("n")},
        {QStringLiteral("silent"),
         said(QT_TRANSLATE_NOOP("SimOptions", "Log requests but never answer."))},
        {QStringLiteral("bad-crc"),
         said(QT_TRANSLATE_NOOP("SimOptions", "Corrupt the CRC of every reply."))},
        {QStringLiteral("delay"),
         said(QT_TRANSLATE_NOOP("SimOptions", "Wait <ms> milliseconds before answering.")),
         QStringLiteral("ms")},
        {QStringLiteral("chunk"),
         said(QT_TRANSLATE_NOOP("SimOptions",
                                "Send replies in pieces of <n> bytes (see --chunk-pause).")),
         QStringLiteral("n")},
        {QStringLiteral("chunk-pause"),
         said(QT_TRANSLATE_NOOP(
             "SimOptions", "Pause <ms> milliseconds between the pieces of --chunk. Default: 0.")),
         QStringLiteral("ms")},
        {QStringLiteral("trickle"),
         said(QT_TRANSLATE_NOOP("SimOptions",
                                "Send replies byte by byte, <ms> milliseconds apart.")),
         QStringLiteral("ms")},
        {QStringLiteral("cut"), said(platform.cut), QStringLiteral("n")},
        {QStringLiteral("oversize"),
         said(QT_TRANSLATE_NOOP("SimOptions",
                                "Answer with replies of exactly <n> bytes, at least 5: the screen "
                                "repeated, with a valid CRC. The tool takes at most 16383.")),
         QStringLiteral("n")},
        {QStringLiteral("codes"),
         said(QT_TRANSLATE_NOOP("SimOptions",
                                "Answer with a body of <n> attribute codes cycling 1 to 5; 16378 "
                                "fill the largest reply the tool takes.")),
         QStringLiteral("n")},
        {QStringLiteral("spaces"),
         said(QT_TRANSLATE_NOOP("SimOptions", "Answer with a body of <n> spaces.")),
         QStringLiteral("n")},
        {QStringLiteral("reply-hex"),
         said(QT_TRANSLATE_NOOP("SimOptions",
                                "Answer every request with exactly these bytes, written in hex "
                                "(\"6162634957\"); no CRC is added.")),
         QStringLiteral("hex")},
        {QStringLiteral("valid-prefix"),
         said(QT_TRANSLATE_NOOP("SimOptions",
                                "Answer with a reply whose first part is a whole reply too: the "
                                "header, the first half of the screen and a valid CRC, then after "
                                "<ms> milliseconds the rest of the screen and a CRC over all of "
                                "it.")),
         QStringLiteral("ms")},
        {QStringLiteral("replay"),
         said(QT_TRANSLATE_NOOP(
             "SimOptions", "Answer from the record in <file> (see above) instead of the menu.")),
         QStringLiteral("file")},
        {QStringLiteral("device"),
         said(QT_TRANSLATE_NOOP("SimOptions",
                                "With --replay: play the device of this name in the record. A "
                                "record of several devices needs it.")),
         QStringLiteral("name")},
    };
    commandLine.parser().addOptions(options);
    commandLine.addTrace(said(QT_TRANSLATE_NOOP(
        "SimOptions", "Trace the line on standard error: connections, the bytes received, each "
                      "piece of a reply sent with its time from the request, and hang-ups.")));
}

// Returns early at the first problem, with the members read so far already filled in, so a caller
// must check isValid() before using any of them.
SimOptions SimOptions::read(const QCommandLineParser &parser)
{
    SimOptions options;
    Reading reading(parser);
    // The first refusal found is the one said, in this order.
    const auto refused = [&options, &reading] {
        // Expects that a refusal has been recorded; without one, the result would pass as valid.
        options.mRefusal = reading.refusal;
        return options;
    };
    // Goes through Reading::refuse, so a refusal found there earlier would still win.
    const auto refuse = [&reading, &refused](const Phrase &message) {
        reading.refuse(message);
        return refused();
    };
    // These are stored before any check, since an option's mere presence already matters to the
    // checks below.
    options.pty = reading.isSet("pty");
    options.replayFile = reading.value("replay");
    options.device = reading.value("device");
    const bool replaying = reading.isSet("replay");
    Phrase noPty;
    // Comes first because readFaults counts on conflicting options being gone.
    if (!reading.consistent())
        return refused();
    // The system is asked just when --pty is given; noPty is then the reason to show.
    if (options.pty && !pseudoTerminals(&noPty))
        return refuse(noPty);
    // Runs before the replay check below, so --replay with --chunk 0 is refused for the number and
    // not for the combination.
    if (!reading.number("address", 0, 255, &options.address) ||
        !readFaults(reading, &options.faults))
        return refused();
    if (reading.isSet("device") && !replaying)
        return refuse(words(QT_TRANSLATE_NOOP("SimOptions", "--device needs --replay")));
    // The order of faultOptions picks the option that is named: with both --cut and --delay given,
    // it is --delay. --address is not in that list and may stand next to --replay.
    for (const char *fault : faultOptions) {
        if (replaying && reading.isSet(fault))
            return refuse(
                words(QT_TRANSLATE_NOOP("SimOptions", "--replay plays the faults that were "
                                                      "recorded; it does not take --%1"))
                    .arg(QLatin1String(fault)));
    }
    // An empty replayFile stands for no replay, so an empty name given to --replay has to be
    // caught here or it would pass for a missing option.
    const Phrase noFile = emptyFileNamePhrase(parser, QCommandLineOption(QStringLiteral("replay")));
    if (!noFile.isEmpty())
        return refuse(noFile);
    // A pseudo-terminal needs no address, so host and port keep their initial values; --listen has
    // been refused by consistent().
    if (options.pty)
        return options;
    // The default takes the same path as a given address, which leaves one place that fills host
    // and port.
    const ListenOption listen = ListenOption::read(
        reading.isSet("listen") ? reading.value("listen") : QLatin1String(DefaultListen),
        ListenOption::ScopeIds::Taken);
    // Some errors come with translatable words and others as bare text; the bare text is shown as
    // it is.
    if (!listen.isValid())
        return refuse(listen.errorWords.isEmpty() ? Phrase::verbatim(listen.error)
                                                  : listen.errorWords);
    options.host = listen.address;
    options.port = listen.port;
    return options;
}

// To be called on valid options that name a replay file. A refusal here has exit code 2, like one
// from read(). *replay is untouched when the file or the device is refused, but it is already set
// when the record turns out to hold nothing to replay, so the caller has to go by the returned
// value and not by the pointer.
std::optional<Refusal> SimOptions::readReplay(std::unique_ptr<SimReplay> *replay,
                                              QVector<RecordWarning> *warnings) const
{
    RecordReader record;
    Phrase error;
    // Returns before *warnings is written, so the caller's list is unchanged when the file cannot
    // be read.
    if (!record.readFile(replayFile, &error))
        return usage(error);
    *warnings = record.warnings();
    // Names a and b are quoted as \"a\", \"b\". An empty list would come out as a lone pair of
    // quotes, which is why the message for an unknown device has a separate wording without names.
    const QStringList names = record.deviceNames();
    // One device per simulator: the replies of two devices mixed would be neither's.
    const QString quotedNames =
        QLatin1Char('"') + names.join(QLatin1String("\", \"")) + QLatin1Char('"');
    // With one name, or none, an empty device goes on: a single device needs no choice, and a
    // record without any is left to the size check further down.
    if (device.isEmpty() && names.size() > 1)
        return usage(words(QT_TRANSLATE_N_NOOP("SimOptions", "the record holds %n device(s); "
                                                             "choose one with --device: %1"),
                           names.size())
                         .arg(quotedNames));
    // Compared as written, so a name that differs in case is not found.
    if (!device.isEmpty() && !names.contains(device))
        return usage(
            names.isEmpty()
                ? words(QT_TRANSLATE_NOOP("SimOptions", "the record holds no device \"%1\""))
                      .arg(device)
                : words(
                      QT_TRANSLATE_NOOP("SimOptions", "the record holds no device \"%1\", only %2"))
                      .arg(device)
                      .arg(quotedNames));
    *replay = std::make_unique<SimReplay>(record, device, warnings);
    // In the record's order, whichever step found the fault.
    std::stable_sort(
        warnings->begin(), warnings->end(),
        [](const RecordWarning &a, const RecordWarning &b) { return a.line < b.line; });
    // Refused before listening: a device that never answers would only look like a silent one.
    if ((*replay)->size() == 0)
        return usage(warnings->isEmpty()
                         ? words(QT_TRANSLATE_NOOP("SimOptions",
                                                   "%1 holds no exchange that can be replayed"))
                               .arg(replayFile)
                         : words(QT_TRANSLATE_N_NOOP("SimOptions",
                                                     "%1 holds no exchange that can be replayed "
                                                     "(%n line(s) skipped; %2)"),
                                 warnings->size())
                               .arg(replayFile)
                               .arg(warnings->constFirst().toPhrase()));
    // On success *replay holds at least one exchange, and *warnings may still list lines that were
    // skipped, for the caller to report.
    return std::nullopt;
}
