#include "commandline.h"
#include "textout.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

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

std::optional<int> CommandLine::parse(int usageCode, bool positionalAllowed)
{
    if (!mParser.parse(QCoreApplication::arguments()))
        return fail(usageCode, mParser.errorText() + QStringLiteral(" (see --help)"));
    // Qt's --help-all, listed by --help: the same help with Qt's own options, then exit 0.
    if (mParser.isSet(QStringLiteral("help-all")))
        mParser.process(QCoreApplication::arguments());
    if (mParser.isSet(QStringLiteral("help"))) {
        print(mParser.helpText());
        return 0;
    }
    if (mParser.isSet(QStringLiteral("version"))) {
        print(QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                            QLatin1String(tarn57kVersion())));
        return 0;
    }
    if (!positionalAllowed && !mParser.positionalArguments().isEmpty())
        return fail(usageCode, QStringLiteral("unexpected argument \"%1\" (see --help)")
                                   .arg(mParser.positionalArguments().constFirst()));
    if (tracing()) {
        messagesToStandardError();
        QLoggingCategory::setFilterRules(QStringLiteral("tarn57k.*.debug=true"));
    }
    return std::nullopt;
}

int fail(int code, const QString &message)
{
    std::fflush(stdout);
    writeText(stderr, QStringLiteral("%1: %2\n").arg(QCoreApplication::applicationName(), message));
    return code;
}

void warn(const QString &message)
{
    fail(0, QStringLiteral("warning: ") + message);
}

void print(const QString &text)
{
    writeText(stdout, text);
}
