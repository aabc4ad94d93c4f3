#ifndef TARN57K_MAINWINDOW_H
#define TARN57K_MAINWINDOW_H

#include "mythread.h"

#include <QMainWindow>

class MainWindowForm;

// The front panel: the device's screen and its three keys. Each accepted press hands the
// connection string and the key to the worker; presses while an exchange runs are dropped.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    MyThread mThread;
    MainWindowForm *ui;

private:
    void onButtonDw();
    void onButtonUp();
    void onButtonUD();
    void onResponse(const QString &page);
    void startKey(int cmd);
};

#endif
