/*
 * Checks the option's file name, then opens the writer's file, giving each failure its own exit
 * code.
 */
#include "recordoption.h"

#include "recordwriter.h"

std::optional<Refusal> openRecordOption(const QCommandLineParser &parser,
                                        const QCommandLineOption &option, RecordOptionCodes codes,
                                        RecordWriter *writer)
{
    const Phrase noName = emptyFileNamePhrase(parser, option);
    if (!noName.isEmpty())
        return Refusal{codes.usage, noName.english(), noName};
    Phrase error;
    // Without a writer the name has still been checked above, but no file is touched.
    if (writer && parser.isSet(option) && !writer->open(parser.value(option), &error))
        return Refusal{codes.cannotOpen, error.english(), error};
    return std::nullopt;
}
