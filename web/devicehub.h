#ifndef TARN57K_DEVICEHUB_H
#define TARN57K_DEVICEHUB_H

#include "connectionsettings.h"
#include "exchangestatus.h"
#include "keyexchange.h"
#include "language.h"
#include "phrase.h"
#include "screenrenderer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// The devices that the web panel serves, and the one state of each that every viewer sees: the
// last screen, the status line, whether an exchange runs. Devices on one line (the same serial
// device file, or the same host and port as written) take turns: one exchange at a time on a
// line, and a press while it is busy is dropped. Different lines run side by side.
// Each line has a worker thread of its own for its whole life, waiting for the next press: a
// press starts its exchange at once, and the end of an exchange is in the state, and with every
// waiting viewer, as soon as the worker has judged it. The record hears of the end on the hub's
// thread. press(), snapshot() and waitForChange() may be called from any thread.
class DeviceHub : public QObject
{
    Q_OBJECT

public:
    struct Device
    {
        QString name; // name= of its connection string, or its dev
        ConnectionSettings settings;
        int line = 0;
    };

    // The devices of these connections, fixed for the hub's life.
    explicit DeviceHub(const QVector<ConnectionSettings> &connections, QObject *parent = nullptr);
    ~DeviceHub() override;

    const QVector<Device> &devices() const { return mDevices; }
    // Which line a connection's device is on: the serial device file with its links resolved,
    // or the TCP host and port.
    static QString lineOf(const ConnectionSettings &connection);
    // The first name that two of these connections' devices share, or none: the page and the
    // record tell devices apart by their names.
    static QString repeatedName(const QVector<ConnectionSettings> &connections);

    enum class Press { Started, Dropped };
    // Why a press was dropped, in the status line's words: the record takes it in English, the
    // viewer who pressed in their own language.
    struct Dropped
    {
        int command = 0;
        Phrase why;
        QString in(const Language &language) const;
    };
    // Starts an exchange of the key on the device, for who (the record names them), unless its
    // line is busy; then dropped says why.
    Press press(int device, int command, const QString &who, Dropped *dropped);
    // The same, with why in English.
    Press press(int device, int command, const QString &who, QString *dropped);

    // Every device's state as JSON, its words in the language, and the version it is: each
    // change makes a new version.
    QByteArray snapshot(quint64 *version, const Language &language = Language::english()) const;
    // Until the state is newer than seen, or msecs have passed, or the hub stops. True when it
    // is newer.
    bool waitForChange(quint64 seen, int msecs) const;

    // Ends every exchange within a poll of the link and wakes every waiter for good.
    void stop();
    bool stopped() const;

signals:
    // An exchange has ended, emitted on the hub's thread: for the record of who pressed what.
    void exchangeEnded(const QString &who, int device, const KeyResult &result);

private:
    struct State
    {
        ExchangeStatus status;
        QElapsedTimer busyClock;
        bool hasScreen = false;
        QVector<ScreenRunLine> screen;
        QElapsedTimer screenClock;
    };
    class LineWorker;
    struct Line
    {
        std::unique_ptr<LineWorker> worker;
        int device = -1; // whose exchange runs, or -1
        QString who;
    };
    struct Ended
    {
        QString who;
        int device;
        KeyResult result;
    };

    // On the line's worker: the exchange's end into the state, at once.
    void exchangeDone(int line, const KeyResult &result);
    // On the hub's thread: the ends judged so far, to exchangeEnded().
    void deliverEnds();
    void changed();

    QVector<Device> mDevices;
    QVector<State> mStates;
    std::vector<Line> mLines;
    // Standard locks rather than Qt's, so that ThreadSanitizer sees them: Qt is not instrumented.
    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    QVector<Ended> mEnded; // judged, not yet delivered
    quint64 mVersion = 1;
    bool mStopped = false;
};

#endif
