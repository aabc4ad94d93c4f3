/*
 * Checks how counted, numbered and nested texts come out in English and Russian, and how a list of
 * language names settles on one of the two. A Phrase keeps its pattern and arguments apart until a
 * language is asked for, so the tests build one phrase and render it several ways. Most tests call
 * the library directly with fixed inputs; the last one runs the project's translation script as a
 * separate process. No test chooses a language for the program, and the check of shown() relies on
 * that.
 */
#include "language.h"
#include "linkresult.h"
#include "phrase.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

class TestWords : public QObject
{
    Q_OBJECT

private slots:
    void countsTakeEachLanguagesPluralForms_data();
    void countsTakeEachLanguagesPluralForms();
    void decimalsTakeTheLanguagesSign();
    void argumentsFillInOnePass_data();
    void argumentsFillInOnePass();
    void phrasesNestAndStayVerbatim();
    void languageForNames_data();
    void languageForNames();
    void cataloguesAreWholeAndCurrent();
};

// English needs two forms, Russian three. The Russian form follows the last digit, except that 11
// to 14 take the form of 5, also at the end of a larger number: 21 goes with 1, but 111 ends in 11
// and goes with 5.
void TestWords::countsTakeEachLanguagesPluralForms_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");

    QTest::newRow("1") << 1 << "1 byte" << QString::fromUtf8("1 байт");
    QTest::newRow("2") << 2 << "2 bytes" << QString::fromUtf8("2 байта");
    QTest::newRow("5") << 5 << "5 bytes" << QString::fromUtf8("5 байт");
    QTest::newRow("11, not as 1") << 11 << "11 bytes" << QString::fromUtf8("11 байт");
    QTest::newRow("21, as 1") << 21 << "21 bytes" << QString::fromUtf8("21 байт");
    QTest::newRow("22, as 2") << 22 << "22 bytes" << QString::fromUtf8("22 байта");
    QTest::newRow("25") << 25 << "25 bytes" << QString::fromUtf8("25 байт");
    QTest::newRow("111, as 5") << 111 << "111 bytes" << QString::fromUtf8("111 байт");
    QTest::newRow("0") << 0 << "0 bytes" << QString::fromUtf8("0 байт");
}

void TestWords::countsTakeEachLanguagesPluralForms()
{
    QFETCH(int, count);
    QFETCH(QString, english);
    QFETCH(QString, russian);

    QCOMPARE(bytesPhrase(count).english(), english);
    // The plain-text helper must agree with the phrase, here in English since no language was
    // chosen.
    QCOMPARE(bytesText(count), english);
    QCOMPARE(bytesPhrase(count).in(Language::forNames({"ru-RU"})), russian);
    // Without a choice made, a program speaks English.
    QCOMPARE(bytesPhrase(count).shown(), english);
}

void TestWords::decimalsTakeTheLanguagesSign()
{
    // The second argument of arg() is the number of decimals. The context "Test" has no Russian
    // text, so the words stay English and only the decimal sign changes, to a comma.
    const Phrase phrase = Phrase("Test", "within %1 s").arg(6.1, 1);
    QCOMPARE(phrase.english(), QStringLiteral("within 6.1 s"));
    QCOMPARE(phrase.in(Language::forNames({"ru"})), QStringLiteral("within 6,1 s"));
    // Whole numbers never take a group separator ("10 000" in Russian).
    QCOMPARE(Phrase("Test", "%1 ms").arg(10000).in(Language::forNames({"ru"})),
             QStringLiteral("10000 ms"));
}

// Markers count from 1, so %1 takes the first of the arguments. Text put in for a marker is not
// searched again, which matters for paths and other outside text holding percent signs.
void TestWords::argumentsFillInOnePass_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");

    QTest::newRow("in order") << "%1 of %2" << QStringList{"a", "b"} << "a of b";
    QTest::newRow("out of order, as a translation may put them")
        << "%2 из %1" << QStringList{"a", "b"} << QString::fromUtf8("b из a");
    QTest::newRow("a marker inside an argument stays")
        << "GET %1 (%2)" << QStringList{"/a%251b", "404"} << "GET /a%251b (404)";
    // Only one argument is given, so %3 has nothing to take and is left as written rather than
    // emptied.
    QTest::newRow("a marker without an argument stays") << "%1 %3" << QStringList{"x"} << "x %3";
    QTest::newRow("a percent sign alone stays") << "100 % of %1" << QStringList{"x"}
                                                << "100 % of x";
    // Both digits belong to the marker: %10 takes the tenth argument, "j". Read as %1 followed by
    // a zero it would give "a0".
    QTest::newRow("two digits") << "%10" << QStringList{"a", "b", "c", "d", "e", "f", "g", "h",
                                                          "i", "j"}
                                << "j";
}

void TestWords::argumentsFillInOnePass()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, arguments);
    QFETCH(QString, text);
    QCOMPARE(fillArguments(pattern, arguments), text);
}

void TestWords::phrasesNestAndStayVerbatim()
{
    // The inner phrase is passed as a phrase, not as finished text, so it is put into the outer
    // one's language: 22 takes the Russian form for 2 even though the outer words have no
    // translation. The string "%1" passed second must come out unchanged.
    const Phrase inner = bytesPhrase(22);
    const Phrase outer = Phrase("Test", "reply of %1 from %2").arg(inner).arg(QStringLiteral("%1"));
    QCOMPARE(outer.english(), QStringLiteral("reply of 22 bytes from %1"));
    QCOMPARE(outer.in(Language::forNames({"ru"})),
             QString::fromUtf8("reply of 22 байта from %1"));
    // The text looks like a pattern with a count, yet it must pass through untouched, marker
    // included, even when Russian is asked for.
    QCOMPARE(Phrase::verbatim(QStringLiteral("%n byte(s)")).in(Language::forNames({"ru"})),
             QStringLiteral("%n byte(s)"));
    QVERIFY(Phrase().isEmpty());
    QVERIFY(!Phrase::verbatim(QStringLiteral("x")).isEmpty());
}

// Names are tried in order and the first whose language is supported wins, whatever its country or
// encoding part. If none fits, or the list is empty, the answer is English.
void TestWords::languageForNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("language");

    QTest::newRow("nothing: English") << QStringList{} << "en";
    QTest::newRow("a browser's ru-RU") << QStringList{"ru-RU", "ru", "en-US"} << "ru";
    QTest::newRow("POSIX ru_RU.UTF-8") << QStringList{"ru_RU.UTF-8"} << "ru";
    QTest::newRow("ru_UA: the language when not the country") << QStringList{"ru_UA"} << "ru";
    QTest::newRow("one we do not ship, then Russian") << QStringList{"de-DE", "ru"} << "ru";
    QTest::newRow("English before Russian") << QStringList{"en-GB", "ru"} << "en";
    QTest::newRow("C") << QStringList{"C"} << "en";
    QTest::newRow("POSIX") << QStringList{"POSIX"} << "en";
    QTest::newRow("unknown only") << QStringList{"fr-FR", "xx"} << "en";
    QTest::newRow("a wildcard") << QStringList{"*"} << "en";
}

void TestWords::languageForNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, language);
    QCOMPARE(Language::forNames(names).name(), language);
}

// The catalogues hold a finished translation of every text the code marks, and nothing more:
// lupdate run over the sources into a copy changes nothing.
void TestWords::cataloguesAreWholeAndCurrent()
{
    QProcess check;
    // Standard error is merged into standard output, so the single readAll() below shows
    // everything the script printed when the check fails.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral(TARN57K_SOURCE_DIR "/scripts/translations"), {"--check"});
    QVERIFY2(check.waitForStarted(), qPrintable(check.errorString()));
    // Up to two minutes, in place of the 30 seconds Qt waits by default.
    QVERIFY(check.waitForFinished(120000));
    // Both conditions are needed: after a crash the exit code means nothing.
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
             check.readAll().constData());
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestWords)
#include "tst_words.moc"
