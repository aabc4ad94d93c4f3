#ifndef TARN57K_VERDICT_H
#define TARN57K_VERDICT_H

#include <QString>

// How one key exchange ended, as every front end reports it. The first that applies wins:
enum class Verdict {
    Screen,      // the reply's CRC holds, however the link ended afterwards
    Damaged,     // bytes came and their CRC fails, also when the device broke off after them
    NoReply,     // nothing within the time-out, or the device closed before its first byte
    Unreachable, // the port did not open or took a setting, the host was not found or refused
    Interrupted, // the exchange was asked to stop before anything came
};

// The verdict's word in the record of exchanges: "screen", "damaged", "no-reply",
// "unreachable", "interrupted". Scripts match these words, so they never change.
QString verdictName(Verdict verdict);
// The verdict a word names; false for a word that names none.
bool verdictFromName(const QString &name, Verdict *verdict);

#endif
