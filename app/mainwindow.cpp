#include "mainwindow.h"

#include "connectionsettings.h"
#include "keyframe.h"
#include "mainwindowform.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent, Qt::WindowFlags())
{
    ui = new MainWindowForm;
    ui->setupForm(this);

    connect(ui->pushButtonDw, &QPushButton::clicked, this, &MainWindow::onButtonDw,
            Qt::AutoConnection);
    connect(ui->pushButtonUp, &QPushButton::clicked, this, &MainWindow::onButtonUp,
            Qt::AutoConnection);
    connect(ui->pushButtonUD, &QPushButton::clicked, this, &MainWindow::onButtonUD,
            Qt::AutoConnection);
    connect(&mThread, &MyThread::response, this, &MainWindow::onResponse, Qt::AutoConnection);

    // The keys press the buttons. A focused line edit claims Left and Right through
    // ShortcutOverride, so there they still move its cursor.
    const struct
    {
        QKeySequence key;
        QPushButton *button;
    } keys[] = {{Qt::Key_Left, ui->pushButtonDw},
                {Qt::Key_Right, ui->pushButtonUp},
                {Qt::Key_Return, ui->pushButtonUD},
                {Qt::Key_Enter, ui->pushButtonUD}};
    for (const auto &k : keys)
        connect(new QShortcut(k.key, this), &QShortcut::activated, k.button, &QPushButton::click);

    ui->lineEditConn->setText(QLatin1String(ConnectionSettings::DefaultConnection));
}

MainWindow::~MainWindow()
{
    // A QThread destroyed while it runs aborts the process; the link gives up at its next poll.
    mThread.requestInterruption();
    mThread.wait();
    delete ui;
}

void MainWindow::onButtonDw()
{
    startKey(Dw);
}

void MainWindow::onButtonUp()
{
    startKey(Up);
}

void MainWindow::onButtonUD()
{
    startKey(UD);
}

void MainWindow::startKey(int cmd)
{
    if (mThread.isRunning())
        return;
    mThread.mConnStr = ui->lineEditConn->text();
    mThread.startCommand(cmd);
}

void MainWindow::onResponse(const QString &page)
{
    ui->textBrowser->setHtml(page);
}
