// tarn57k-web: the devices' screens and keys in any browser. One server for one or more
// devices; every viewer sees the same screen, and one exchange at a time runs on each line.
#include "accesstokens.h"
#include "commandline.h"
#include "connectionsettings.h"
#include "devicehub.h"
#include "hostport.h"
#include "presslog.h"
#include "pressrecord.h"
#include "recordfile.h"
#include "recordwriter.h"
#include "requestrules.h"
#include "signalpipe.h"
#include "tlsfiles.h"
#include "webserver.h"
#include "wholenumber.h"

#include <QCoreApplication>
#include <QTextCodec>

#include <csignal>

namespace {

// Exit codes, listed in --help.
enum ExitCode {
    Ok = 0,
    Usage = 2,
    TokenFile = 3,
    CannotServe = 4,
    RecordFailed = 5,
};

constexpr const char *DefaultListen = "127.0.0.1:8057";
constexpr int DefaultMaxViewers = 64;
constexpr int MostViewers = 1000;

const char *const exitCodeHelp = "Exit codes:\n"
                                 "    0  stopped by SIGTERM, SIGINT or SIGHUP; links printed\n"
                                 "    2  bad options or connection strings\n"
                                 "    3  the token file is refused, missing (--print-links) or "
                                 "cannot be made; the tokens cannot be made (no random bytes)\n"
                                 "    4  cannot listen, or the TLS certificate or key is not "
                                 "usable\n"
                                 "    5  the --record file cannot be opened\n";

QString linkLine(const WebServer &server, const AccessTokens::Entry &entry)
{
    const bool operatorLink = entry.role == AccessTokens::Role::Operator;
    QString line = (operatorLink ? QStringLiteral("operator: ") : QStringLiteral("view-only: ")) +
                   server.link(entry);
    if (!entry.name.isEmpty())
        line += QStringLiteral(" (%1)").arg(entry.name);
    return line + QLatin1Char('\n');
}

// The operators' links first, then the view-only one.
void printLinkLines(const WebServer &server, const AccessTokens &tokens)
{
    for (const AccessTokens::Role role :
         {AccessTokens::Role::Operator, AccessTokens::Role::Viewer}) {
        for (const AccessTokens::Entry &entry : tokens.entries()) {
            if (entry.role == role)
                print(linkLine(server, entry));
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // A closed standard output (a pager quit, "| head") costs the record's lines, not the server.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    CommandLine commandLine(
        QStringLiteral("tarn57k-web"),
        QStringLiteral(
            "Serves the devices' screens and keys to browsers: one page per server, every\n"
            "viewer sees the same screen, one exchange at a time on each line. It prints an\n"
            "operator link (may press keys) and a view-only link, each with a secret token;\n"
            "with --token-file it prints none, and --print-links prints them.\n\n") +
            QLatin1String(exitCodeHelp));
    QCommandLineParser &parser = commandLine.parser();
    const QCommandLineOption connection(
        {QStringLiteral("c"), QStringLiteral("connection")},
        QStringLiteral(
            "One device, as in the window: items key=value separated by ';', keys "
            "dev, baud, adr, gap, timeout and name (its label). Repeat for more devices. "
            "Default: %1.")
            .arg(QLatin1String(ConnectionSettings::DefaultConnection)),
        QStringLiteral("string"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("The address and port to serve on; port 0 takes a free one, an IPv6 "
                       "address goes in brackets. Default: %1. Beyond loopback without TLS, "
                       "tokens and screens cross the network in the clear.")
            .arg(QLatin1String(DefaultListen)),
        QStringLiteral("address:port"), QLatin1String(DefaultListen));
    const QCommandLineOption allowHost(
        QStringLiteral("allow-host"),
        QStringLiteral("A name that browsers reach the server by; repeatable. The first names "
                       "the printed links, else the --listen address."),
        QStringLiteral("name"));
    const QCommandLineOption tokenFile(
        QStringLiteral("token-file"),
        QStringLiteral("Keep the links' tokens in this file, made with mode 0600 when missing, "
                       "so that the links outlive a restart; no links are printed, only the "
                       "command that prints them."),
        QStringLiteral("file"));
    const QCommandLineOption printLinks(
        QStringLiteral("print-links"),
        QStringLiteral("Print the links of --token-file for the given --listen and --allow-host, "
                       "and exit."));
    const QCommandLineOption operatorName(
        QStringLiteral("operator"),
        QStringLiteral("One operator link per name, so that the record tells people apart; "
                       "repeatable."),
        QStringLiteral("name"));
    const QCommandLineOption maxViewers(QStringLiteral("max-viewers"),
                                        QStringLiteral("Pages open at once, 1 to %1. Default: %2.")
                                            .arg(MostViewers)
                                            .arg(DefaultMaxViewers),
                                        QStringLiteral("n"), QString::number(DefaultMaxViewers));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"),
                                     QStringLiteral("Serve HTTPS with this certificate (PEM), "
                                                    "TLS 1.2 and 1.3 only."),
                                     QStringLiteral("file"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"),
                                    QStringLiteral("The private key of --tls-cert (PEM)."),
                                    QStringLiteral("file"));
    const QCommandLineOption trustedProxy(
        QStringLiteral("trusted-proxy"),
        QStringLiteral("A reverse proxy's address whose X-Forwarded-For names the client in the "
                       "record; repeatable."),
        QStringLiteral("address"));
    const QCommandLineOption recordOption(
        QStringLiteral("record"),
        QStringLiteral("Append one line per exchange to <file> (JSON Lines, %1), as tarn57k-cli "
                       "--record does; tarn57k-sim --replay plays it back.")
            .arg(QLatin1String(RecordFile::newFileNote())),
        QStringLiteral("file"));
    parser.addOptions({connection, listen, allowHost, tokenFile, printLinks, operatorName,
                       maxViewers, tlsCert, tlsKey, trustedProxy});
    commandLine.addTrace(
        QStringLiteral("Trace every exchange on standard error, as tarn57k-cli --trace does."));
    parser.addOption(recordOption);
    if (const auto done = commandLine.parse(Usage))
        return *done;

    WebServer::Options options;
    // An address, not a name, so that nothing is looked up: "127.0.0.1:8057", "[::1]:8057".
    const HostPort where = HostPort::parse(parser.value(listen), HostPort::Port::ZeroAllowed);
    options.address = where.listenAddress();
    options.port = where.port();
    if (!where.isValid() || options.address.isNull() || !options.address.scopeId().isEmpty())
        return fail(Usage,
                    QStringLiteral("--listen wants address:port or [ipv6]:port, not \"%1\"%2")
                        .arg(parser.value(listen),
                             where.isValid() ? QString()
                                             : QStringLiteral(" (%1)").arg(where.errorString())));
    if (!wholeNumberIn(parser.value(maxViewers), 1, MostViewers, &options.maxViewers))
        return fail(Usage, QStringLiteral("--max-viewers takes a whole number from 1 to %1, not "
                                          "\"%2\"")
                               .arg(MostViewers)
                               .arg(parser.value(maxViewers)));
    for (const QString &name : parser.values(allowHost)) {
        if (name.isEmpty() || name.contains(QLatin1Char(':')) || name.contains(QLatin1Char('/')))
            return fail(Usage,
                        QStringLiteral("--allow-host takes a host name, not \"%1\"").arg(name));
    }
    options.allowedHosts =
        RequestRules::allowedHosts(options.address.toString().toLatin1(), parser.values(allowHost));
    if (options.allowedHosts.isEmpty())
        return fail(Usage, QStringLiteral("listening on %1 needs --allow-host with the name "
                                          "browsers reach this machine by")
                               .arg(options.address.toString()));
    for (const QString &text : parser.values(trustedProxy)) {
        const QHostAddress proxy(text);
        if (proxy.isNull())
            return fail(Usage,
                        QStringLiteral("--trusted-proxy takes an address, not \"%1\"").arg(text));
        options.trustedProxies << proxy;
    }
    const QStringList operators = parser.values(operatorName);
    for (const QString &name : operators) {
        if (!AccessTokens::isGoodName(name) || operators.count(name) > 1)
            return fail(Usage, QStringLiteral("--operator takes distinct printable names of up to "
                                              "64 characters, not \"%1\"")
                                   .arg(name));
    }
    if (parser.isSet(tlsCert) != parser.isSet(tlsKey))
        return fail(Usage, QStringLiteral("--tls-cert and --tls-key go together"));
    if (parser.isSet(printLinks) && !parser.isSet(tokenFile))
        return fail(Usage, QStringLiteral("--print-links prints the links of --token-file"));

    QStringList texts = parser.values(connection);
    if (texts.isEmpty())
        texts << QLatin1String(ConnectionSettings::DefaultConnection);
    QVector<ConnectionSettings> connections;
    for (const QString &text : qAsConst(texts)) {
        connections << ConnectionSettings::parse(text, ConnectionSettings::Reading::Strict);
        if (!connections.constLast().isValid())
            return fail(Usage, connections.constLast().errorString());
    }
    const QString repeatedName = DeviceHub::repeatedName(connections);
    if (!repeatedName.isEmpty())
        return fail(Usage, QStringLiteral("two devices are named \"%1\": give each its own name=")
                               .arg(repeatedName));

    AccessTokens tokens;
    QString tokenError;
    if (parser.isSet(printLinks)) {
        if (!AccessTokens::load(parser.value(tokenFile), operators, &tokens, &tokenError))
            return fail(TokenFile, tokenError);
    } else if (parser.isSet(tokenFile)) {
        if (!AccessTokens::loadOrCreate(parser.value(tokenFile), operators, &tokens, &tokenError))
            return fail(TokenFile, tokenError);
    } else {
        tokens = AccessTokens::generate(operators, &tokenError);
        if (tokens.entries().isEmpty())
            return fail(TokenFile, tokenError);
    }
    if (parser.isSet(tlsCert)) {
        QString error;
        if (!TlsFiles::load(parser.value(tlsCert), parser.value(tlsKey), &options.tlsCert,
                            &options.tlsKey, &error))
            return fail(CannotServe, error);
    }
    RecordWriter exchanges;
    if (parser.isSet(recordOption) && parser.value(recordOption).isEmpty())
        return fail(Usage, QStringLiteral("--record needs a file name"));
    if (parser.isSet(recordOption) && !parser.isSet(printLinks)) {
        QString error;
        if (!exchanges.open(parser.value(recordOption), &error))
            return fail(RecordFailed, error);
    }

    if (!parser.isSet(printLinks)) {
        int limit = 0;
        const int fit = WebServer::viewersThatFit(&limit);
        if (options.maxViewers > fit)
            return fail(Usage, QStringLiteral("--max-viewers %1 does not fit under the limit of %2 "
                                              "open files: at most %3 (or raise ulimit -n)")
                                   .arg(options.maxViewers)
                                   .arg(limit)
                                   .arg(fit));
    }

    DeviceHub hub(connections);
    PressRecord record;
    WebServer server(hub, tokens, record, options);
    if (parser.isSet(printLinks)) {
        if (options.port == 0)
            return fail(Usage, QStringLiteral("--print-links needs the --listen port the server "
                                              "uses, not 0"));
        // The links name the port of --listen: nothing listens here.
        printLinkLines(server, tokens);
        return Ok;
    }

    SignalPipe stopSignals;
    QString error;
    if (!stopSignals.watch({SIGINT, SIGTERM, SIGHUP}, &error))
        return fail(CannotServe, error);
    QObject::connect(&stopSignals, &SignalPipe::caught, &QCoreApplication::quit);
    if (!server.start(&error))
        return fail(CannotServe, error);

    if (!options.address.isLoopback() && !server.tls())
        warn(QStringLiteral("serving %1 beyond loopback without TLS: tokens and screens cross "
                            "the network in the clear (use --tls-cert and --tls-key, or a reverse "
                            "proxy with TLS)")
                 .arg(options.address.toString()));
    QStringList served;
    for (const DeviceHub::Device &device : hub.devices())
        served << QStringLiteral("\"%1\" (%2)").arg(device.name, device.settings.dev());
    record.line(QStringLiteral("start: serving %1 on %2://%3:%4/: %5")
                    .arg(hub.devices().size() == 1
                             ? QStringLiteral("1 device")
                             : QStringLiteral("%1 devices").arg(hub.devices().size()),
                         server.tls() ? QStringLiteral("https") : QStringLiteral("http"),
                         options.allowedHosts.constFirst())
                    .arg(server.port())
                    .arg(served.join(QStringLiteral(", "))));
    if (parser.isSet(tokenFile))
        record.line(QStringLiteral("links: ") +
                    AccessTokens::printLinksCommand(
                        parser.value(tokenFile),
                        HostPort::format(options.address.toString(), server.port()),
                        parser.values(allowHost)));
    record.flush();
    if (!parser.isSet(tokenFile))
        printLinkLines(server, tokens);
    const PressLog presses(hub, record, &exchanges);

    const int code = QCoreApplication::exec();
    hub.stop();
    server.stop();
    record.line(QStringLiteral("stop"));
    return code;
}
