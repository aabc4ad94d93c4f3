// The viewer's language from the Accept-Language header, which anyone may send: q values
// honoured, wildcards and garbage left out, an oversize header read as none at all. Whatever the
// header, the answer is a language we ship, English when it names none of them.
#include "language.h"
#include "viewerlanguage.h"

#include <QtTest>

// Two table-driven tests: Qt Test runs each test slot once for each row that the slot of the same
// name ending in _data adds. The first table pins the list that names() reads out of a header, the
// second the one language that of() settles on.
class tst_ViewerLanguage : public QObject
{
    Q_OBJECT

private slots:
    void namesBestFirst_data();
    void namesBestFirst();
    void languageChosen_data();
    void languageChosen();
};

void tst_ViewerLanguage::namesBestFirst_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("none") << QByteArray() << QStringList();
    QTest::newRow("Chromium with --lang=ru")
        << QByteArray("ru,en-US;q=0.9,en;q=0.8") << QStringList{"ru", "en-US", "en"};
    // The weight counts, not the place: 0.9, 0.7 and 0.5 put ru-RU before de before en.
    QTest::newRow("q values put the best first, whatever the order")
        << QByteArray("en;q=0.5, ru-RU;q=0.9, de;q=0.7") << QStringList{"ru-RU", "de", "en"};
    // Equal weights need a stable order; a sort free to swap equals could let fr, ru and en change
    // places.
    QTest::newRow("ties keep the header's order")
        << QByteArray("fr;q=0.5,ru;q=0.5,en;q=0.5") << QStringList{"fr", "ru", "en"};
    QTest::newRow("no q is q=1") << QByteArray("en;q=0.999, ru") << QStringList{"ru", "en"};
    QTest::newRow("q=0 is refused, not chosen last")
        << QByteArray("ru;q=0, en;q=0.1") << QStringList{"en"};
    QTest::newRow("q=0.000 is refused too") << QByteArray("ru;q=0.000") << QStringList();
    QTest::newRow("upper-case Q and spaces")
        << QByteArray("  ru ; Q=1.0 ,en ;q=0.3 ") << QStringList{"ru", "en"};
    QTest::newRow("a wildcard names no language") << QByteArray("*, ru;q=0.5") << QStringList{"ru"};
    QTest::newRow("q above 1 is not read") << QByteArray("ru;q=2, en;q=0.1") << QStringList{"en"};
    QTest::newRow("q of 1.5 is not read") << QByteArray("ru;q=1.5") << QStringList();
    // HTTP allows a weight at most three decimals. An item with a malformed weight is dropped
    // whole, neither rounded nor taken as q=1.
    QTest::newRow("q with four decimals is not read") << QByteArray("ru;q=0.1234") << QStringList();
    QTest::newRow("q not a number") << QByteArray("ru;q=abc, en") << QStringList{"en"};
    QTest::newRow("empty q") << QByteArray("ru;q=") << QStringList();
    QTest::newRow("another parameter than q") << QByteArray("ru;level=1, en") << QStringList{"en"};
    QTest::newRow("empty items") << QByteArray(",,ru,,") << QStringList{"ru"};
    // A subtag holds at most eight characters. A bad one takes the whole item with it: the ru
    // before the hyphen is not kept.
    QTest::newRow("a subtag of nine letters")
        << QByteArray("ru-abcdefghi, en") << QStringList{"en"};
    QTest::newRow("digits in the first subtag") << QByteArray("r1, en") << QStringList{"en"};
    QTest::newRow("a digit region") << QByteArray("es-419") << QStringList{"es-419"};
    QTest::newRow("an underscore is not HTTP's") << QByteArray("ru_RU") << QStringList();
    QTest::newRow("markup") << QByteArray("<script>, ru") << QStringList{"ru"};
    QTest::newRow("bytes beyond ASCII") << QByteArray("\xd1\x80\xd1\x83, en") << QStringList{"en"};
    // The size is given because QByteArray would otherwise stop at the NUL and hold just "ru", a
    // valid name.
    QTest::newRow("a NUL cuts nothing open") << QByteArray("ru\0x, en", 8) << QStringList{"en"};
    // MaxItems copies of xx use up the limit, so ru, one item later, is not read. The copies also
    // show that duplicates are kept.
    QTest::newRow("only the first items are read")
        << (QByteArray("xx,").repeated(ViewerLanguage::MaxItems) + "ru")
        << QStringList(QVector<QString>(ViewerLanguage::MaxItems, QStringLiteral("xx")).toList());
    // The 3 bytes of "ru," and MaxHeaderBytes - 3 spaces make exactly the limit; the next row is
    // one byte over it. The spaces form an empty item and add no name.
    QTest::newRow("a header of the longest length is read")
        << (QByteArray("ru,") + QByteArray(ViewerLanguage::MaxHeaderBytes - 3, ' '))
        << QStringList{"ru"};
    QTest::newRow("a longer one is not")
        << (QByteArray("ru,") + QByteArray(ViewerLanguage::MaxHeaderBytes - 2, ' '))
        << QStringList();
}

void tst_ViewerLanguage::namesBestFirst()
{
    QFETCH(QByteArray, header);
    QFETCH(QStringList, names);
    QCOMPARE(ViewerLanguage::names(header), names);
}

void tst_ViewerLanguage::languageChosen_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("language");

    QTest::newRow("no header") << QByteArray() << "en";
    QTest::newRow("Russian") << QByteArray("ru") << "ru";
    QTest::newRow("Russian of Russia") << QByteArray("ru-RU,ru;q=0.9") << "ru";
    QTest::newRow("Russian of Ukraine") << QByteArray("ru-UA") << "ru";
    QTest::newRow("English") << QByteArray("en-US,en;q=0.9") << "en";
    QTest::newRow("English first, Russian after") << QByteArray("en-GB, ru;q=0.8") << "en";
    QTest::newRow("Russian preferred by q") << QByteArray("en;q=0.4, ru;q=0.8") << "ru";
    // de-DE at 1 and de at 0.9 are passed over, and ru at 0.5 is the best of those shipped.
    QTest::newRow("a language we do not ship, then Russian")
        << QByteArray("de-DE,de;q=0.9,ru;q=0.5") << "ru";
    QTest::newRow("only languages we do not ship") << QByteArray("de-DE,fr;q=0.5") << "en";
    QTest::newRow("Russian refused") << QByteArray("ru;q=0") << "en";
    QTest::newRow("a wildcard alone") << QByteArray("*") << "en";
    QTest::newRow("garbage") << QByteArray("\x01\x02;;;==,,;q=") << "en";
    // ru comes first with q=1 and would win if the header were read, so en shows that all of it
    // was ignored. The row is 4099 bytes long and needs MaxHeaderBytes to stay below that.
    QTest::newRow("Russian in an oversize header")
        << (QByteArray("ru,") + QByteArray(4096, 'a')) << "en";
    QTest::newRow("Russian after the items read")
        << (QByteArray("de,").repeated(ViewerLanguage::MaxItems) + "ru") << "en";
    QTest::newRow("POSIX C is no language") << QByteArray("C") << "en";
}

void tst_ViewerLanguage::languageChosen()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, language);
    QCOMPARE(ViewerLanguage::of(header).name(), language);
}

QTEST_GUILESS_MAIN(tst_ViewerLanguage)
#include "tst_viewerlanguage.moc"
