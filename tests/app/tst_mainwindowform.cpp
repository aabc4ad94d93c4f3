/*
 * Checks what MainWindowForm builds on a QMainWindow: sizes, positions, fonts, the blank document
 * and the translated texts. Before each test a new window is given to setupForm, which fills in
 * the form's widget pointers, and the tests compare those with what the window itself reports. No
 * event loop, device or visible window takes part. Two tests set up a window and form of their
 * own, because something has to be in place before setupForm runs.
 */
#include "mainwindowform.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTranslator>

namespace {

// Marks every text that goes through the application's translation with its context.
class MarkingTranslator : public QTranslator
{
public:
    // A translator without a loaded file calls itself empty, and installTranslator then returns
    // false; this override makes the installation succeed.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        // Only plain texts are marked, n being -1 when there is no plural form. For others the
        // null string means "no translation", so the source text would appear without its marker
        // and the comparison would fail.
        if (disambiguation || n != -1)
            return QString();
        return QString::fromUtf8(context) + QLatin1Char('|') + QString::fromUtf8(sourceText);
    }
};

// QFont::family gives the name that was asked for, so this holds on machines where the font is not
// installed. A failed check leaves only this helper, and the calling test goes on.
void verifyBoldCourier(const QFont &font, int pointSize)
{
    QCOMPARE(font.family(), QStringLiteral("Courier New"));
    QCOMPARE(font.pointSize(), pointSize);
    QVERIFY(font.bold());
    // 75 is QFont::Bold on Qt 5's weight scale.
    QCOMPARE(font.weight(), 75);
}

} // namespace

class tst_MainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void window();
    void windowKeepsItsName();
    void sizeIsBounded();
    void widgets_data();
    void widgets();
    void fonts();
    void statusbar();
    void initialDocumentIsOneEmptyCentredLine();
    void textsAreTranslatable();

private:
    QMainWindow *mWindow = nullptr;
    // Reused from test to test: setupForm points it at the new window's widgets. Between cleanup
    // and the next init its pointers lead to deleted widgets.
    MainWindowForm mForm;
};

void tst_MainWindowForm::init()
{
    mWindow = new QMainWindow;
    mForm.setupForm(mWindow);
}

void tst_MainWindowForm::cleanup()
{
    // The widgets are the window's children and go with it.
    delete mWindow;
}

void tst_MainWindowForm::window()
{
    QCOMPARE(mWindow->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(mWindow->windowTitle(), QStringLiteral("Tarn57K"));
    QCOMPARE(mWindow->size(), QSize(482, 250));
    QCOMPARE(mWindow->maximumSize(), QSize(550, 250));
    const QSizePolicy policy = mWindow->sizePolicy();
    QCOMPARE(policy.horizontalPolicy(), QSizePolicy::Ignored);
    QCOMPARE(policy.verticalPolicy(), QSizePolicy::Ignored);
    QCOMPARE(policy.horizontalStretch(), 0);
    QCOMPARE(policy.verticalStretch(), 0);
    QVERIFY(!policy.hasHeightForWidth());
    QVERIFY(!mWindow->autoFillBackground());
    QCOMPARE(mWindow->centralWidget(), mForm.centralwidget);
    QVERIFY(!mForm.centralwidget->layout());
    // Searched for with findChild because QMainWindow::menuBar would create a menu bar when there
    // is none.
    QVERIFY(!mWindow->findChild<QMenuBar *>());
}

// A caller may have named the window or set height-for-width on it before setupForm; both must
// survive. This needs its own window, as the one from init started out without either.
void tst_MainWindowForm::windowKeepsItsName()
{
    QMainWindow named;
    named.setObjectName(QStringLiteral("panel"));
    QSizePolicy heightForWidth = named.sizePolicy();
    heightForWidth.setHeightForWidth(true);
    named.setSizePolicy(heightForWidth);
    MainWindowForm form;
    form.setupForm(&named);
    QCOMPARE(named.objectName(), QStringLiteral("panel"));
    QVERIFY(named.sizePolicy().hasHeightForWidth());
}

// No layout manages the controls: the window grows only up to its maximum and they stay put.
void tst_MainWindowForm::sizeIsBounded()
{
    // Qt cuts the request of 900 by 700 down to the maximum of 550 by 250.
    mWindow->resize(900, 700);
    QCOMPARE(mWindow->size(), QSize(550, 250));
    QCOMPARE(mForm.pushButtonUD->geometry(), QRect(280, 160, 191, 25));
}

// The numbers fit together: the line edit ends at 10 + 461 = 471, as do > (380 + 91) and <> (280 +
// 191). The view ends at 10 + 261 = 271, 9 pixels before the buttons begin. Change one geometry
// and its neighbours may need to follow.
void tst_MainWindowForm::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("screen view left, below the line edit")
        << "textBrowser"
        << "QTextBrowser" << QRect(10, 40, 261, 171) << QString();
    QTest::newRow("< at the right") << "pushButtonDw"
                                    << "QPushButton" << QRect(280, 130, 91, 25) << "<";
    QTest::newRow("> beside <") << "pushButtonUp"
                                << "QPushButton" << QRect(380, 130, 91, 25) << ">";
    QTest::newRow("<> below both") << "pushButtonUD"
                                   << "QPushButton" << QRect(280, 160, 191, 25) << "<>";
    QTest::newRow("line edit across the top, empty")
        << "lineEditConn"
        << "QLineEdit" << QRect(10, 10, 461, 25) << QString();
}

void tst_MainWindowForm::widgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    const QList<QWidget *> fields = {mForm.textBrowser, mForm.pushButtonDw, mForm.pushButtonUp,
                                     mForm.pushButtonUD, mForm.lineEditConn};
    // Only direct children count, so a widget of the same name deeper inside another would not
    // pass.
    QWidget *widget = mForm.centralwidget->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(widget);
    // Ties the two ways to reach a widget together: the one found by name must be one the form
    // points to.
    QVERIFY(fields.contains(widget));
    // The exact class name is compared, which a cast would not do, since a cast accepts subclasses
    // too.
    QCOMPARE(widget->metaObject()->className(), qPrintable(className));
    QCOMPARE(widget->geometry(), geometry);
    // The text column is used for buttons and the line edit; the view's content has its own test
    // in initialDocumentIsOneEmptyCentredLine.
    if (auto *button = qobject_cast<QPushButton *>(widget))
        QCOMPARE(button->text(), text);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(edit->text(), text);
}

void tst_MainWindowForm::fonts()
{
    verifyBoldCourier(mWindow->font(), 10);
    verifyBoldCourier(mForm.textBrowser->font(), 14);
    QVERIFY(!mForm.textBrowser->font().italic());
    QVERIFY(!mForm.textBrowser->font().underline());
    // Qt sets this attribute when a widget is given a font of its own, so the view's size does not
    // come from the window.
    QVERIFY(mForm.textBrowser->testAttribute(Qt::WA_SetFont));

    // Pages name no font, so the view's font is what the device's screen is drawn in.
    mForm.textBrowser->setHtml(QStringLiteral("<html><body><p>Menu</p></body></html>"));
    // The format of the first piece of text in the first paragraph.
    const QTextCharFormat format =
        mForm.textBrowser->document()->begin().begin().fragment().charFormat();
    // The fragment's format holds only what the page states; resolve fills in the rest from the
    // document's default font, giving the font the text is drawn with.
    verifyBoldCourier(format.font().resolve(mForm.textBrowser->document()->defaultFont()), 14);

    for (QWidget *inherits :
         {static_cast<QWidget *>(mForm.pushButtonDw), static_cast<QWidget *>(mForm.pushButtonUp),
          static_cast<QWidget *>(mForm.pushButtonUD), static_cast<QWidget *>(mForm.lineEditConn)}) {
        // The size 10 must come from the window. With a font of their own these widgets would no
        // longer follow a change of the window's font.
        QVERIFY2(!inherits->testAttribute(Qt::WA_SetFont), qPrintable(inherits->objectName()));
        verifyBoldCourier(inherits->font(), 10);
    }
}

void tst_MainWindowForm::statusbar()
{
    QCOMPARE(mForm.statusbar->objectName(), QStringLiteral("statusbar"));
    QCOMPARE(mForm.statusbar->parentWidget(), mWindow);
    // QMainWindow::statusBar would make a new bar if none were set, so it has to be the form's
    // own.
    QCOMPARE(mWindow->statusBar(), mForm.statusbar);
    QCOMPARE(mForm.statusbar->maximumSize(), QSize(480, 250));
    QVERIFY(mForm.statusbar->testAttribute(Qt::WA_SetFont));
    verifyBoldCourier(mForm.statusbar->font(), 10);
    QVERIFY(mForm.statusbar->currentMessage().isEmpty());
    QCOMPARE(mForm.centralwidget->objectName(), QStringLiteral("centralwidget"));
}

void tst_MainWindowForm::initialDocumentIsOneEmptyCentredLine()
{
    const QTextDocument *document = mForm.textBrowser->document();
    // A line separator breaks a line without starting a new paragraph, so the document still
    // counts one block.
    QCOMPARE(document->blockCount(), 1);
    const QTextBlock line = document->firstBlock();
    // Qt keeps the form's lone <br /> as a line separator: nothing visible.
    QCOMPARE(line.text(), QString(QChar::LineSeparator));
    QCOMPARE(line.blockFormat().alignment(), Qt::AlignHCenter);
    QCOMPARE(line.blockFormat().topMargin(), 12.0);
    QCOMPARE(line.blockFormat().bottomMargin(), 12.0);
    QCOMPARE(line.blockFormat().leftMargin(), 0.0);
    QCOMPARE(line.blockFormat().indent(), 0);
    // The integer division gives 75, the same weight that verifyBoldCourier expects.
    QCOMPARE(line.charFormat().fontWeight(), 600 / 8); // CSS 600 is QFont::DemiBold
    QCOMPARE(line.charFormat().fontPointSize(), 14.0);
}

void tst_MainWindowForm::textsAreTranslatable()
{
    // The translator has to be installed before setupForm, which is when the texts are looked up,
    // and is removed right after so that it cannot mark anything else.
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QMainWindow window;
    MainWindowForm form;
    form.setupForm(&window);
    QCoreApplication::removeTranslator(&translator);

    // The context before the bar is part of the key that translation files use, so a changed
    // context would leave existing translations unused.
    QCOMPARE(window.windowTitle(), QStringLiteral("MainWindow|Tarn57K"));
    QCOMPARE(form.pushButtonDw->text(), QStringLiteral("MainWindow|<"));
    QCOMPARE(form.pushButtonUp->text(), QStringLiteral("MainWindow|>"));
    QCOMPARE(form.pushButtonUD->text(), QStringLiteral("MainWindow|<>"));
    // The blank document is translated too: the marker shows as text in front of it.
    QVERIFY(form.textBrowser->toPlainText().startsWith(QStringLiteral("MainWindow|")));
}

// Widgets need a QApplication, which this main function creates.
QTEST_MAIN(tst_MainWindowForm)
#include "tst_mainwindowform.moc"
