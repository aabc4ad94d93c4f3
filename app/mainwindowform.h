#ifndef TARN57K_MAINWINDOWFORM_H
#define TARN57K_MAINWINDOWFORM_H

class QLineEdit;
class QMainWindow;
class QPushButton;
class QStatusBar;
class QTextBrowser;
class QWidget;

// The main window's widgets, placed with absolute geometry. The record does not own them: they
// belong to the window through Qt's parent chain.
class MainWindowForm
{
public:
    QWidget *centralwidget;
    QTextBrowser *textBrowser;
    QPushButton *pushButtonDw;
    QPushButton *pushButtonUp;
    QPushButton *pushButtonUD;
    QLineEdit *lineEditConn;
    QStatusBar *statusbar;

    void setupForm(QMainWindow *window);
    void retranslateForm(QMainWindow *window);
};

#endif
