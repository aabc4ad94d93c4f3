#include "devicehub.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <functional>

// A line's worker: one thread from the hub's start to its stop, which runs each exchange posted
// to it and hands the result over on its own thread. Starting a thread for each press would put
// the thread's start, and the end's way back through the hub's event loop, into every press.
// The link breaks off when the thread is asked to stop, as in any other worker.
class DeviceHub::LineWorker : public QThread
{
public:
    using Done = std::function<void(const KeyResult &)>;
    explicit LineWorker(Done done) : mDone(std::move(done)) {}
    ~LineWorker() override
    {
        finish();
        wait();
    }

    // The exchange of the next press; the hub posts one only while none runs.
    void post(int command, const ConnectionSettings &settings)
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mCommand = command;
        mSettings = settings;
        mPosted = true;
        mWake.notify_one();
    }

    // Breaks off the exchange under way, which still hands its result over, and ends the thread.
    void finish()
    {
        requestInterruption();
        const std::lock_guard<std::mutex> lock(mMutex);
        mFinishing = true;
        mWake.notify_one();
    }

protected:
    void run() override
    {
        for (;;) {
            int command = 0;
            ConnectionSettings settings;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mWake.wait(lock, [this] { return mPosted || mFinishing; });
                // A press posted as the hub stops still runs: the link breaks it off at once,
                // and the record gets it as interrupted.
                if (!mPosted)
                    return;
                mPosted = false;
                command = mCommand;
                settings = mSettings;
            }
            mDone(runExchange(settings, command));
        }
    }

private:
    const Done mDone;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mPosted = false;
    bool mFinishing = false;
    int mCommand = 0;
    ConnectionSettings mSettings;
};

QString DeviceHub::repeatedName(const QVector<ConnectionSettings> &connections)
{
    QStringList names;
    for (const ConnectionSettings &connection : connections) {
        if (names.contains(connection.name()))
            return connection.name();
        names << connection.name();
    }
    return QString();
}

QString DeviceHub::lineOf(const ConnectionSettings &connection)
{
    if (!connection.isSerial())
        return QStringLiteral("tcp:") + connection.hostPort().toString();
    // /dev/serial/by-id/... and the like are links to the device file itself.
    const QString file = QFileInfo(connection.dev()).canonicalFilePath();
    return QStringLiteral("serial:") + (file.isEmpty() ? connection.dev() : file);
}

DeviceHub::DeviceHub(const QVector<ConnectionSettings> &connections, QObject *parent)
    : QObject(parent)
{
    QStringList lines;
    for (const ConnectionSettings &connection : connections) {
        const QString line = lineOf(connection);
        int index = lines.indexOf(line);
        if (index < 0) {
            index = lines.size();
            lines << line;
        }
        mDevices.append({connection.name(), connection, index});
    }
    mStates.resize(mDevices.size());
    mLines.resize(lines.size());
    for (int i = 0; i < int(mLines.size()); ++i) {
        mLines[i].worker = std::make_unique<LineWorker>(
            [this, i](const KeyResult &result) { exchangeDone(i, result); });
        mLines[i].worker->start();
    }
}

DeviceHub::~DeviceHub()
{
    stop();
}

QString DeviceHub::Dropped::in(const Language &language) const
{
    return ExchangeStatus::droppedText(command, language) + QStringLiteral(": ") + why.in(language);
}

DeviceHub::Press DeviceHub::press(int device, int command, const QString &who, Dropped *dropped)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    Line &line = mLines[mDevices.at(device).line];
    State &state = mStates[device];
    if (mStopped || line.device >= 0) {
        // As in the terminal panel: the busy device's status line says so too.
        if (line.device == device) {
            state.status.dropKey(command);
            changed();
        }
        dropped->command = command;
        dropped->why =
            mStopped ? Phrase("Page", QT_TRANSLATE_NOOP("Page", "the server is stopping"))
            : line.device == device
                ? Phrase("Page", QT_TRANSLATE_NOOP("Page", "waiting for the device"))
                : Phrase("Page", QT_TRANSLATE_NOOP("Page", "its line is busy with \"%1\""))
                      .arg(mDevices.at(line.device).name);
        return Press::Dropped;
    }
    line.device = device;
    line.who = who;
    state.status.start(command);
    state.busyClock.start();
    line.worker->post(command, mDevices.at(device).settings);
    changed();
    return Press::Started;
}

DeviceHub::Press DeviceHub::press(int device, int command, const QString &who, QString *dropped)
{
    Dropped why;
    const Press pressed = press(device, command, who, &why);
    if (pressed == Press::Dropped)
        *dropped = why.in(Language::english());
    return pressed;
}

void DeviceHub::exchangeDone(int lineIndex, const KeyResult &result)
{
    Line &line = mLines[lineIndex];
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        const int device = line.device;
        if (device < 0)
            return;
        State &state = mStates[device];
        state.status.finish(result);
        if (result.accepted()) {
            state.hasScreen = true;
            state.screen = screenRuns(result.reply.constData(), result.reply.size());
            state.screenClock.start();
        }
        mEnded.append({line.who, device, result});
        line.device = -1;
        line.who.clear();
        changed();
    }
    QMetaObject::invokeMethod(this, &DeviceHub::deliverEnds, Qt::QueuedConnection);
}

void DeviceHub::deliverEnds()
{
    QVector<Ended> ended;
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        ended.swap(mEnded);
    }
    for (const Ended &end : qAsConst(ended))
        emit exchangeEnded(end.who, end.device, end.result);
}

void DeviceHub::changed()
{
    ++mVersion;
    mChanged.notify_all();
}

QByteArray DeviceHub::snapshot(quint64 *version, const Language &language) const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    QJsonArray devices;
    for (int i = 0; i < mDevices.size(); ++i) {
        const State &state = mStates.at(i);
        const bool busy = state.status.busy();
        const qint64 busyMs = busy ? state.busyClock.elapsed() : 0;
        QJsonObject device{
            {QStringLiteral("name"), mDevices.at(i).name},
            {QStringLiteral("busy"), busy},
            {QStringLiteral("status"), state.status.line(busyMs, language)},
            {QStringLiteral("failed"), state.status.failed()},
        };
        if (busy) {
            device.insert(QStringLiteral("busyTemplate"), state.status.busyTemplate(language));
            device.insert(QStringLiteral("busyMs"), busyMs);
        }
        if (state.hasScreen) {
            QJsonArray lines;
            for (const ScreenRunLine &line : state.screen) {
                QJsonArray runs;
                for (const ScreenRun &run : line)
                    runs.append(QJsonArray{run.code, run.text});
                lines.append(runs);
            }
            device.insert(QStringLiteral("screen"), lines);
            device.insert(QStringLiteral("screenAgeMs"), state.screenClock.elapsed());
        }
        devices.append(device);
    }
    *version = mVersion;
    return QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}})
        .toJson(QJsonDocument::Compact);
}

bool DeviceHub::waitForChange(quint64 seen, int msecs) const
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait_for(lock, std::chrono::milliseconds(msecs),
                      [&] { return mVersion != seen || mStopped; });
    return mVersion != seen;
}

void DeviceHub::stop()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mStopped)
            return;
        mStopped = true;
        mChanged.notify_all();
    }
    for (Line &line : mLines)
        line.worker->finish();
    for (Line &line : mLines)
        line.worker->wait();
    // The exchanges cut short end here, since no event loop may deliver their ends any more:
    // the record still gets them, as interrupted.
    deliverEnds();
}

bool DeviceHub::stopped() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mStopped;
}
