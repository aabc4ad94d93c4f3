// SignalPipe: signals turned into events of the event loop, and the handlers it replaced put
// back.
#include "signalpipe.h"

#include <QtTest>

#include <cerrno>
#include <csignal>

namespace {

volatile sig_atomic_t handledByOwn = 0;
void ownHandler(int)
{
    handledByOwn = 1;
}

using Handler = void (*)(int);

// The handler a signal has now.
Handler currentHandler(int number)
{
    struct sigaction action = {};
    ::sigaction(number, nullptr, &action);
    return action.sa_handler;
}

QList<int> numbers(const QSignalSpy &spy)
{
    QList<int> caught;
    for (const QList<QVariant> &arguments : spy)
        caught << arguments.at(0).toInt();
    return caught;
}

} // namespace

class TestSignalPipe : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void signalsBecomeEventsInOrder_data();
    void signalsBecomeEventsInOrder();
    void aFullPipeNeitherBlocksNorTouchesErrno();
    void uncatchableSignalsAreRefused_data();
    void uncatchableSignalsAreRefused();
    void previousHandlersComeBack_data();
    void previousHandlersComeBack();
    void aSecondPipeWorksAfterTheFirst();
};

void TestSignalPipe::init()
{
    for (const int number : {SIGUSR1, SIGUSR2, SIGHUP})
        ::signal(number, SIG_DFL);
}

void TestSignalPipe::signalsBecomeEventsInOrder_data()
{
    QTest::addColumn<QVector<int>>("watched");
    QTest::addColumn<QList<int>>("raised");

    QTest::newRow("one signal") << QVector<int>{SIGUSR1} << QList<int>{SIGUSR1};
    QTest::newRow("several signals, each with its number")
        << QVector<int>{SIGUSR1, SIGUSR2, SIGHUP} << QList<int>{SIGHUP, SIGUSR1, SIGUSR2};
    QTest::newRow("the same signal again and again, none merged")
        << QVector<int>{SIGUSR1, SIGUSR2}
        << QList<int>{SIGUSR1, SIGUSR1, SIGUSR2, SIGUSR1, SIGUSR1};
}

// The handler only writes to the pipe: nothing is emitted before the event loop runs, and then
// every signal raised is there, in the order raised.
void TestSignalPipe::signalsBecomeEventsInOrder()
{
    QFETCH(QVector<int>, watched);
    QFETCH(QList<int>, raised);

    SignalPipe pipe;
    QSignalSpy caught(&pipe, &SignalPipe::caught);
    QVERIFY(caught.isValid());
    QString error;
    QVERIFY2(pipe.watch(watched, &error), qPrintable(error));
    for (const int number : qAsConst(raised))
        QCOMPARE(::raise(number), 0);
    QCOMPARE(caught.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(caught.count(), raised.size(), 10000);
    QCOMPARE(numbers(caught), raised);
}

// A signal raised while the pipe is full finds the handler unable to write: it must neither
// block (the process would hang inside the handler) nor leave errno changed under the code it
// interrupted. What the pipe holds still reaches the event loop, and later signals too.
void TestSignalPipe::aFullPipeNeitherBlocksNorTouchesErrno()
{
    SignalPipe pipe;
    QSignalSpy caught(&pipe, &SignalPipe::caught);
    QString error;
    QVERIFY2(pipe.watch({SIGUSR1, SIGUSR2}, &error), qPrintable(error));
    // More than a Linux pipe holds at most by default (64 KiB, a byte a signal).
    const int raised = 70000;
    int failed = 0;
    int errnoChanged = 0;
    for (int i = 0; i < raised; ++i) {
        errno = EDOM;
        failed += ::raise(SIGUSR1) != 0 ? 1 : 0;
        errnoChanged += errno != EDOM ? 1 : 0;
    }
    QCOMPARE(failed, 0);
    QCOMPARE(errnoChanged, 0);
    // What the pipe held is read in one go; the rest was lost.
    QTRY_VERIFY_WITH_TIMEOUT(caught.count() >= 4096, 10000);
    QVERIFY2(caught.count() < raised, qPrintable(QString::number(caught.count())));
    QVERIFY(numbers(caught).count(SIGUSR1) == caught.count());

    caught.clear();
    QCOMPARE(::raise(SIGUSR2), 0);
    QVERIFY(caught.wait(10000));
    QCOMPARE(numbers(caught), QList<int>{SIGUSR2});
}

void TestSignalPipe::uncatchableSignalsAreRefused_data()
{
    QTest::addColumn<QVector<int>>("numbers");
    QTest::addColumn<int>("refused");

    QTest::newRow("SIGKILL") << QVector<int>{SIGKILL} << int(SIGKILL);
    QTest::newRow("SIGSTOP after a good one") << QVector<int>{SIGUSR1, SIGSTOP} << int(SIGSTOP);
    QTest::newRow("no such signal") << QVector<int>{1000} << 1000;
}

// The reason names the signal, and what was caught before the refusal is still put back.
void TestSignalPipe::uncatchableSignalsAreRefused()
{
    QFETCH(QVector<int>, numbers);
    QFETCH(int, refused);

    {
        SignalPipe pipe;
        QString error;
        QVERIFY(!pipe.watch(numbers, &error));
        QVERIFY2(error.startsWith(QStringLiteral("cannot catch signal %1: ").arg(refused)),
                 qPrintable(error));
    }
    QVERIFY(currentHandler(SIGUSR1) == SIG_DFL);
}

void TestSignalPipe::previousHandlersComeBack_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("ignored");

    QTest::newRow("a handler of the program's own") << int(SIGUSR1) << false;
    QTest::newRow("ignored") << int(SIGHUP) << true;
}

void TestSignalPipe::previousHandlersComeBack()
{
    QFETCH(int, number);
    QFETCH(bool, ignored);

    const Handler previous = ignored ? SIG_IGN : ownHandler;
    ::signal(number, previous);
    {
        SignalPipe pipe;
        QString error;
        QVERIFY2(pipe.watch({number}, &error), qPrintable(error));
        QVERIFY(currentHandler(number) != previous);
    }
    QVERIFY(currentHandler(number) == previous);
    handledByOwn = 0;
    QCOMPARE(::raise(number), 0);
    QCOMPARE(int(handledByOwn), ignored ? 0 : 1);
}

// One at a time in a process, but one after another: the second makes its pipe anew.
void TestSignalPipe::aSecondPipeWorksAfterTheFirst()
{
    for (int round = 0; round < 2; ++round) {
        SignalPipe pipe;
        QSignalSpy caught(&pipe, &SignalPipe::caught);
        QString error;
        QVERIFY2(pipe.watch({SIGUSR2}, &error), qPrintable(error));
        QCOMPARE(::raise(SIGUSR2), 0);
        QVERIFY(caught.wait(10000));
        QCOMPARE(numbers(caught), QList<int>{SIGUSR2});
    }
}

QTEST_GUILESS_MAIN(TestSignalPipe)
#include "tst_signalpipe.moc"
