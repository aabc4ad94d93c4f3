#ifndef TARN57K_RECORDOPTION_H
#define TARN57K_RECORDOPTION_H

#include "commandline.h"

#include <optional>

class RecordWriter;

// --record <file> as tarn57k-cli and tarn57k-web read it, each with its own exit codes: usage
// for an option that names no file, cannotOpen for a file that cannot be opened for appending.
struct RecordOptionCodes
{
    int usage;
    int cannotOpen;
};

// Checks the option and, with a writer, opens its file for appending before anything is pressed;
// the refusal when either fails. Nothing is done when the option is not given.
std::optional<Refusal> openRecordOption(const QCommandLineParser &parser,
                                        const QCommandLineOption &option, RecordOptionCodes codes,
                                        RecordWriter *writer);

#endif
