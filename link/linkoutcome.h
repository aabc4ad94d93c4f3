#ifndef TARN57K_LINKOUTCOME_H
#define TARN57K_LINKOUTCOME_H

#include <QString>

// How one exchange of the link ended. Failures to open, set up, look up or connect end the
// exchange as soon as they are known; only a silent device or an unanswered look-up or connection
// waits out the time-out.
enum class LinkOutcome {
    None,            // no exchange yet
    Reply,           // a reply, ended by silence
    BufferFull,      // a reply that filled the receive buffer; the rest was not read
    NoReply,         // connected (or the port open), but nothing within the time-out
    OpenFailed,      // the serial port could not be opened
    SettingRefused,  // the serial port refused a setting
    HostNotFound,    // the host name has no address
    LookupFailed,    // the resolver failed
    LookupTimedOut,  // the name server did not answer within the time-out
    Refused,         // every address of the host refused the connection
    ConnectFailed,   // the connection failed otherwise
    ConnectTimedOut, // no connection came about within the time-out
    Closed,          // the peer closed the connection (or the port failed) before or during the reply
    Interrupted,     // the thread was asked to stop
};

// The outcome's word in the record of exchanges: "reply", "no-reply", "closed", "refused", ...
// Scripts match these words, so they never change.
QString outcomeName(LinkOutcome outcome);
// The outcome a word names; false for a word that names none.
bool outcomeFromName(const QString &name, LinkOutcome *outcome);

#endif
