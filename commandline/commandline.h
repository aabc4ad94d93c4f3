#ifndef TARN57K_COMMANDLINE_H
#define TARN57K_COMMANDLINE_H

#include "phrase.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <functional>
#include <optional>

// What the command-line programs do alike: their messages on standard error ("tarn57k-cli:
// ..."), --help, --help-all and --version, --trace, and refusing what the parser refuses. Each
// main keeps to its own options, its checks and its run.

// The version all programs print.
const char *tarn57kVersion();

class CommandLine
{
public:
    // Names the application (its messages start with the name) and describes it for --help.
    CommandLine(const QString &name, const QString &description);

    QCommandLineParser &parser() { return mParser; }
    bool isSet(const QCommandLineOption &option) const { return mParser.isSet(option); }
    QString value(const QCommandLineOption &option) const { return mParser.value(option); }

    // --trace: every exchange, or what the program has to trace, on standard error.
    void addTrace(const QString &help);
    bool tracing() const { return mHasTrace && mParser.isSet(mTrace); }
    // Parses the arguments. A refused argument is said with a pointer to --help and gives
    // usageCode; --help, --help-all and --version are answered and give 0. Otherwise nothing:
    // the program goes on, with tracing on when --trace asked for it.
    std::optional<int> parse(int usageCode, bool positionalAllowed = false);

private:
    QCommandLineParser mParser;
    QCommandLineOption mTrace{QStringLiteral("trace")};
    bool mHasTrace = false;
};

// Options refused after parsing: the one line to say and the exit code to end with. message is
// the English; phrase, when given, is what fail() says to the program's user.
struct Refusal
{
    int code = 0;
    QString message;
    Phrase phrase;
};

// From now on Qt's messages, the trace among them, go each as one formatted line to writeLine,
// which any thread may call; an empty one gives them back to the handler they had before. For a
// server, whose threads must never wait on a standard error that nobody reads; the tool keeps
// Qt's own handler, which waits, because the one reading its trace wants every line.
void messagesTo(std::function<void(const QString &)> writeLine);

// "<program>: <message>" on standard error, after whatever standard output still holds; returns
// code, so that a main can `return fail(Usage, ...)`.
// A Phrase is said in the user's language (Language::user()); a QString as it is.
int fail(int code, const QString &message);
int fail(int code, const Phrase &message);
int fail(const Refusal &refusal);
// "<program>: warning: <message>" on standard error.
void warn(const QString &message);
void warn(const Phrase &message);
// Text on standard output, as UTF-8, flushed: scripts read it while the program runs.
void print(const QString &text);

// "--record needs a file name" for an option given with an empty value, which no file has;
// empty otherwise.
QString emptyFileNameRefusal(const QCommandLineParser &parser, const QCommandLineOption &option);
Phrase emptyFileNamePhrase(const QCommandLineParser &parser, const QCommandLineOption &option);

#endif
