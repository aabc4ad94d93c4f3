// The words of a key exchange whose peer sends something and closes: a reply cut off, or a text
// from something that is no device, such as a serial server refusing a second client.
#include "keyexchange.h"
#include "keyframe.h"
#include "simprocess.h"

#include <QtTest>

class tst_KeyExchange : public QObject
{
    Q_OBJECT

private slots:
    void peerClosesAfterBytes_data();
    void peerClosesAfterBytes();
};

void tst_KeyExchange::peerClosesAfterBytes_data()
{
    // What the simulator sends, for its address, before it closes; %1 in text: its host:port.
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("a serial server's refusal, as ser2net sends it")
        << 127 << QByteArray("Port already in use\r\n")
        << QStringLiteral("the far end sent text, not a reply: \"Port already in use\"");
    QTest::newRow("a line break inside the text is shown, not made")
        << 127 << QByteArray("Busy\r\ntry later\n")
        << QStringLiteral("the far end sent text, not a reply: \"Busy\\r\\ntry later\"");
    QTest::newRow("a long text: cut after 80 characters, with its length")
        << 127 << QByteArray(100, 'x') + "\r\n"
        << QStringLiteral("the far end sent text, not a reply: \"%1\"... (100 characters)")
               .arg(QString(80, QLatin1Char('x')));
    // "AB" is address 65 and the key function: a reply to the request, however readable.
    QTest::newRow("printable, but starting as a reply to the request")
        << 65 << QByteArray("AB menu\r\n")
        << QStringLiteral("reply cut off after 9 bytes: %1 closed the connection");
    QTest::newRow("a reply cut off")
        << 127 << QByteArray("\x7F\x42\x00Menu", 7)
        << QStringLiteral("reply cut off after 7 bytes: %1 closed the connection");
    QTest::newRow("bytes that are no text")
        << 127 << QByteArray("Port\x01\x02\xC3", 7)
        << QStringLiteral("reply cut off after 7 bytes: %1 closed the connection");
    QTest::newRow("blanks alone are no text")
        << 127 << QByteArray(" \r\n")
        << QStringLiteral("reply cut off after 3 bytes: %1 closed the connection");
}

void tst_KeyExchange::peerClosesAfterBytes()
{
    QFETCH(int, address);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    SimProcess sim({QStringLiteral("--address"), QString::number(address),
                    QStringLiteral("--reply-hex"), QString::fromLatin1(bytes.toHex()),
                    QStringLiteral("--cut"), QString::number(bytes.size())});
    QVERIFY(sim.start());
    const ConnectionSettings settings =
        ConnectionSettings::parse(sim.connectionString(), ConnectionSettings::Reading::Strict);
    QVERIFY2(settings.isValid(), qPrintable(settings.errorString()));
    QCOMPARE(settings.adr(), address);
    const KeyResult result = runExchange(settings, UD);
    QCOMPARE(result.reply, bytes);
    QCOMPARE(result.outcome, LinkOutcome::Closed);
    // The same verdict, and so the same exit code, whichever words tell it.
    QCOMPARE(result.verdict, Verdict::Damaged);
    QCOMPARE(result.text, text.contains(QLatin1String("%1")) ? text.arg(sim.device()) : text);
}

QTEST_GUILESS_MAIN(tst_KeyExchange)
#include "tst_keyexchange.moc"
