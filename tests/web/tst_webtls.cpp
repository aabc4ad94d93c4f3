// tarn57k-web's certificate and key as they come from openssl: the kinds of key its TLS can use
// are taken and really serve a handshake, the others are refused at start; a key file others
// may read is served with a warning. Keys are made at run time; the handshakes are openssl's
// own client's.
#include "webtestkit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A key made by openssl genpkey with these options and a certificate for it, DIR/NAME.key and
// DIR/NAME.pem; for DSA, parameters of bits first.
bool makeKeyAndCertificate(const QString &dir, const QString &name, const QStringList &options,
                           int dsaBits = 0)
{
    // The names are fixed by this function: callers later open base.pem and base.key by joining
    // the same directory and name, so a change of suffix here must be made in the tests too.
    const QString base = dir + QLatin1Char('/') + name;
    const QString key = base + QStringLiteral(".key");
    QStringList generate{QStringLiteral("genpkey"), QStringLiteral("-out"), key};
    // A DSA key is made from a set of domain parameters, so openssl has to write those to a file
    // first. Zero, the default, skips this for the other algorithms, which genpkey makes from its
    // options alone.
    if (dsaBits > 0) {
        const QString parameters = base + QStringLiteral(".param");
        if (runProgram(QStringLiteral("openssl"),
                       {QStringLiteral("genpkey"), QStringLiteral("-genparam"),
                        QStringLiteral("-algorithm"), QStringLiteral("DSA"),
                        QStringLiteral("-pkeyopt"),
                        QStringLiteral("dsa_paramgen_bits:%1").arg(dsaBits), QStringLiteral("-out"),
                        parameters},
                       120000)
                .exitCode != 0)
            return false;
        // The parameter file also tells genpkey the algorithm, which is why the DSA row can pass
        // an empty option list.
        generate << QStringLiteral("-paramfile") << parameters;
    }
    // The options come last, after the output and any parameter file. Two minutes are allowed
    // because the search for primes takes a varying time.
    if (runProgram(QStringLiteral("openssl"), generate + options, 120000).exitCode != 0)
        return false;
    // A self-signed certificate, since -x509 makes one instead of a signing request. It is valid
    // for one day, enough for a run that makes its certificates afresh, and -subj keeps openssl
    // from asking for the name at a prompt.
    return runProgram(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"),
                       QStringLiteral("-key"), key, QStringLiteral("-subj"),
                       QStringLiteral("/CN=localhost"), QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-out"), base + QStringLiteral(".pem")},
                      60000)
               .exitCode == 0;
}

// Shared by the refused and the served cases, so both start the program with the same options and
// differ only in the certificate and key.
QStringList tlsArguments(const QString &connection, const QString &cert, const QString &key)
{
    // Port 0 lets the system choose a free port, so runs side by side do not collide; tlsRequest()
    // asks the server object which one it got.
    return {QStringLiteral("-c"),         connection,
            QStringLiteral("--tls-cert"), cert,
            QStringLiteral("--tls-key"),  key,
            QStringLiteral("--listen"),   QStringLiteral("127.0.0.1:0")};
}

// One request over TLS with openssl's client at this version ("-tls1_2", "-tls1_3"): what it
// printed, the handshake's summary and the answer.
QString tlsRequest(WebProcess &server, const QString &version)
{
    // By default s_client hangs up when its input ends, which could cut the answer off; -ign_eof
    // keeps the connection open so that the reply can still arrive. The 30 seconds bound the wait
    // if the exchange hangs.
    const ProgramRun run = runProgram(
        QStringLiteral("openssl"),
        {QStringLiteral("s_client"), QStringLiteral("-connect"),
         QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("-servername"),
         QStringLiteral("localhost"), QStringLiteral("-ign_eof"), version},
        30000, requestText("GET", "/api/state", server.host(), bearer(server.viewerToken())));
    // Both streams are joined, so a check that fails can show openssl's complaint beside whatever
    // part of the answer came.
    return QString::fromUtf8(run.out) + run.err;
}

} // namespace

// The slots named _data fill the table for the test of the same name, which QtTest then runs once
// for each row. The rows share one simulator but start their own web process, so one row's
// certificate or warning cannot leak into the next.
class tst_WebTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void certificateKeys_data();
    void certificateKeys();
    void keyFileModes_data();
    void keyFileModes();

private:
    // Made in initTestCase() and kept for the whole run; the tests only read its connection
    // string.
    std::unique_ptr<SimProcess> mSim;
    // Holds the files of certificateKeys(), whose rows differ by file name. It is removed with the
    // test object.
    QTemporaryDir mDir;
};

// QtTest runs this before the tests and skips them if it fails, so the tests may use mSim without
// checking it.
void tst_WebTls::initTestCase()
{
    QVERIFY(mDir.isValid());
    mSim = std::make_unique<SimProcess>();
    QVERIFY(mSim->start());
}

// The last column decides the path: a text is the start of the expected reason for refusal, and an
// empty string means the key must serve. DSA is the only row with a nonzero dsaBits.
void tst_WebTls::certificateKeys_data()
{
    QTest::addColumn<QStringList>("options"); // openssl genpkey's
    QTest::addColumn<int>("dsaBits");
    QTest::addColumn<QString>("why"); // empty: taken
    const auto rsa = [](int bits) {
        return QStringList{QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                           QStringLiteral("-pkeyopt"),
                           QStringLiteral("rsa_keygen_bits:%1").arg(bits)};
    };
    const auto ec = [](const char *curve) {
        return QStringList{QStringLiteral("-algorithm"), QStringLiteral("EC"),
                           QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:%1").arg(QLatin1String(curve))};
    };
    // GnuTLS reads a DSA key and certificate, and then fails every handshake.
    QTest::newRow("DSA of 2048 bits")
        << QStringList() << 2048 << QStringLiteral("its key is DSA, which no TLS 1.2 or 1.3 suite");
    // The RSA rows close in on the limit: 1024 is far below it, 2047 is one short and refused,
    // 2048 is the smallest size taken.
    QTest::newRow("RSA of 1024 bits")
        << rsa(1024) << 0 << QStringLiteral("its RSA key has 1024 bits, fewer than 2048");
    QTest::newRow("RSA of 2047 bits, one short")
        << rsa(2047) << 0 << QStringLiteral("its RSA key has 2047 bits, fewer than 2048");
    QTest::newRow("RSA of 2048 bits") << rsa(2048) << 0 << QString();
    // The same size under another key type: an RSA-PSS key has its own algorithm identifier in the
    // file, so it can fail where plain RSA works.
    QTest::newRow("RSA-PSS of 2048 bits")
        << QStringList{QStringLiteral("-algorithm"), QStringLiteral("RSA-PSS"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048")}
        << 0 << QString();
    // The expected reason differs from that of secp256k1 below: this curve is read and then turned
    // down by name, while the other key cannot be read at all.
    QTest::newRow("ECDSA on P-224")
        << ec("P-224") << 0 << QStringLiteral("its ECDSA key is on the curve SECP224R1");
    QTest::newRow("ECDSA on P-256") << ec("P-256") << 0 << QString();
    QTest::newRow("ECDSA on P-384") << ec("P-384") << 0 << QString();
    QTest::newRow("ECDSA on secp256k1")
        << ec("secp256k1") << 0 << QStringLiteral("GnuTLS cannot read its key");
    // Ed25519 and Ed448 fix their own curve and size, so they need no -pkeyopt.
    QTest::newRow("Ed25519") << QStringList{QStringLiteral("-algorithm"), QStringLiteral("ED25519")}
                             << 0 << QString();
    QTest::newRow("Ed448") << QStringList{QStringLiteral("-algorithm"), QStringLiteral("ED448")}
                           << 0 << QString();
}

// A key is refused at start, naming the certificate and the kinds that serve, or taken and then
// serves TLS 1.2 and 1.3 handshakes: never taken to fail every handshake later.
void tst_WebTls::certificateKeys()
{
    QFETCH(QStringList, options);
    QFETCH(int, dsaBits);
    QFETCH(QString, why);
    // The row's tag becomes the file name, each run of other characters turning into one hyphen:
    // "RSA of 2047 bits, one short" gives "RSA-of-2047-bits-one-short". Tags must stay distinct
    // after this, or two rows would write the same files in mDir.
    const QString name =
        QString::fromLatin1(QTest::currentDataTag())
            .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    QVERIFY(makeKeyAndCertificate(mDir.path(), name, options, dsaBits));
    const QString cert = mDir.filePath(name + QStringLiteral(".pem"));
    const QString key = mDir.filePath(name + QStringLiteral(".key"));
    if (!why.isEmpty()) {
        // A refused key means the program ends by itself, so it is run to its end here rather than
        // started as a server.
        const ProgramRun run = runWeb(tlsArguments(mSim->connectionString(), cert, key));
        QCOMPARE(run.exitCode, 4);
        // Exactly one line, so a reason followed by a second message fails too. It also makes
        // at(0) below valid.
        QVERIFY2(run.errLines().size() == 1, qPrintable(run.err));
        const QString line = run.errLines().at(0);
        // Only the start is compared, because the reason may run on after the text in the table;
        // the end of the line is checked separately.
        QVERIFY2(
            line.startsWith(QStringLiteral("tarn57k-web: TLS certificate %1: %2").arg(cert, why)),
            qPrintable(line));
        QVERIFY2(line.endsWith(QLatin1String("(use RSA of 2048 bits or more, ECDSA on P-256, "
                                             "P-384 or P-521, Ed25519 or Ed448)")),
                 qPrintable(line));
        QVERIFY(run.out.isEmpty());
        return;
    }
    WebProcess server(tlsArguments(mSim->connectionString(), cert, key));
    QVERIFY(server.start());
    // The client is held to one version at a time. Left to choose, it would settle on the higher
    // one both sides know, and TLS 1.2 would go untested.
    for (const QString &version : {QStringLiteral("TLSv1.2"), QStringLiteral("TLSv1.3")}) {
        const QString said =
            tlsRequest(server, version == QLatin1String("TLSv1.2") ? QStringLiteral("-tls1_2")
                                                                   : QStringLiteral("-tls1_3"));
        // The summary names the version agreed on; after a failed handshake openssl prints (NONE)
        // there, so this tells a real handshake from a mere connection.
        QVERIFY2(said.contains(QStringLiteral("New, %1, Cipher is ").arg(version)),
                 qPrintable(said));
        // The handshake alone is not enough: the status and a piece of the JSON body show that
        // data passed through the connection in both directions.
        QVERIFY2(said.contains(QLatin1String("HTTP/1.1 200")), qPrintable(said));
        QVERIFY2(said.contains(QLatin1String("\"devices\"")), qPrintable(said));
    }
    QCOMPARE(server.terminate(), 0);
    // Read after the process has ended, so it covers the whole run: a key that is taken must cause
    // no message on standard error.
    QCOMPARE(QString::fromUtf8(server.process().readAllStandardError()), QString());
}

// Modes are octal literals, so the leading 0 matters. Read permission for the group (0040) or for
// others (0004) brings the warning, each tried alone and both together in 0644.
void tst_WebTls::keyFileModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("linked"); // the key named through a symbolic link
    QTest::addColumn<bool>("warned");
    QTest::newRow("its owner's only (0600)") << 0600 << false << false;
    QTest::newRow("its owner may only read it (0400)") << 0400 << false << false;
    QTest::newRow("its group may read it (0640)") << 0640 << false << true;
    QTest::newRow("others may read it (0604)") << 0604 << false << true;
    QTest::newRow("everyone may read it (0644)") << 0644 << false << true;
    QTest::newRow("a symbolic link to a key of 0600") << 0600 << true << false;
    QTest::newRow("a symbolic link to a key of 0644") << 0644 << true << true;
}

// Served all the same, with one warning at start that names the file and its mode; a symbolic
// link is followed, and the mode that counts is its target's.
void tst_WebTls::keyFileModes()
{
    QFETCH(int, mode);
    QFETCH(bool, linked);
    QFETCH(bool, warned);
    // A directory for each row, since the rows use the same file names a.pem, a.key and live.key.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(makeCertificate(dir.path(), QStringLiteral("a")));
    const QString cert = dir.filePath(QStringLiteral("a.pem"));
    QString key = dir.filePath(QStringLiteral("a.key"));
    // Set after the key is written, so the mode is exactly the row's, whatever the umask or the
    // tool that made the file left.
    QCOMPARE(::chmod(QFile::encodeName(key).constData(), mode_t(mode)), 0);
    if (linked) {
        const QString link = dir.filePath(QStringLiteral("live.key"));
        // The target is relative and is resolved from the link's own directory, so it reaches the
        // a.key beside it.
        QCOMPARE(::symlink("a.key", QFile::encodeName(link).constData()), 0);
        key = link;
    }
    WebProcess server(tlsArguments(mSim->connectionString(), cert, key));
    QVERIFY(server.start());
    // value(0) gives an empty string when no line matches, so a missing start message fails the
    // check instead of reading past the list.
    QVERIFY(server.lines()
                .filter(QStringLiteral(" start: serving "))
                .value(0)
                .contains(QLatin1String(" on https://127.0.0.1:")));
    QCOMPARE(server.terminate(), 0);
    const QString err = QString::fromUtf8(server.process().readAllStandardError());
    // The path is the one given on the command line, so for a link it names live.key while the
    // mode is that of a.key. The number is written in base 8, padded to four digits: 0644 is 420
    // as an int and prints as "0644".
    const QString warning =
        QStringLiteral("tarn57k-web: warning: TLS key %1: its group or others may read it (mode "
                       "%2; chmod 600 it)\n")
            .arg(key)
            .arg(mode, 4, 8, QLatin1Char('0'));
    // The whole of standard error is compared, so a repeated warning or any other message fails,
    // and so does a warning for a mode that deserves none.
    QCOMPARE(err, warned ? warning : QString());
}

QTEST_GUILESS_MAIN(tst_WebTls)

#include "tst_webtls.moc"
