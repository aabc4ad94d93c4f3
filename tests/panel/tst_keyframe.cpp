/*
 * Checks, on memory buffers alone, the bytes of a key request, the CRC that ends it and the test a
 * reply must pass. A frame is a body followed by its CRC-16, low byte first. The functions under
 * test share a CRC register that the caller owns and passes in. Building a request leaves the
 * request's CRC there, and checking a reply that has bytes replaces it with a remainder, zero when
 * the reply is accepted.
 */
#include "keyframe.h"

#include <QByteArray>
#include <QtTest>

class TestKeyFrame : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the rows of a test by the _data suffix, so the two names of a pair must change
    // together.
    void keyRequest_data();
    void keyRequest();
    void crcCheckValues_data();
    void crcCheckValues();
    void checkReply_data();
    void checkReply();
    void emptyReplyKeepsRegister();
};

void TestKeyFrame::keyRequest_data()
{
    QTest::addColumn<int>("address");
    // The command travels as an int, and the test casts it back to KeyCommand. Each row needs the
    // int() because the streamed type must match the column's.
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("127 Dw sends key code 2") << 127 << int(Dw) << QByteArray::fromHex("7F4202F179");
    QTest::newRow("127 Up sends key code 1") << 127 << int(Up) << QByteArray::fromHex("7F4201B178");
    QTest::newRow("127 UD sends key code 0") << 127 << int(UD) << QByteArray::fromHex("7F420070B8");
    QTest::newRow("1 Dw") << 1 << int(Dw) << QByteArray::fromHex("0142029161");
    QTest::newRow("1 Up") << 1 << int(Up) << QByteArray::fromHex("014201D160");
    QTest::newRow("1 UD") << 1 << int(UD) << QByteArray::fromHex("01420010A0");
    QTest::newRow("0 Dw") << 0 << int(Dw) << QByteArray::fromHex("004202C0A1");
    QTest::newRow("0 Up") << 0 << int(Up) << QByteArray::fromHex("00420180A0");
    QTest::newRow("0 UD") << 0 << int(UD) << QByteArray::fromHex("0042004160");
    // 300 is 0x12C, and one byte of the frame holds the address, so 0x2C is sent.
    QTest::newRow("300 keeps its low byte 0x2C")
        << 300 << int(Dw) << QByteArray::fromHex("2C42020168");
    QTest::newRow("256 is address 0") << 256 << int(Dw) << QByteArray::fromHex("004202C0A1");
    // The CRC here comes from crc16 itself, so this row pins the address byte and the CRC's byte
    // order. The CRC values are pinned in crcCheckValues.
    QTest::newRow("-1 is address 0xFF") << -1 << int(UD) << [] {
        QByteArray frame = QByteArray::fromHex("FF4200");
        quint16 crc = 0;
        const quint16 c = crc16(crc, frame.constData(), 3);
        frame.append(char(c & 0xFF)).append(char(c >> 8));
        return frame;
    }();
}

void TestKeyFrame::keyRequest()
{
    QFETCH(int, address);
    QFETCH(int, command);
    QFETCH(QByteArray, expected);

    char request[KeyRequestSize];
    // A non-zero start shows that the old register does not leak into the new CRC.
    quint16 crc = 0x1234;
    buildKeyRequest(crc, address, KeyCommand(command), request);
    QCOMPARE(QByteArray(request, KeyRequestSize).toHex(' '), expected.toHex(' '));
    // The register keeps the request's CRC: the diagnostic line of a failed exchange shows it.
    QCOMPARE(int(crc), int(quint8(request[3])) | int(quint8(request[4])) << 8);
}

void TestKeyFrame::crcCheckValues_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");

    QTest::newRow("digits 1 to 9") << QByteArray("123456789") << 9 << 0x4B37;
    QTest::newRow("abc") << QByteArray("abc") << 3 << 0x5749;
    QTest::newRow("no bytes") << QByteArray() << 0 << 0xFFFF;
    QTest::newRow("negative count reads nothing") << QByteArray("abc") << -3 << 0xFFFF;
    QTest::newRow("request 7F 42 00") << QByteArray::fromHex("7F4200") << 3 << 0xB870;
    QTest::newRow("high bytes are unsigned") << QByteArray::fromHex("FF80C0") << 3 << [] {
        // Bitwise reference, so the table-driven routine is checked against the definition.
        quint16 reg = 0xFFFF;
        // For the first byte, 0xFFFF ^ 0xFF is 0xFF00. Its low eight bits are clear, so eight
        // plain shifts leave 0x00FF.
        for (unsigned char b : {0xFF, 0x80, 0xC0}) {
            reg ^= b;
            for (int i = 0; i < 8; ++i)
                reg = (reg & 1) ? quint16((reg >> 1) ^ 0xA001) : quint16(reg >> 1);
        }
        return int(reg);
    }();
}

void TestKeyFrame::crcCheckValues()
{
    QFETCH(QByteArray, data);
    QFETCH(int, count);
    QFETCH(int, expected);

    quint16 crc = 0;
    // The register starts at 0 and yet no bytes give 0xFFFF, so crc16 must preset it itself.
    QCOMPARE(int(crc16(crc, data.constData(), count)), expected);
    QCOMPARE(int(crc), expected);
}

void TestKeyFrame::checkReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("registerAfter");

    QTest::newRow("abc with its CRC") << QByteArray::fromHex("6162634957") << true << 0;
    QTest::newRow("CRC bytes swapped") << QByteArray::fromHex("6162635749") << false << 0xA889;
    // The CRC of no bytes is 0xFFFF. Run over FF FF, the register goes from 0xFFFF to 0x00FF and
    // then to 0, which passes.
    QTest::newRow("FF FF is an empty frame") << QByteArray::fromHex("FFFF") << true << 0;
    QTest::newRow("one byte never passes") << QByteArray::fromHex("00") << false << 0x40BF;
    // Acceptance rests on the CRC alone: nothing compares the reply's first bytes with a request.
    QTest::newRow("header unlike the request") << QByteArray::fromHex("0102034141") + [] {
        QByteArray body = QByteArray::fromHex("0102034141");
        quint16 crc = 0;
        const quint16 c = crc16(crc, body.constData(), body.size());
        return QByteArray().append(char(c & 0xFF)).append(char(c >> 8));
    }() << true << 0;
    // -1 means that the exact remainder is not pinned, only that it is not zero.
    QTest::newRow("one corrupted body byte") << QByteArray::fromHex("6162644957") << false << -1;
}

void TestKeyFrame::checkReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(int, registerAfter);

    quint16 crc = 0x1234;
    // The :: is needed because the test method of the same name hides the free function.
    QCOMPARE(::checkReply(crc, reply.constData(), reply.size()), accepted);
    if (registerAfter >= 0)
        QCOMPARE(int(crc), registerAfter);
    else
        QVERIFY(crc != 0);
}

void TestKeyFrame::emptyReplyKeepsRegister()
{
    // After a silent device the register still holds the request's CRC (0xB870 for UD at 127).
    char request[KeyRequestSize];
    quint16 crc = 0;
    buildKeyRequest(crc, 127, UD, request);
    const char reply[1] = {0};
    QVERIFY(!::checkReply(crc, reply, 0));
    // 47216 is 0xB870. Running crc16 over zero bytes would have left 0xFFFF instead, so an empty
    // reply must be refused before the register is touched.
    QCOMPARE(int(crc), 47216);
}

QTEST_APPLESS_MAIN(TestKeyFrame)
#include "tst_keyframe.moc"
