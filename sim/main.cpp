// tarn57k-sim: the device, simulated or replayed from a record, served over TCP or a
// pseudo-terminal until it is asked to stop. Its options are read in simoptions.cpp.
#include "commandline.h"
#include "language.h"
#include "simdevice.h"
#include "simoptions.h"
#include "simplatform.h"
#include "simreplay.h"
#include "simserver.h"

#include <QCoreApplication>
#include <QLocale>

#include <memory>

namespace {

// Tests and scripts read standard output line by line while the simulator runs.
void say(const QString &line)
{
    print(line + QLatin1Char('\n'));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Before --help, which is in the user's language too; the lines scripts read stay English.
    useUserLanguages(QLocale::system().uiLanguages());
    CommandLine commandLine(QStringLiteral("tarn57k-sim"), SimOptions::help());
    SimOptions::addTo(commandLine);
    if (const auto done = commandLine.parse(SimOptions::Usage))
        return *done;
    const SimOptions options = SimOptions::read(commandLine.parser());
    if (!options.isValid())
        return fail(options.refusal());
    std::unique_ptr<SimReplay> replay;
    QVector<RecordWarning> warnings;
    if (!options.replayFile.isEmpty()) {
        if (const auto refused = options.readReplay(&replay, &warnings))
            return fail(*refused);
    }

    QString signalError;
    if (!quitWhenAskedToStop(&app, &signalError))
        return fail(SimOptions::CannotServe, signalError);
    SimDevice device(options.address, options.faults);
    QObject::connect(&device, &SimDevice::message, &say);
    if (replay)
        device.setReplay(replay.get());
    SimServer server(&device);
    const bool up = options.pty ? server.openPty() : server.listen(options.host, options.port);
    if (!up)
        return fail(SimOptions::CannotServe, server.errorString());
    say(QStringLiteral("tarn57k-sim: %1, connect with \"%2\"")
            .arg(server.description(), server.connectionString()));
    // After the ready line, which scripts wait for before they read on.
    for (const RecordWarning &warning : qAsConst(warnings))
        say(QStringLiteral("warning: ") + warning.toString());
    if (replay)
        say(QStringLiteral("replay: %1 from %2")
                .arg(replay->size() == 1
                         ? QStringLiteral("1 recorded exchange")
                         : QStringLiteral("%1 recorded exchanges").arg(replay->size()),
                     options.replayFile));
    return app.exec();
}
