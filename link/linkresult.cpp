#include "linkresult.h"
#include "showntext.h"

#include <QCoreApplication>

Phrase bytesPhrase(int count)
{
    return Phrase("Verdict", QT_TRANSLATE_N_NOOP("Verdict", "%n byte(s)"), count);
}

QString bytesText(int count)
{
    return bytesPhrase(count).english();
}

Phrase LinkResult::cutOffCausePhrase() const
{
    if (outcome == LinkOutcome::Interrupted)
        return Phrase("Verdict", QT_TRANSLATE_NOOP("Verdict", "exchange interrupted"));
    if (serial)
        return Phrase("Verdict", QT_TRANSLATE_NOOP("Verdict", "serial port %1 failed: %2"))
            .arg(shownPhrase(peer))
            .arg(reason);
    return Phrase("Verdict", QT_TRANSLATE_NOOP("Verdict", "%1 closed the connection"))
        .arg(shownPhrase(peer));
}

Phrase LinkResult::closedPhrase() const
{
    if (serial)
        return cutOffCausePhrase();
    if (bytes.isEmpty())
        return Phrase("Verdict",
                      QT_TRANSLATE_NOOP("Verdict", "%1 closed the connection before replying"))
            .arg(shownPhrase(peer));
    // Said as one sentence rather than the cause with a tail glued on, so that a language can
    // put the count where its word order wants it.
    return Phrase("Verdict",
                  QT_TRANSLATE_NOOP("Verdict", "%1 closed the connection after %2 of the reply"))
        .arg(shownPhrase(peer))
        .arg(bytesPhrase(bytes.size()));
}
