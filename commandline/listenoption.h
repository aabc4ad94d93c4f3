#ifndef TARN57K_LISTENOPTION_H
#define TARN57K_LISTENOPTION_H

#include "phrase.h"

#include <QHostAddress>
#include <QString>

// --listen <address:port> as the servers read it (tarn57k-sim, tarn57k-web): an address, so that
// nothing is looked up ("localhost" is 127.0.0.1), and a port, 0 taking a free one.
struct ListenOption
{
    // A scope id ("[fe80::1%eth0]:8057") names an interface, which a link of a page cannot.
    enum class ScopeIds { Taken, Refused };

    QHostAddress address;
    quint16 port = 0;
    // Why text names no address to listen on, in one line; empty when it does.
    QString error;
    // The same words for the program's user.
    Phrase errorWords;

    bool isValid() const { return error.isEmpty(); }
    static ListenOption read(const QString &text, ScopeIds scopeIds);
};

#endif
