#include "commandline.h"
#include "textout.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <mutex>

const char *tarn57kVersion()
{
    return TARN57K_VERSION;
}

CommandLine::CommandLine(const QString &name, const QString &description)
{
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QLatin1String(tarn57kVersion()));
    mParser.setApplicationDescription(description);
    mParser.addHelpOption();
    mParser.addVersionOption();
}

void CommandLine::addTrace(const QString &help)
{
    mTrace.setDescription(help);
    mParser.addOption(mTrace);
    mHasTrace = true;
}

namespace {

// Qt's own words in every --help, which QCommandLineParser asks the installed catalogues for: named
// here so that lupdate keeps them in ours. Its refusals are not among them: refusal() reads them
// in English and says them in our words.
[[maybe_unused]] constexpr const char *qtHelpWords[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Usage: %1"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "[options]"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Options:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Arguments:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help on commandline options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help including Qt specific options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays version information."),
};

// An option as it is typed: "-c", "--record".
QString typed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// What QCommandLineParser refused, in the words of the programs' own messages rather than its
// "Unknown option 'bogus'.": the option as typed, and what is wrong with it.
Phrase refusal(const QCommandLineParser &parser)
{
    const auto words = [](const char *source) { return Phrase("Options", source); };
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return words(QT_TRANSLATE_NOOP("Options", "unknown option %1"))
            .arg(typed(unknown.constFirst()));
    // Qt's other refusals name the option in quotes: a value missing, or one given to an option
    // that takes none.
    const QString text = parser.errorText();
    const int open = text.indexOf(QLatin1Char('\''));
    const int close = text.indexOf(QLatin1Char('\''), open + 1);
    const QString option =
        open >= 0 && close > open ? text.mid(open + 1, close - open - 1) : QString();
    if (text.startsWith(QLatin1String("Missing value after")) && !option.isEmpty())
        return words(QT_TRANSLATE_NOOP("Options", "%1 needs a value")).arg(option);
    if (text.startsWith(QLatin1String("Unexpected value after")) && !option.isEmpty())
        return words(QT_TRANSLATE_NOOP("Options", "%1 takes no value"))
            .arg(option.section(QLatin1Char('='), 0, 0));
    return Phrase::verbatim(text);
}

} // namespace

std::optional<int> CommandLine::parse(int usageCode, bool positionalAllowed)
{
    if (!mParser.parse(QCoreApplication::arguments()))
        return fail(usageCode, Phrase("Options", QT_TRANSLATE_NOOP("Options", "%1 (see --help)"))
                                   .arg(refusal(mParser)));
    // Qt's --help-all, listed by --help: the same help with Qt's own options, then exit 0.
    if (mParser.isSet(QStringLiteral("help-all")))
        mParser.process(QCoreApplication::arguments());
    if (mParser.isSet(QStringLiteral("help"))) {
        // Qt names the program as it was started, on Windows with the whole path of its .exe:
        // the usage line names it as a user types it.
        // Qt's usage line is in the user's language when our catalogue has it: asked for the
        // same way, so that it is found in any.
        QString help = mParser.helpText();
        const QString started =
            QCommandLineParser::tr("Usage: %1").arg(QCoreApplication::arguments().constFirst());
        if (help.startsWith(started))
            help.replace(
                0, started.size(),
                QCommandLineParser::tr("Usage: %1").arg(QCoreApplication::applicationName()));
        print(help);
        return 0;
    }
    if (mParser.isSet(QStringLiteral("version"))) {
        print(QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                            QLatin1String(tarn57kVersion())));
        return 0;
    }
    if (!positionalAllowed && !mParser.positionalArguments().isEmpty())
        return fail(usageCode,
                    Phrase("Options", QT_TRANSLATE_NOOP("Options", "unexpected argument \"%1\" "
                                                                   "(see --help)"))
                        .arg(mParser.positionalArguments().constFirst()));
    if (tracing()) {
        messagesToStandardError();
        QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.*.debug=true"));
    }
    return std::nullopt;
}

namespace {

std::mutex messagesLock;
std::function<void(const QString &)> messageLine; // under messagesLock
QtMessageHandler handlerBefore = nullptr;
bool handlerInstalled = false;

void messageToLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString line = qFormatLogMessage(type, context, message);
    // Qt ends the program after a fatal message: it goes out now, whatever it waits for.
    if (type == QtFatalMsg) {
        writeText(stderr, line + QLatin1Char('\n'));
        return;
    }
    const std::lock_guard<std::mutex> lock(messagesLock);
    if (messageLine)
        messageLine(line);
}

} // namespace

void messagesTo(std::function<void(const QString &)> writeLine)
{
    const bool on = bool(writeLine);
    {
        const std::lock_guard<std::mutex> lock(messagesLock);
        messageLine = std::move(writeLine);
    }
    if (on && !handlerInstalled)
        handlerBefore = qInstallMessageHandler(messageToLine);
    else if (!on && handlerInstalled)
        qInstallMessageHandler(handlerBefore);
    handlerInstalled = on;
}

int fail(int code, const QString &message)
{
    std::fflush(stdout);
    writeText(stderr, QStringLiteral("%1: %2\n").arg(QCoreApplication::applicationName(), message));
    return code;
}

int fail(int code, const Phrase &message)
{
    return fail(code, message.shown());
}

int fail(const Refusal &refusal)
{
    return refusal.phrase.isEmpty() ? fail(refusal.code, refusal.message)
                                    : fail(refusal.code, refusal.phrase);
}

void warn(const QString &message)
{
    warn(Phrase::verbatim(message));
}

void warn(const Phrase &message)
{
    fail(0, Phrase("Options", QT_TRANSLATE_NOOP("Options", "warning: %1")).arg(message));
}

void print(const QString &text)
{
    writeText(stdout, text);
}

QString emptyFileNameRefusal(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    return emptyFileNamePhrase(parser, option).english();
}

Phrase emptyFileNamePhrase(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    if (!parser.isSet(option) || !parser.value(option).isEmpty())
        return Phrase();
    return Phrase("Options", QT_TRANSLATE_NOOP("Options", "--%1 needs a file name"))
        .arg(option.names().constLast());
}
