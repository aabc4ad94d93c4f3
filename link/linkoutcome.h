#ifndef TARN57K_LINKOUTCOME_H
#define TARN57K_LINKOUTCOME_H

#include <QString>

// How one exchange of the link ended. Failures to open, set up, look up or connect end the
// exchange as soon as they are known; only a silent device or an unanswered look-up or connection
// waits out the time-out.
enum class LinkOutcome {
    None,            // no exchange yet
    Reply,           // a reply, ended when whole or by silence (ReplyEnd says which)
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
    Closed,      // the peer closed the connection (or the port failed) before or during the reply
    Interrupted, // the thread was asked to stop
};

// What ended a reply (outcome Reply): Whole when its bytes made a whole reply and a grace of
// silence followed (gap=auto), Silence when the silence of gap= or of one poll did; None for
// every other outcome.
enum class ReplyEnd { None, Whole, Silence };

// The outcome's word in the record of exchanges: "reply", "no-reply", "closed", "refused", ...
// Scripts match these words, so they never change.
QString outcomeName(LinkOutcome outcome);
// The outcome a word names; false for a word that names none.
bool outcomeFromName(const QString &name, LinkOutcome *outcome);
// The end's word in the record: "whole", "silence"; empty for None. Scripts match these too.
QString replyEndName(ReplyEnd end);
// The end a word names; false for a word that names none ("" names None).
bool replyEndFromName(const QString &name, ReplyEnd *end);

#endif
