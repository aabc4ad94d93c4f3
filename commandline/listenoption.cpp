#include "listenoption.h"

#include "hostport.h"

ListenOption ListenOption::read(const QString &text, ScopeIds scopeIds)
{
    const HostPort where = HostPort::parse(text, HostPort::Port::ZeroAllowed);
    ListenOption option;
    option.address = where.listenAddress();
    option.port = where.port();
    QString why;
    if (!where.isValid())
        why = where.errorString();
    else if (option.address.isNull())
        why = QStringLiteral("a name other than localhost, or an address not written out");
    else if (scopeIds == ScopeIds::Refused && !option.address.scopeId().isEmpty())
        why = QStringLiteral("an address with a scope id");
    if (!why.isEmpty())
        option.error = QStringLiteral("--listen wants an address:port, [ipv6]:port or "
                                      "localhost:port, not \"%1\" (%2)")
                           .arg(text, why);
    return option;
}
