/*
 * Translates link outcomes and reply ends to the fixed words of the record and back. Each enum has
 * one table, searched from the top in both directions, so a word written from a listed value reads
 * back as that value.
 */
#include "linkoutcome.h"

namespace {

struct OutcomeName
{
    LinkOutcome outcome;
    const char *name;
};
// A new outcome needs a row here: without one it would be written as "none" and read back as None.
constexpr OutcomeName outcomeNames[] = {
    {LinkOutcome::None, "none"},
    {LinkOutcome::Reply, "reply"},
    {LinkOutcome::BufferFull, "buffer-full"},
    {LinkOutcome::NoReply, "no-reply"},
    {LinkOutcome::OpenFailed, "open-failed"},
    {LinkOutcome::SettingRefused, "setting-refused"},
    {LinkOutcome::HostNotFound, "host-not-found"},
    {LinkOutcome::LookupFailed, "lookup-failed"},
    {LinkOutcome::LookupTimedOut, "lookup-timed-out"},
    {LinkOutcome::Refused, "refused"},
    {LinkOutcome::ConnectFailed, "connect-failed"},
    {LinkOutcome::ConnectTimedOut, "connect-timed-out"},
    {LinkOutcome::Closed, "closed"},
    {LinkOutcome::Interrupted, "interrupted"},
};

struct ReplyEndName
{
    ReplyEnd end;
    const char *name;
};
// The empty word for None is a real row, which lets an empty field be read back successfully.
constexpr ReplyEndName replyEndNames[] = {
    {ReplyEnd::None, ""},
    {ReplyEnd::Whole, "whole"},
    {ReplyEnd::Silence, "silence"},
};

} // namespace

QString outcomeName(LinkOutcome outcome)
{
    for (const OutcomeName &entry : outcomeNames) {
        if (entry.outcome == outcome)
            return QLatin1String(entry.name);
    }
    return QStringLiteral("none");
}

// On an unknown word the target is left untouched; matching is exact, including case.
bool outcomeFromName(const QString &name, LinkOutcome *outcome)
{
    for (const OutcomeName &entry : outcomeNames) {
        if (name == QLatin1String(entry.name)) {
            *outcome = entry.outcome;
            return true;
        }
    }
    return false;
}

QString replyEndName(ReplyEnd end)
{
    for (const ReplyEndName &entry : replyEndNames) {
        if (entry.end == end)
            return QLatin1String(entry.name);
    }
    return QString();
}

// As with outcomes, the target changes only on success, and "" succeeds with None, so false means
// an unknown word and not an absent one.
bool replyEndFromName(const QString &name, ReplyEnd *end)
{
    for (const ReplyEndName &entry : replyEndNames) {
        if (name == QLatin1String(entry.name)) {
            *end = entry.end;
            return true;
        }
    }
    return false;
}
