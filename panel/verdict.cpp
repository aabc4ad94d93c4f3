/*
 * Translates verdicts to words and back by searching one table, so both directions use the same
 * spelling.
 */
#include "verdict.h"

namespace {

struct VerdictName
{
    Verdict verdict;
    const char *name;
};
constexpr VerdictName verdictNames[] = {
    {Verdict::Screen, "screen"},           {Verdict::Damaged, "damaged"},
    {Verdict::NoReply, "no-reply"},        {Verdict::Unreachable, "unreachable"},
    {Verdict::Interrupted, "interrupted"},
};

} // namespace

QString verdictName(Verdict verdict)
{
    for (const VerdictName &entry : verdictNames) {
        if (entry.verdict == verdict)
            return QLatin1String(entry.name);
    }
    // Reached only by a value the table lacks; the word returned then reads back as
    // Verdict::NoReply.
    return QStringLiteral("no-reply");
}

bool verdictFromName(const QString &name, Verdict *verdict)
{
    for (const VerdictName &entry : verdictNames) {
        if (name == QLatin1String(entry.name)) {
            *verdict = entry.verdict;
            return true;
        }
    }
    // *verdict keeps its old value here.
    return false;
}
