/*
 * Defines the web server's command line and turns what was typed into settings the server can
 * start with. addTo() registers the options, read() checks them without opening the token, TLS or
 * record files, and load() then works on those files. Both stop at the first problem and give it
 * as a Refusal with an exit code and a message. load() goes back to the parser that read() was
 * given, so that parser has to outlive the WebOptions, and load() is meant for options that read()
 * did not refuse.
 */
#include "weboptions.h"

#include "accesstokens.h"
#include "devicehub.h"
#include "listenoption.h"
#include "recordfile.h"
#include "recordoption.h"
#include "recordwriter.h"
#include "requestrules.h"
#include "tlsfiles.h"
#include "wholenumber.h"

#include "language.h"

namespace {

// Both the parser's default value and the address named in the help text, so the two cannot drift
// apart. It is a loopback address: without --listen the server is reached from this machine only.
constexpr const char *DefaultListen = "127.0.0.1:8057";
// Not exempt from the open-file check at the end of read(): under a low limit the server is
// refused even when --max-viewers was not given.
constexpr int DefaultMaxViewers = 64;
constexpr int MostViewers = 1000;

// Only marked for translation here; help() translates it when it is asked for. The numbers have to
// stay in step with the codes that read() and load() put into their refusals.
const char *const exitCodeHelp =
    QT_TRANSLATE_NOOP("WebOptions", "Exit codes:\n"
                                    "    0  stopped by SIGTERM, SIGINT or SIGHUP; links printed\n"
                                    "    2  bad options or connection strings\n"
                                    "    3  the token file is refused, missing (--print-links) or "
                                    "cannot be made; the tokens cannot be made (no random bytes)\n"
                                    "    4  cannot listen, or the TLS certificate or key is not "
                                    "usable\n"
                                    "    5  the --record file cannot be opened\n");

// --help's words in the language of the program's user.
QString said(const char *source)
{
    // The context has to be the one given to QT_TRANSLATE_NOOP, or the lookup finds no
    // translation. Places such as %1 are filled in the result, after the lookup: a source text
    // already filled would no longer match its entry.
    return Language::user().translate("WebOptions", source);
}

} // namespace

// Joins two translated texts around the list of connection keys, which comes from
// ConnectionSettings itself and so is not repeated in the text here.
QString WebOptions::help()
{
    return said(QT_TRANSLATE_NOOP(
               "WebOptions",
               "Serves the devices' screens and keys to browsers: one page per server, every\n"
               "viewer sees the same screen, one exchange at a time on each line. It prints an\n"
               "operator link (may press keys) and a view-only link, each with a secret token;\n"
               "with --token-file it prints none, and --print-links prints them.\n\n"
               "The connection string (-c): items key=value separated by ';'. The keys, with\n"
               "what a string that leaves one out gets:\n")) +
           ConnectionSettings::keysHelp(2, 79) + QLatin1Char('\n') + said(exitCodeHelp);
}

// The option objects end with this call; read() and load() find the options again by name. A name
// changed here has to be changed there too, as QCommandLineParser answers an unknown name with a
// warning and an empty value at run time, not with a compile error.
void WebOptions::addTo(CommandLine &commandLine)
{
    // With a default value set, parser.value() gives it when the option is absent, so read() needs
    // no case of its own for a missing --listen. --max-viewers works the same way.
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        said(
            QT_TRANSLATE_NOOP("WebOptions",
                              "The address and port to serve on; port 0 takes a free one, an IPv6 "
                              "address goes in brackets. Default: %1. Beyond loopback without TLS, "
                              "tokens and screens cross the network in the clear."))
            .arg(QLatin1String(DefaultListen)),
        QStringLiteral("address:port"), QLatin1String(DefaultListen));
    const QCommandLineOption allowHost(
        QStringLiteral("allow-host"),
        said(QT_TRANSLATE_NOOP(
            "WebOptions", "A name that browsers reach the server by; repeatable. The first names "
                          "the printed links, else the --listen address.")),
        QStringLiteral("name"));
    const QCommandLineOption publicUrl(
        QStringLiteral("public-url"),
        said(QT_TRANSLATE_NOOP(
            "WebOptions",
            "The address users reach this server by through a reverse proxy, such as "
            "https://panel.example/boiler/ (absolute, http or https, its path ending "
            "in /, no query or fragment): the links are made under it, and its origin "
            "and host are accepted as the server's own, so that the proxy passes Host "
            "and Origin through unchanged.")),
        QStringLiteral("url"));
    const QCommandLineOption tokenFile(
        QStringLiteral("token-file"),
        said(QT_TRANSLATE_NOOP(
            "WebOptions", "Keep the links' tokens in this file, made with mode 0600 when missing, "
                          "so that the links outlive a restart; no links are printed, only the "
                          "command that prints them.")),
        QStringLiteral("file"));
    // Has no value name, which makes it a switch: the parser takes no argument for it, and read()
    // asks only whether it is set.
    const QCommandLineOption printLinks(
        QStringLiteral("print-links"),
        said(QT_TRANSLATE_NOOP(
            "WebOptions", "Print the links of --token-file for the given --listen, --allow-host "
                          "and --public-url, and exit.")));
    const QCommandLineOption operatorName(
        QStringLiteral("operator"),
        said(QT_TRANSLATE_NOOP("WebOptions",
                               "One operator link per name, so that the record tells people apart; "
                               "repeatable.")),
        QStringLiteral("name"));
    const QCommandLineOption maxViewers(
        QStringLiteral("max-viewers"),
        said(QT_TRANSLATE_NOOP("WebOptions", "Pages open at once, 1 to %1. Default: %2."))
            .arg(MostViewers)
            .arg(DefaultMaxViewers),
        QStringLiteral("n"), QString::number(DefaultMaxViewers));
    const QCommandLineOption tlsCert(
        QStringLiteral("tls-cert"),
        said(QT_TRANSLATE_NOOP("WebOptions", "Serve HTTPS with this certificate (PEM), "
                                             "TLS 1.2 and 1.3 only.")),
        QStringLiteral("file"));
    const QCommandLineOption tlsKey(
        QStringLiteral("tls-key"),
        said(QT_TRANSLATE_NOOP("WebOptions", "The private key of --tls-cert (PEM).")),
        QStringLiteral("file"));
    const QCommandLineOption trustedProxy(
        QStringLiteral("trusted-proxy"),
        said(QT_TRANSLATE_NOOP(
            "WebOptions", "A reverse proxy's address whose X-Forwarded-For names the client in the "
                          "record; repeatable.")),
        QStringLiteral("address"));
    const QCommandLineOption recordOption(
        QStringLiteral("record"),
        said(QT_TRANSLATE_NOOP(
                 "WebOptions",
                 "Append one line per exchange to <file> (JSON Lines, %1), as tarn57k-cli "
                 "--record does; tarn57k-sim --replay plays it back."))
            .arg(QLatin1String(RecordFile::newFileNote())),
        QStringLiteral("file"));
    // The parser's help lists options in the order they were added, so --record, added on its own
    // below, comes after these ten.
    commandLine.parser().addOptions({listen, allowHost, publicUrl, tokenFile, printLinks,
                                     operatorName, maxViewers, tlsCert, tlsKey, trustedProxy});
    commandLine.addTrace(said(QT_TRANSLATE_NOOP(
        "WebOptions", "Trace every exchange on standard error, as tarn57k-cli --trace does.")));
    commandLine.parser().addOption(recordOption);
}

// Checks go from single options to those that depend on several, and the first failure returns. A
// refused result still carries whatever had been stored by then, so the refusal has to be looked
// at before the other fields are used.
WebOptions WebOptions::read(const QCommandLineParser &parser, const QCommandLineOption &connection)
{
    WebOptions options;
    options.mParser = &parser;
    // Records the refusal in options and returns a copy of it, so that a check can end read() with
    // a single return statement.
    const auto refuse = [&options](const Phrase &message) {
        options.mRefusal = Refusal{Usage, message.english(), message};
        return options;
    };
    // What another module said, as it said it.
    const auto refuseAs = [&refuse](const QString &message) {
        return refuse(Phrase::verbatim(message));
    };
    // For an option given more than once, value() gives the last one and values() gives all in the
    // order typed. So a second --listen replaces the first, while each --allow-host adds a name.
    const auto value = [&parser](const char *name) { return parser.value(QLatin1String(name)); };
    const auto values = [&parser](const char *name) { return parser.values(QLatin1String(name)); };
    const auto isSet = [&parser](const char *name) { return parser.isSet(QLatin1String(name)); };
    WebServer::Options &server = options.server;

    const ListenOption listen =
        ListenOption::read(value("listen"), ListenOption::ScopeIds::Refused);
    if (!listen.isValid())
        return refuse(listen.errorWords);
    server.address = listen.address;
    server.port = listen.port;
    // The fixed range only; whether the machine's limit on open files allows that many is checked
    // at the end, and only for a run that serves.
    if (!wholeNumberIn(value("max-viewers"), 1, MostViewers, &server.maxViewers))
        return refuse(
            Phrase("WebOptions",
                   QT_TRANSLATE_NOOP("WebOptions",
                                     "--max-viewers takes a whole number from 1 to %1, not "
                                     "\"%2\""))
                .arg(MostViewers)
                .arg(value("max-viewers")));
    options.allowHosts = values("allow-host");
    // A colon or slash means a port or a URL was typed instead of a bare name:
    // "panel.example:8057" is refused, "panel.example" is taken.
    for (const QString &name : qAsConst(options.allowHosts)) {
        // No host name holds '%', and the links are written with it as a place to fill.
        if (name.isEmpty() || name.contains(QLatin1Char(':')) || name.contains(QLatin1Char('/')) ||
            name.contains(QLatin1Char('%')))
            return refuse(Phrase("WebOptions",
                                 QT_TRANSLATE_NOOP("WebOptions",
                                                   "--allow-host takes a host name, not \"%1\""))
                              .arg(name));
    }
    // Needs the listening address and the checked names, so it comes after both. An empty result
    // is not refused yet, because --public-url, read next, can make up for it.
    server.allowedHosts =
        RequestRules::allowedHosts(server.address.toString().toLatin1(), options.allowHosts);
    if (isSet("public-url")) {
        options.publicUrl = value("public-url");
        QString error;
        server.publicUrl = RequestRules::parsePublicUrl(options.publicUrl, &error);
        if (server.publicUrl.isNull())
            return refuseAs(error);
    }
    if (server.allowedHosts.isEmpty() && server.publicUrl.isNull())
        return refuse(Phrase("WebOptions",
                             QT_TRANSLATE_NOOP("WebOptions",
                                               "listening on %1 needs --allow-host with the name "
                                               "browsers reach this machine by, or --public-url"))
                          .arg(server.address.toString()));
    for (const QString &text : values("trusted-proxy")) {
        // QHostAddress reads numeric addresses and looks up no names, so a host name, like an
        // empty text, gives a null address and is refused.
        const QHostAddress proxy(text);
        if (proxy.isNull())
            return refuse(Phrase("WebOptions",
                                 QT_TRANSLATE_NOOP("WebOptions",
                                                   "--trusted-proxy takes an address, not \"%1\""))
                              .arg(text));
        server.trustedProxies << proxy;
    }
    options.operators = values("operator");
    for (const QString &name : qAsConst(options.operators)) {
        // Counting in the whole list refuses a repeated name at its first occurrence: for a, b, a
        // the loop already stops at the first a.
        if (!AccessTokens::isGoodName(name) || options.operators.count(name) > 1)
            return refuse(
                Phrase("WebOptions",
                       QT_TRANSLATE_NOOP("WebOptions",
                                         "--operator takes distinct printable names of up to "
                                         "64 characters, not \"%1\""))
                    .arg(name));
    }
    // True when exactly one of the two is given. What the files hold is left to load().
    if (isSet("tls-cert") != isSet("tls-key"))
        return refuse(Phrase(
            "WebOptions", QT_TRANSLATE_NOOP("WebOptions", "--tls-cert and --tls-key go together")));
    options.printLinks = isSet("print-links");
    // Stays unset without the option, which is how load() tells tokens kept in a file from tokens
    // made for this run alone.
    if (isSet("token-file"))
        options.tokenFile = value("token-file");
    if (options.printLinks && !options.tokenFile)
        return refuse(Phrase(
            "WebOptions",
            QT_TRANSLATE_NOOP("WebOptions", "--print-links prints the links of --token-file")));

    // Without a connection option the server still gets one device, from the default string, and
    // that string passes through the same strict parsing as a typed one.
    QStringList texts = parser.values(connection);
    if (texts.isEmpty())
        texts << QLatin1String(ConnectionSettings::DefaultConnection);
    for (const QString &text : qAsConst(texts)) {
        options.connections << ConnectionSettings::parse(text, ConnectionSettings::Reading::Strict);
        if (!options.connections.constLast().isValid())
            return refuse(options.connections.constLast().errorPhrase());
    }
    // Compares the parsed settings, so it has to wait until every connection string has been read
    // and found valid.
    const QString repeatedName = DeviceHub::repeatedName(options.connections);
    if (!repeatedName.isEmpty())
        return refuse(
            Phrase("WebOptions",
                   QT_TRANSLATE_NOOP("WebOptions",
                                     "two devices are named \"%1\": give each its own name="))
                .arg(repeatedName));
    // An option built from the name alone stands in for the one registered in addTo(), which is
    // not kept.
    const Phrase noRecordFile =
        emptyFileNamePhrase(parser, QCommandLineOption(QStringLiteral("record")));
    if (!noRecordFile.isEmpty())
        return refuse(noRecordFile);

    if (options.printLinks) {
        // The links name the port of --listen (unless they name --public-url): nothing listens
        // then.
        if (server.port == 0 && server.publicUrl.isNull())
            return refuse(Phrase(
                "WebOptions",
                QT_TRANSLATE_NOOP("WebOptions", "--print-links needs the --listen port the server "
                                                "uses, not 0, or --public-url")));
        // Leaves before the open-file check, which matters only to a server that will hold
        // viewers' connections.
        return options;
    }
    int limit = 0;
    // Gives the number of viewers that fit and writes the open-file limit to limit; both go into
    // the message. If 40 fit, the default of 64 is refused and 40 is accepted.
    const int fit = WebServer::viewersThatFit(&limit);
    if (server.maxViewers > fit)
        return refuse(
            Phrase("WebOptions",
                   QT_TRANSLATE_NOOP("WebOptions",
                                     "--max-viewers %1 does not fit under the limit of %2 "
                                     "open files: at most %3 (or raise ulimit -n)"))
                .arg(server.maxViewers)
                .arg(limit)
                .arg(fit));
    return options;
}

// Fills tokens first, then the server's certificate and key, and opens the record last, so that a
// refusal on the way leaves the record file unopened.
std::optional<Refusal> WebOptions::load(AccessTokens *tokens, RecordWriter *record)
{
    QString error;
    // Printing links only reads an existing token file: none is created, and neither the TLS files
    // nor the record are touched. Dereferencing tokenFile relies on read() having refused
    // --print-links without --token-file.
    if (printLinks) {
        if (!AccessTokens::load(*tokenFile, operators, tokens, &error))
            return Refusal{TokenFile, error, Phrase::verbatim(error)};
        return std::nullopt;
    }
    if (tokenFile) {
        if (!AccessTokens::loadOrCreate(*tokenFile, operators, tokens, &error))
            return Refusal{TokenFile, error, Phrase::verbatim(error)};
    } else {
        *tokens = AccessTokens::generate(operators, &error);
        // generate() returns the tokens themselves, so failure shows as an empty set, with the
        // reason in error.
        if (tokens->entries().isEmpty())
            return Refusal{TokenFile, error, Phrase::verbatim(error)};
    }
    const QCommandLineParser &parser = *mParser;
    // Testing one option is enough, since read() refused either without the other. A failed load
    // may already have put file contents into server.tlsCert or server.tlsKey, so only the refusal
    // tells whether they can be used.
    if (parser.isSet(QStringLiteral("tls-cert")) &&
        !TlsFiles::load(parser.value(QStringLiteral("tls-cert")),
                        parser.value(QStringLiteral("tls-key")), &server.tlsCert, &server.tlsKey,
                        &error))
        return Refusal{CannotServe, error, Phrase::verbatim(error)};
    return openRecordOption(parser, QCommandLineOption(QStringLiteral("record")),
                            {Usage, RecordFailed}, record);
}
