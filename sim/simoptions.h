#ifndef TARN57K_SIMOPTIONS_H
#define TARN57K_SIMOPTIONS_H

#include "commandline.h"
#include "recordreader.h"
#include "simfaults.h"

#include <QHostAddress>

#include <memory>
#include <optional>

class SimReplay;

// tarn57k-sim's options, read and checked once: where it serves, as which device, and what it does
// wrong on purpose (the SimFaults), or the record it replays.
class SimOptions
{
public:
    // Exit codes, listed in --help.
    enum ExitCode {
        Ok = 0,
        CannotServe = 1,
        Usage = 2,
    };

    // The description that --help shows above the options, with the exit codes.
    static QString help();
    // Adds the options to the command line, in the order --help lists them.
    static void addTo(CommandLine &commandLine);
    // The options of a parsed command line; a refusal when they are not right together.
    static SimOptions read(const QCommandLineParser &parser);

    bool isValid() const { return !mRefusal; }
    Refusal refusal() const { return mRefusal.value_or(Refusal{}); }

    int address = 127;
    SimFaults faults;
    bool pty = false;
    QHostAddress host;
    quint16 port = 0;
    // --replay's file, empty without one, and the device of the record to play (empty for its
    // only one).
    QString replayFile;
    QString device;

    // The replay of replayFile and what was skipped of it, sorted by line; a refusal when the
    // record cannot be read, names no such device or leaves nothing to replay.
    std::optional<Refusal> readReplay(std::unique_ptr<SimReplay> *replay,
                                      QVector<RecordWarning> *warnings) const;

private:
    std::optional<Refusal> mRefusal;
};

#endif
