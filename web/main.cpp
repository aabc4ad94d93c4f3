// tarn57k-web: the devices' screens and keys in any browser. One server for one or more
// devices; every viewer sees the same screen, and one exchange at a time runs on each line. Its
// options are read in weboptions.cpp.
#include "accesstokens.h"
#include "commandline.h"
#include "connectionsettings.h"
#include "devicehub.h"
#include "hostport.h"
#include "language.h"
#include "presslog.h"
#include "pressrecord.h"
#include "recordwriter.h"
#include "signalpipe.h"
#include "weboptions.h"
#include "webserver.h"

#include <QCoreApplication>
#include <QTextCodec>

#include <csignal>

namespace {

// One device, or more with the option repeated.
QCommandLineOption connectionOption()
{
    return QCommandLineOption(
        {QStringLiteral("c"), QStringLiteral("connection")},
        Phrase("WebOptions",
               QT_TRANSLATE_NOOP("WebOptions",
                                 "One device, as in the window: items key=value separated by ';', "
                                 "the keys as listed above (name is its label). Repeat for more "
                                 "devices. Default: %1."))
            .arg(QLatin1String(ConnectionSettings::DefaultConnection))
            .shown(),
        QStringLiteral("string"));
}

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
    // --help and the messages for people in the user's language; the record's lines and the
    // printed links stay as scripts read them.
    useUserLanguages(QLocale::system().uiLanguages());
    CommandLine commandLine(QStringLiteral("tarn57k-web"), WebOptions::help());
    const QCommandLineOption connection = connectionOption();
    commandLine.parser().addOption(connection);
    WebOptions::addTo(commandLine);
    if (const auto done = commandLine.parse(WebOptions::Usage))
        return *done;
    WebOptions options = WebOptions::read(commandLine.parser(), connection);
    if (!options.isValid())
        return fail(options.refusal());
    AccessTokens tokens;
    RecordWriter exchanges;
    if (const auto refused = options.load(&tokens, &exchanges))
        return fail(*refused);

    // The trace, and any other message of Qt's, as the record is written: a standard error that
    // nobody reads costs its lines, counted, never an exchange or the stop.
    PressRecord trace(stderr, PressRecord::steadyMs, PressRecord::Trace);
    messagesTo([&trace](const QString &line) { trace.line(line); });
    const struct MessagesBack
    {
        ~MessagesBack() { messagesTo({}); }
    } messagesBack;
    DeviceHub hub(options.connections);
    PressRecord record;
    WebServer server(hub, tokens, record, options.server);
    if (options.printLinks) {
        printLinkLines(server, tokens);
        return WebOptions::Ok;
    }
    SignalPipe stopSignals;
    QString error;
    if (!stopSignals.watch({SIGINT, SIGTERM, SIGHUP}, &error))
        return fail(WebOptions::CannotServe, error);
    QObject::connect(&stopSignals, &SignalPipe::caught, &QCoreApplication::quit);
    if (!server.start(&error))
        return fail(WebOptions::CannotServe, error);

    const QHostAddress address = options.server.address;
    if (!address.isLoopback() && !server.tls())
        warn(Phrase("WebOptions",
                    QT_TRANSLATE_NOOP("WebOptions",
                                      "serving %1 beyond loopback without TLS: tokens and screens "
                                      "cross the network in the clear (use --tls-cert and "
                                      "--tls-key, or a reverse proxy with TLS)"))
                 .arg(address.toString()));
    QStringList served;
    for (const DeviceHub::Device &device : hub.devices())
        served << QStringLiteral("\"%1\" (%2)").arg(device.name, device.settings.dev());
    // One arg() for every value: a "%1" in a name is its text, not a place to fill.
    // Where it listens, then the public URL that the links name, if any.
    const QString hostPort = options.server.allowedHosts.isEmpty()
                                 ? HostPort::format(address.toString(), server.port())
                                 : options.server.allowedHosts.constFirst() + QLatin1Char(':') +
                                       QString::number(server.port());
    const QString publicUrl = options.server.publicUrl.isNull()
                                  ? QString()
                                  : QStringLiteral(" for ") + options.server.publicUrl.text;
    record.line(QStringLiteral("start: serving %1 on %2://%3/%4: %5")
                    .arg(hub.devices().size() == 1
                             ? QStringLiteral("1 device")
                             : QStringLiteral("%1 devices").arg(hub.devices().size()),
                         server.tls() ? QStringLiteral("https") : QStringLiteral("http"), hostPort,
                         publicUrl, served.join(QStringLiteral(", "))));
    if (options.tokenFile)
        record.line(QStringLiteral("links: ") +
                    AccessTokens::printLinksCommand(
                        *options.tokenFile, HostPort::format(address.toString(), server.port()),
                        options.allowHosts, options.publicUrl));
    record.flush();
    if (!options.tokenFile)
        printLinkLines(server, tokens);
    const PressLog presses(hub, record, &exchanges);

    const int code = QCoreApplication::exec();
    hub.stop();
    server.stop();
    record.line(QStringLiteral("stop"));
    return code;
}
