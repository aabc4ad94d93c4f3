#ifndef TARN57K_HOSTLOOKUP_H
#define TARN57K_HOSTLOOKUP_H

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

// What a host-name look-up found: addresses, or the resolver's reason for finding none.
struct HostLookup
{
    QList<QHostAddress> addresses;
    bool notFound = false; // the name does not exist, as opposed to a failing resolver
    QString error;
};

// A blocking look-up of a host name. The link runs it on a thread of its own and stops waiting
// for it when the exchange's time-out passes or the link's thread is asked to stop.
using HostResolver = std::function<HostLookup(const QString &host)>;

#endif
