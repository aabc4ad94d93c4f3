#ifndef TARN57K_MAINWINDOW_H
#define TARN57K_MAINWINDOW_H

#include "exchangestatus.h"
#include "mythread.h"
#include "rememberedconnections.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

class MainWindowForm;
class QStringListModel;

// Where the window starts: on the connection string of its command line, if one was given, or
// else on the last one that got a screen, kept in the settings at location (the user's own when
// empty).
struct WindowStart
{
    QString connection;
    QString settingsLocation;
};

// The front panel: the device's screen and its three keys. Each accepted press hands the
// connection string and the key to the worker; presses while an exchange runs are dropped. The
// status bar says what became of each press, in the words of every front end.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    explicit MainWindow(const WindowStart &start, QWidget *parent = nullptr);
    ~MainWindow() override;

    MyThread mThread;
    MainWindowForm *ui;

    // How often the status bar counts the seconds while a press waits, and the age of the
    // screen in view after a failure.
    static constexpr int BusyTickMs = 100;
    static constexpr int AgeTickMs = 1000;

private:
    void onButtonDw();
    void onButtonUp();
    void onButtonUD();
    void onResponse(const QString &page);
    void startKey(int cmd);
    void onExchangeEnded();
    void showStatus();
    void offerSuggestions(bool refreshPorts);

    ExchangeStatus mStatus;
    QElapsedTimer mBusyClock;
    QElapsedTimer mScreenClock; // valid once a screen has come
    QTimer mStatusTimer;
    // An exchange was started whose end the window has not taken in yet.
    bool mAwaitingEnd = false;
    RememberedConnections mRemembered;
    // Started on a command line's connection string: the remembered one to start on stays.
    bool mKeepLast = false;
    QString mSettingsProblem; // the last one said, so that it is said once
    QString mSettingsNote;    // said after the status until the next press
    QStringListModel *mSuggestions;
    QElapsedTimer mPortsClock;
    QStringList mPorts;
};

#endif
