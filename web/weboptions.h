#ifndef TARN57K_WEBOPTIONS_H
#define TARN57K_WEBOPTIONS_H

#include "commandline.h"
#include "connectionsettings.h"
#include "webserver.h"

#include <QVector>

#include <optional>

class AccessTokens;
class RecordWriter;

// tarn57k-web's options, read and checked once: the devices, where and how the server serves,
// its links' tokens and the record.
class WebOptions
{
public:
    // Exit codes, listed in --help.
    enum ExitCode {
        Ok = 0,
        Usage = 2,
        TokenFile = 3,
        CannotServe = 4,
        RecordFailed = 5,
    };

    // The description that --help shows above the options, with the exit codes.
    static QString help();
    // Adds the options after -c (connection), in the order --help lists them.
    static void addTo(CommandLine &commandLine);
    // The options of a parsed command line, the devices from the connection option; a refusal
    // when they are not right together.
    static WebOptions read(const QCommandLineParser &parser, const QCommandLineOption &connection);

    bool isValid() const { return !mRefusal; }
    Refusal refusal() const { return mRefusal.value_or(Refusal{}); }

    // What the files named by the options hold: the links' tokens, TLS's certificate and key
    // (into server), and the record opened for appending; a refusal when one cannot be used.
    // With --print-links only the tokens, which must be there.
    std::optional<Refusal> load(AccessTokens *tokens, RecordWriter *record);

    WebServer::Options server;
    QVector<ConnectionSettings> connections;
    QStringList operators;
    QStringList allowHosts; // as given, for the command that prints the links
    QString publicUrl;      // as given, for the same command; the value is in server
    std::optional<QString> tokenFile;
    bool printLinks = false;

private:
    const QCommandLineParser *mParser = nullptr;
    std::optional<Refusal> mRefusal;
};

#endif
