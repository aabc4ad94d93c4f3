/*
 * Turns the text of --listen into an address and port a server can listen on, or into one line
 * saying why it cannot: HostPort takes the text apart, and read() gives the first reason that
 * applies.
 */
#include "listenoption.h"

#include "hostport.h"

#include <QCoreApplication>

ListenOption ListenOption::read(const QString &text, ScopeIds scopeIds)
{
    const HostPort where = HostPort::parse(text, HostPort::Port::ZeroAllowed);
    ListenOption option;
    option.address = where.listenAddress();
    option.port = where.port();
    Phrase why;
    if (!where.isValid())
        why = where.errorPhrase();
    else if (option.address.isNull())
        why = Phrase("Options", QT_TRANSLATE_NOOP("Options", "a name other than localhost, or an "
                                                             "address not written out"));
    else if (scopeIds == ScopeIds::Refused && !option.address.scopeId().isEmpty())
        why = Phrase("Options", QT_TRANSLATE_NOOP("Options", "an address with a scope id"));
    // isValid() looks at error alone, so both forms are set together. address and port are filled
    // in even for a refused text.
    if (!why.isEmpty()) {
        option.errorWords =
            Phrase("Options", QT_TRANSLATE_NOOP("Options", "--listen wants an address:port, "
                                                           "[ipv6]:port or localhost:port, "
                                                           "not \"%1\" (%2)"))
                .arg(text)
                .arg(why);
        option.error = option.errorWords.english();
    }
    return option;
}
