/*
 * Builds the main window's widgets at fixed pixel positions, with no layout, and then fills in
 * their texts. setupForm() runs once and has to come before the widget pointers are used; it calls
 * retranslateForm() when all widgets exist. Each widget has the window or its central widget as
 * parent, so Qt deletes them with the window and the form frees nothing.
 */
#include "mainwindowform.h"

#include "elidingstatusbar.h"

#include <QCoreApplication>
#include <QFont>
#include <QLineEdit>
#include <QMainWindow>
#include <QMetaObject>
#include <QPushButton>
#include <QSizePolicy>
#include <QStatusBar>
#include <QTextBrowser>
#include <QWidget>

void MainWindowForm::setupForm(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QString::fromUtf8("MainWindow"));
    window->resize(482, 250);
    QSizePolicy sizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    sizePolicy.setHorizontalStretch(0);
    sizePolicy.setVerticalStretch(0);
    sizePolicy.setHeightForWidth(window->sizePolicy().hasHeightForWidth());
    window->setSizePolicy(sizePolicy);
    // The window opens at 482 by 250 and may widen to 550, but it cannot grow taller.
    window->setMaximumSize(QSize(550, 250));
    QFont font;
    font.setFamily(QString::fromUtf8("Courier New"));
    font.setPointSize(10);
    font.setBold(true);
    font.setWeight(75);
    window->setFont(font);
    window->setAutoFillBackground(false);

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QString::fromUtf8("centralwidget"));

    textBrowser = new QTextBrowser(centralwidget);
    textBrowser->setObjectName(QString::fromUtf8("textBrowser"));
    // The positions depend on each other: the screen ends at x = 271 and the buttons begin at 280.
    // The upper pair ends at 380 + 91 = 471, as do the wide button (280 + 191) and the line edit
    // (10 + 461). Moving one means moving the others.
    textBrowser->setGeometry(QRect(10, 40, 261, 171));
    QFont font1;
    font1.setFamily(QString::fromUtf8("Courier New"));
    font1.setPointSize(14);
    font1.setBold(true);
    font1.setItalic(false);
    font1.setUnderline(false);
    font1.setWeight(75);
    textBrowser->setFont(font1);

    pushButtonDw = new QPushButton(centralwidget);
    pushButtonDw->setObjectName(QString::fromUtf8("pushButtonDw"));
    pushButtonDw->setGeometry(QRect(280, 130, 91, 25));

    pushButtonUp = new QPushButton(centralwidget);
    pushButtonUp->setObjectName(QString::fromUtf8("pushButtonUp"));
    pushButtonUp->setGeometry(QRect(380, 130, 91, 25));

    pushButtonUD = new QPushButton(centralwidget);
    pushButtonUD->setObjectName(QString::fromUtf8("pushButtonUD"));
    pushButtonUD->setGeometry(QRect(280, 160, 191, 25));

    lineEditConn = new QLineEdit(centralwidget);
    lineEditConn->setObjectName(QString::fromUtf8("lineEditConn"));
    lineEditConn->setGeometry(QRect(10, 10, 461, 25));

    window->setCentralWidget(centralwidget);

    // Set explicitly, since QMainWindow::statusBar() would otherwise create a plain QStatusBar on
    // first use, and long messages would be cut off.
    statusbar = new ElidingStatusBar(window);
    statusbar->setObjectName(QString::fromUtf8("statusbar"));
    statusbar->setMaximumSize(QSize(480, 250));
    statusbar->setFont(font);
    window->setStatusBar(statusbar);

    retranslateForm(window);

    // Connects slots named on_<object>_<signal>, so the object names have to be set by now.
    // MainWindow's handlers are not named that way and are connected in its constructor.
    QMetaObject::connectSlotsByName(window);
}

// Calling this again puts the blank page back over a screen already shown. The line edit is left
// alone; MainWindow sets its text.
void MainWindowForm::retranslateForm(QMainWindow *window)
{
    window->setWindowTitle(QCoreApplication::translate("MainWindow", "Tarn57K", nullptr));
    // The blank screen in the rich-text form that Qt writes itself: one empty centred line.
    textBrowser->setHtml(QCoreApplication::translate(
        "MainWindow",
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
        "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
        "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
        "p, li { white-space: pre-wrap; }\n"
        "</style></head><body style=\" font-family:'Courier New','Courier New'; font-size:14pt; "
        "font-weight:600; font-style:normal;\">\n"
        "<p align=\"center\" style=\" margin-top:12px; margin-bottom:12px; margin-left:0px; "
        "margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" "
        "font-family:'Courier New','Liberation Mono';\"><br /></span></p></body></html>",
        nullptr));
    pushButtonDw->setText(QCoreApplication::translate("MainWindow", "<", nullptr));
    pushButtonUp->setText(QCoreApplication::translate("MainWindow", ">", nullptr));
    pushButtonUD->setText(QCoreApplication::translate("MainWindow", "<>", nullptr));
}
