#include "refusalhint.h"

void addRefusedDefaultHint(KeyResult *result, bool defaultConnection)
{
    if (!defaultConnection || result->outcome != LinkOutcome::Refused)
        return;
    // One sentence around the verdict, so that a language may put the question where it reads
    // best; a result without its words in a Phrase keeps its English text inside.
    const Phrase verdict =
        result->phrase.isEmpty() ? Phrase::verbatim(result->text) : result->phrase;
    result->phrase =
        Phrase("Cli", QT_TRANSLATE_NOOP("Cli", "%1 (is the simulator running? `scripts/run` "
                                               "starts it)"))
            .arg(verdict);
    result->text = result->phrase.english();
}
