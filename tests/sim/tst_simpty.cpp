// tarn57k-sim --pty as the tool meets it: a pseudo-terminal whose serial side is opened, written
// and closed for every press. Linux only: Windows has no pseudo-terminals, and Qt Serial Port is
// not there for MinGW.

#include "frames.h"
#include "simprocess.h"

#include <QFile>
#include <QSerialPort>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

bool crcHolds(const QByteArray &reply)
{
    quint16 crc;
    return checkReply(crc, reply.constData(), reply.size());
}

// Reads from a non-blocking descriptor until the bytes make a reply with a valid CRC, or until
// the line has been silent for quietMs.
QByteArray readReply(int fd, int quietMs = 2000)
{
    QByteArray bytes;
    pollfd p{fd, POLLIN, 0};
    while (!crcHolds(bytes) && ::poll(&p, 1, quietMs) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, int(n));
    }
    return bytes;
}

} // namespace

class tst_SimPty : public QObject
{
    Q_OBJECT

private slots:
    void ptyAnswersEveryOpenOfTheSerialSide_data();
    void ptyAnswersEveryOpenOfTheSerialSide();
};

void tst_SimPty::ptyAnswersEveryOpenOfTheSerialSide_data()
{
    QTest::addColumn<bool>("qserialport");
    QTest::addColumn<int>("address");

    QTest::newRow("QSerialPort, opened and closed for each press, as the tool does") << true << 127;
    // Address 10 puts a line feed into the request: a terminal left in cooked mode would turn
    // it into CR LF, and echo the reply back to the simulator.
    QTest::newRow("plain open of a terminal left as the simulator set it") << false << 10;
}

void tst_SimPty::ptyAnswersEveryOpenOfTheSerialSide()
{
    QFETCH(bool, qserialport);
    QFETCH(int, address);

    SimProcess sim(
        {QStringLiteral("--pty"), QStringLiteral("--address"), QString::number(address)});
    QVERIFY(sim.start());
    QVERIFY(sim.device().startsWith(QStringLiteral("/dev/")));
    QVERIFY(QFile::exists(sim.device()));

    for (const KeyCommand key : {UD, Up, UD}) {
        const QByteArray request = keyRequest(address, key);
        QByteArray reply;
        if (qserialport) {
            QSerialPort port(sim.device());
            QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
            port.write(request);
            while (!crcHolds(reply) && port.waitForReadyRead(5000))
                reply += port.readAll();
            port.close();
        } else {
            const int fd =
                ::open(QFile::encodeName(sim.device()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            QVERIFY(fd >= 0);
            QCOMPARE(int(::write(fd, request.constData(), size_t(request.size()))), request.size());
            reply = readReply(fd);
            ::close(fd);
        }
        QVERIFY2(crcHolds(reply), reply.toHex(' ').constData());
    }
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 3));
    const QStringList lines = sim.takeLines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.filter(QStringLiteral("ignored")), QStringList());
}

QTEST_GUILESS_MAIN(tst_SimPty)
#include "tst_simpty.moc"
