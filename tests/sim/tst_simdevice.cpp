// The simulated device without its transports: what its screens hold and how it picks key
// requests out of a byte stream.

#include "devicemenu.h"
#include "frames.h"
#include "simdevice.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The CRC goes on low byte first: 0x78B1 is appended as B1 78. The array is taken by value, so the
// caller's copy stays without a CRC.
QByteArray withCrc(QByteArray bytes)
{
    quint16 crc;
    crc16(crc, bytes.constData(), bytes.size());
    bytes += char(crc & 0xFF);
    bytes += char(crc >> 8);
    return bytes;
}

// 0x07 is left out because it would end the screen early. The parameter must be unsigned: as a
// signed char, a letter byte would be negative and fail the last test.
bool isShown(unsigned char b)
{
    return (b >= 0x01 && b <= 0x05) || b == 0x0A || (b >= 0x20 && b <= 0x7E) || b >= 0xC0;
}

} // namespace

// The first tests use DeviceMenu alone; the framing tests feed SimDevice::receive() from a buffer
// that the test owns and keeps between calls.
class tst_SimDevice : public QObject
{
    Q_OBJECT

private slots:
    void everyScreenFitsTheView();
    void encode_data();
    void encode();
    void contrastStaysInRange();
    void framing_data();
    void framing();
    void junkIsNotKeptForEver();
};

// The view shows about 16 characters on 6 lines; a screen byte outside the classes that render
// as text or colour would show as nothing or as "?".
void tst_SimDevice::everyScreenFitsTheView()
{
    DeviceMenu menu;
    QVector<QByteArray> screens;
    // A fixed moment keeps the run repeatable, and its day, month and hour all need two digits.
    const QDateTime now(QDate(2026, 12, 31), QTime(23, 59, 59));
    for (int item = 0; item < DeviceMenu::ItemCount; ++item) {
        screens << menu.screen(now);
        menu.press(UD);
        screens << menu.screen(now);
        // The second UD leaves the opened screen, so that Up moves on to another item instead of
        // acting inside this one, as it does on the contrast setting.
        menu.press(UD);
        menu.press(Up);
    }
    QSet<int> codes;
    for (const QByteArray &screen : qAsConst(screens)) {
        // A line feed at the very end counts as one more, empty line, so six lines that are all
        // ended would fail.
        const QList<QByteArray> lines = screen.split('\n');
        QVERIFY2(lines.size() <= 6, screen.constData());
        for (const QByteArray &line : lines) {
            int visible = 0;
            for (const char c : line) {
                const auto b = static_cast<unsigned char>(c);
                QVERIFY2(isShown(b), qPrintable(QString::number(b, 16)));
                // isShown() has already ruled out 0x00, so this is a colour code from 1 to 5,
                // which takes up no place on the line.
                if (b <= 0x05)
                    codes << b;
                else
                    ++visible;
            }
            QVERIFY2(visible <= 16, line.constData());
        }
    }
    // Taken together, the screens must use all five codes, so that the simulator exercises every
    // colour.
    QCOMPARE(codes, QSet<int>({1, 2, 3, 4, 5}));
}

void tst_SimDevice::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // The byte is the letter's distance from U+0410 plus 0xC0: Д is U+0414, so 0xC4.
    QTest::newRow("a Russian word")
        << QStringLiteral("Давление") << QByteArray::fromHex("c4e0e2ebe5ede8e5");
    QTest::newRow("first and last letters of both cases")
        << QStringLiteral("АЯая") << QByteArray::fromHex("c0dfe0ff");
    QTest::newRow("ASCII passes unchanged")
        << QStringLiteral("<&> 12:30") << QByteArray("<&> 12:30");
    // Each unknown character gives exactly one '?', which keeps the length of the text.
    QTest::newRow("no other letters: Ё and a degree sign")
        << QStringLiteral("Ё°") << QByteArray("??");
}

void tst_SimDevice::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(DeviceMenu::encode(text), bytes);
}

// Twice the maximum is enough to reach a limit from any starting value and then press on against
// it. With a maximum of 9, that is 18 presses, at least 9 of them at the limit, so a value that
// wrapped or ran over would show.
void tst_SimDevice::contrastStaysInRange()
{
    DeviceMenu menu;
    menu.press(Dw); // the settings are the last item
    menu.press(UD);
    for (int i = 0; i < 2 * DeviceMenu::ContrastMax; ++i)
        menu.press(Dw);
    QCOMPARE(menu.contrast(), 0);
    for (int i = 0; i < 2 * DeviceMenu::ContrastMax; ++i)
        menu.press(Up);
    QCOMPARE(menu.contrast(), int(DeviceMenu::ContrastMax));
    QVERIFY(menu.screen(QDateTime::currentDateTime()).contains("<9>"));
}

void tst_SimDevice::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("endOfInput");
    QTest::addColumn<QStringList>("messages");

    const QByteArray up = keyRequest(127, Up);
    const QByteArray dw = keyRequest(127, Dw);
    // Index 4 is the last CRC byte: 0x78 with bit 0x10 flipped is 0x68, the value seen in the
    // messages below.
    QByteArray broken = up;
    broken[4] = char(broken[4] ^ 0x10);
    const QString upLine = QStringLiteral("request 7F 42 01 B1 78");
    const QString dwLine = QStringLiteral("request 7F 42 02 F1 79");

    QTest::newRow("two requests in one piece")
        << QList<QByteArray>{up + dw} << false << QStringList{upLine, dwLine};
    QList<QByteArray> bytes;
    for (const char c : up)
        bytes << QByteArray(1, c);
    QTest::newRow("a request byte by byte") << bytes << false << QStringList{upLine};
    // The second piece ends one request and begins the next, so the leftover byte must stay in the
    // buffer until the third piece comes.
    QTest::newRow("a request split across a second one")
        << QList<QByteArray>{up.left(3), up.mid(3) + dw.left(1), dw.mid(1)} << false
        << QStringList{upLine, dwLine};
    QTest::newRow("junk before a request")
        << QList<QByteArray>{QByteArray("\xFF\x00", 2) + up} << false
        << QStringList{"ignored FF 00 (bad CRC)", upLine};
    QTest::newRow("a broken request, then a good one")
        << QList<QByteArray>{broken, up} << false
        << QStringList{"ignored 7F 42 01 B1 68 (bad CRC)", upLine};
    // Without the end of input nothing is reported yet; the next row gives the same bytes with the
    // end marked and gets the message.
    QTest::newRow("a broken request waits for what may follow")
        << QList<QByteArray>{broken} << false << QStringList{};
    QTest::newRow("a broken request at the end of input")
        << QList<QByteArray>{broken} << true << QStringList{"ignored 7F 42 01 B1 68 (bad CRC)"};
    QTest::newRow("a request cut short at the end of input")
        << QList<QByteArray>{up.left(4)} << true
        << QStringList{"ignored 7F 42 01 B1 (incomplete request)"};
    // The CRC is right here, so the request is skipped whole and the reason given is its address.
    QTest::newRow("another device's request, then ours")
        << QList<QByteArray>{keyRequest(1, Up) + up} << false
        << QStringList{"ignored 01 42 01 D1 60 (address 1, not 127)", upLine};
    QTest::newRow("another function code, then a request")
        << QList<QByteArray>{withCrc(QByteArray::fromHex("7f0301")) + up} << false
        << QStringList{
               "ignored 7F 03 01 " +
                   QString::fromLatin1(
                       withCrc(QByteArray::fromHex("7f0301")).right(2).toHex(' ').toUpper()) +
                   " (function code 0x03)",
               upLine};
    // A right CRC makes these five bytes a complete request, so the message comes at once, without
    // waiting for the end of input.
    QTest::newRow("an unknown key code")
        << QList<QByteArray>{withCrc(QByteArray::fromHex("7f4203"))} << false
        << QStringList{"ignored 7F 42 03 " +
                       QString::fromLatin1(
                           withCrc(QByteArray::fromHex("7f4203")).right(2).toHex(' ').toUpper()) +
                       " (unknown key code 0x03)"};
}

void tst_SimDevice::framing()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, endOfInput);
    QFETCH(QStringList, messages);

    SimDevice device(127);
    QSignalSpy spy(&device, &SimDevice::message);
    // With a spy that failed to connect, rows that expect no message would pass without testing
    // anything.
    QVERIFY(spy.isValid());
    QByteArray input;
    QList<QByteArray> replies;
    for (int i = 0; i < pieces.size(); ++i) {
        input += pieces[i];
        // receive() takes what it has dealt with out of input and leaves the rest for the next
        // piece. The end is announced only with the last piece.
        replies += device.receive(input, endOfInput && i == pieces.size() - 1);
    }

    QStringList seen;
    for (const QList<QVariant> &arguments : qAsConst(spy))
        seen << arguments.at(0).toString();
    QCOMPARE(seen, messages);
    // Only an accepted request is answered; an ignored one gives a message but no reply.
    QCOMPARE(replies.size(), messages.filter(QRegularExpression("^request")).size());
    for (const QByteArray &reply : qAsConst(replies)) {
        quint16 crc;
        QVERIFY(checkReply(crc, reply.constData(), reply.size()));
        QCOMPARE(reply.left(2), QByteArray("\x7F\x42"));
    }
    if (endOfInput)
        QVERIFY(input.isEmpty());
}

// Without silence on the line (a serial line that carries noise), junk must not pile up, and a
// request after it must still be found.
void tst_SimDevice::junkIsNotKeptForEver()
{
    // 100,000 zero bytes arrive in all, yet the buffer must stay below 10,000 after each call,
    // though the end of input is never announced.
    SimDevice device(127);
    QByteArray input;
    for (int i = 0; i < 100; ++i) {
        input += QByteArray(1000, '\0');
        QVERIFY(device.receive(input).isEmpty());
        QVERIFY(input.size() < 10000);
    }
    // The request follows whatever junk is still held, and exactly one reply shows that it was
    // found behind it.
    input += keyRequest(127, UD);
    QCOMPARE(device.receive(input).size(), 1);
}

QTEST_GUILESS_MAIN(tst_SimDevice)
#include "tst_simdevice.moc"
