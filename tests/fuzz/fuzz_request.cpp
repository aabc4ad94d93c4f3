// What the web panel reads of a request itself, beyond what libmicrohttpd parses: the Host, the
// Origin, the token, the press's arguments; and the token file. None may crash, and each answer
// must agree with what the input says. The first byte picks the part, the rest is its input.
#include "accesstokens.h"
#include "keyframe.h"
#include "requestrules.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

const QStringList loopbackHosts{QStringLiteral("127.0.0.1"), QStringLiteral("[::1]"),
                                QStringLiteral("localhost")};
constexpr quint16 Port = 8057;

const RequestRules::PublicUrl &publicUrl()
{
    static const RequestRules::PublicUrl url = [] {
        QString error;
        return RequestRules::parsePublicUrl(QStringLiteral("https://panel.plant.example/boiler/"),
                                            &error);
    }();
    return url;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The same text as --public-url: refused with a reason, or a URL that reads the same again.
void publicUrlText(const QByteArray &bytes)
{
    QString error;
    const RequestRules::PublicUrl url =
        RequestRules::parsePublicUrl(QString::fromUtf8(bytes), &error);
    if (url.isNull()) {
        check(error.startsWith(QLatin1String("--public-url takes ")));
        return;
    }
    check(url.text.startsWith(QLatin1String(url.tls ? "https://" : "http://")));
    check(url.text.endsWith(QLatin1Char('/')));
    check(!url.text.contains(QLatin1Char('?')) && !url.text.contains(QLatin1Char('#')));
    check(!url.host.isEmpty() && url.host == url.host.toLower() && url.port != 0);
    const RequestRules::PublicUrl again = RequestRules::parsePublicUrl(url.text, &error);
    check(again.text == url.text && again.host == url.host && again.port == url.port &&
          again.origin == url.origin);
}

void host(const QByteArray &text)
{
    publicUrlText(text);
    // With a public URL and no names of its own: the public host, its port written or left
    // out.
    if (RequestRules::hostAllowed(text, QStringList(), Port, false, publicUrl())) {
        QByteArray name = text.toLower();
        const int colon = name.lastIndexOf(':');
        if (colon > name.lastIndexOf(']'))
            name.truncate(colon);
        check(name == "panel.plant.example");
    }
    if (!RequestRules::hostAllowed(text, loopbackHosts, Port, false))
        return;
    // Allowed: one of the names, whatever the port's spelling that reads as ours.
    QByteArray name = text.toLower();
    const int colon = name.lastIndexOf(':');
    check(colon > name.lastIndexOf(']')); // the port is not the scheme's own: it is written
    name.truncate(colon);
    check(name == "127.0.0.1" || name == "[::1]" || name == "localhost");
}

void origin(const QByteArray &text)
{
    const int split = text.indexOf('\n');
    const QByteArray originHeader = split < 0 ? text : text.left(split);
    const QByteArray fetchSite = split < 0 ? QByteArray() : text.mid(split + 1);
    for (const bool tls : {false, true}) {
        if (!RequestRules::sameOrigin(originHeader, fetchSite, "127.0.0.1:8057", tls))
            continue;
        check(fetchSite.isEmpty() || fetchSite == "same-origin");
        check(originHeader.isEmpty() ||
              originHeader.toLower() == (tls ? "https://127.0.0.1:8057" : "http://127.0.0.1:8057"));
    }
    // Behind a proxy that passes Host through: the public origin alone.
    if (RequestRules::sameOrigin(originHeader, fetchSite, "panel.plant.example", false,
                                 publicUrl())) {
        check(fetchSite.isEmpty() || fetchSite == "same-origin");
        check(originHeader.isEmpty() || originHeader.toLower() == "https://panel.plant.example");
    }
}

void token(const QByteArray &text)
{
    const QByteArray found = RequestRules::bearerToken(text);
    if (found.isEmpty())
        return;
    check(text.toLower().startsWith("bearer "));
    check(text.contains(found));
    check(found.trimmed() == found);
}

void press(const QByteArray &text)
{
    // "name=value&..." split as the HTTP library would hand it over, without decoding.
    RequestRules::Arguments arguments;
    for (const QByteArray &part : text.split('&')) {
        const int equals = part.indexOf('=');
        arguments.append(equals < 0 ? qMakePair(part, QByteArray())
                                    : qMakePair(part.left(equals), part.mid(equals + 1)));
    }
    int device = -1;
    int command = -1;
    if (!RequestRules::parsePress(arguments, 3, &device, &command))
        return;
    check(arguments.size() == 2);
    check(device >= 0 && device < 3);
    check(command == Dw || command == Up || command == UD);
}

void tokenFile(const QByteArray &text)
{
    AccessTokens tokens;
    QString error;
    if (!AccessTokens::parse(text, &tokens, &error)) {
        check(!error.isEmpty());
        check(tokens.entries().isEmpty());
        return;
    }
    int viewers = 0;
    for (const AccessTokens::Entry &entry : tokens.entries()) {
        check(AccessTokens::isWellFormedToken(entry.token));
        check(entry.name.isEmpty() || AccessTokens::isGoodName(entry.name));
        check(tokens.check(entry.token).token == entry.token);
        viewers += entry.role == AccessTokens::Role::Viewer ? 1 : 0;
    }
    check(viewers == 1 && tokens.entries().size() >= 2);

    // Any token presented: a match only for the very same bytes.
    for (const QByteArray &line : text.split('\n')) {
        for (const QByteArray &presented : line.split(' ')) {
            const AccessTokens::Entry found = tokens.check(presented);
            bool listed = false;
            for (const AccessTokens::Entry &entry : tokens.entries())
                listed = listed || entry.token == presented;
            check((found.role != AccessTokens::Role::None) == listed);
            check(found.role == AccessTokens::Role::None || found.token == presented);
        }
    }
    // Written and read again, it is the same file.
    AccessTokens again;
    check(AccessTokens::parse(tokens.fileText(), &again, &error));
    check(again.entries().size() == tokens.entries().size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    switch (data[0] % 5) {
    case 0:
        host(text);
        break;
    case 1:
        origin(text);
        break;
    case 2:
        token(text);
        break;
    case 3:
        press(text);
        break;
    default:
        tokenFile(text);
        break;
    }
    // Whatever the part, a fuzzed token against a fixed set matches nothing.
    static const AccessTokens fixed = AccessTokens::generate({QStringLiteral("Ann")});
    check(fixed.check(text).role == AccessTokens::Role::None);
    return 0;
}
