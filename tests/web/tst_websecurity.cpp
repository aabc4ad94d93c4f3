// tarn57k-web's guards as users meet them: the TLS it accepts and the certificate and key it
// refuses, the token file it refuses, the tokens' source and comparison, the headers on every
// answer. The real program against the simulator, over loopback; TLS tried with openssl's own
// client.
#include "accesstokens.h"
#include "webtestkit.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#ifndef DENY_GETRANDOM_PATH
#error "DENY_GETRANDOM_PATH must name deny_getrandom"
#endif

namespace {

// The head of the answer to a request, read as soon as it is in: a push channel's answer never
// ends.
HttpReply answerHead(quint16 port, const QByteArray &text)
{
    // The socket lives for this call alone: returning destroys it, which is also how a push
    // channel opened here is hung up.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A connection that fails gives back a default-made reply, so the caller's own check of the
    // status has to catch it.
    if (!socket.waitForConnected(10000))
        return HttpReply();
    socket.write(text);
    HttpParser parser;
    QDeadlineTimer deadline(10000);
    // The parser is fed before the first wait, perhaps with nothing, and the loop ends as soon as
    // add() says it has enough. Waiting for the server to close instead would spend the whole ten
    // seconds on a push channel.
    while (!parser.add(socket.readAll()) && !deadline.hasExpired()) {
        // The wait is bounded by what is left of the deadline and is at least 1 ms. A wait that
        // fails while the socket is still connected has merely run out, and the loop's condition
        // then decides; one that fails on a closed socket ends the loop, as nothing more can come.
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) &&
            socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    // A deadline that runs out is not reported apart: the caller gets whatever was parsed by then.
    return parser.reply();
}

// Every byte the server sends on a connection, until it closes it.
QByteArray allSent(quint16 port, const QByteArray &text)
{
    // Unlike answerHead(), this keeps the raw bytes and parses nothing, so that an answer holding
    // two heads stays visible to the caller.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return QByteArray();
    socket.write(text);
    QByteArray sent;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // Data is added as it comes; a failed wait ends the loop only once the server has closed.
        // A server that kept the connection open would cost the full ten seconds, and the bytes so
        // far would still be returned.
        if (socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            sent += socket.readAll();
        else if (socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    // The last read takes up bytes still in the socket's buffer when the loop ended.
    return sent + socket.readAll();
}

// A head's lines but its Date, which may move on between two heads.
QList<QByteArray> linesButDate(const QByteArray &head)
{
    // The order of the lines is kept, so two heads compare equal only if they give the same fields
    // in the same order.
    QList<QByteArray> lines;
    // Splitting at the line feed leaves a carriage return on each line but the last of a head cut
    // before its blank line; trimmed() below removes it, so that "Connection: close\r" and
    // "Connection: close" are one.
    for (const QByteArray &line : head.split('\n')) {
        if (!line.startsWith("Date: "))
            lines << line.trimmed();
    }
    return lines;
}

// Compared byte for byte with the header, so the order of the directives and the single spaces
// between them count. With default-src 'none', a kind of content that is not listed is blocked: a
// page that begins to use fonts, say, needs a directive here and in the server alike.
const QByteArray ContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

} // namespace

// Most tests share the two servers that initTestCase() starts, one over HTTP and one over TLS. A
// test that needs its own environment, options or an unmixed record starts a WebProcess of its
// own, and one that expects a refusal at the start runs the program to its end and looks at its
// exit code, standard error and standard output.
class tst_WebSecurity : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the others, and skips them if a check in it fails, so they may
    // use the members without testing for null. Each _data slot fills the table for the test of
    // the same name, which then runs once a row.
    void initTestCase();
    void unusableTlsFiles_data();
    void unusableTlsFiles();
    void tlsVersionsAndSuites_data();
    void tlsVersionsAndSuites();
    void tlsMessagesGoThroughTheRecord();
    void tokenFileRefused_data();
    void tokenFileRefused();
    void tokensComparedWhole_data();
    void tokensComparedWhole();
    void printLinksWithoutTokenFile();
    void startSaysHowToSeeLinks();
    void tokensFromGetrandom();
    void repeatedDeviceName_data();
    void repeatedDeviceName();
    void securityHeaders_data();
    void securityHeaders();
    void libraryAnswers_data();
    void libraryAnswers();
    void pageLoadRefusesNothing();

private:
    // Members are destroyed in reverse order, so both servers go before the simulator they are
    // connected to. Keep the simulator declared ahead of them.
    std::unique_ptr<SimProcess> mSim;
    std::unique_ptr<WebProcess> mServer;
    std::unique_ptr<WebProcess> mTlsServer;
    // Holds the certificates and keys, and the files unusableTlsFiles() makes, which stay from one
    // of its rows to the next.
    QTemporaryDir mDir;
};

void tst_WebSecurity::initTestCase()
{
    QVERIFY(mDir.isValid());
    // Two pairs, of which b serves for its key alone: a sound key that does not belong to a's
    // certificate.
    QVERIFY(makeCertificate(mDir.path(), QStringLiteral("a")));
    QVERIFY(makeCertificate(mDir.path(), QStringLiteral("b")));
    mSim = std::make_unique<SimProcess>();
    QVERIFY(mSim->start());
    // No TLS options, so this one speaks plain HTTP; the tests of tokens, headers and the
    // library's answers use it.
    mServer =
        std::make_unique<WebProcess>(QStringList{QStringLiteral("-c"), mSim->connectionString()});
    QVERIFY(mServer->start());
    // Certificate and key come from the same pair, a; the rows of unusableTlsFiles() each spoil
    // one thing about this combination.
    mTlsServer = std::make_unique<WebProcess>(
        QStringList{QStringLiteral("-c"), mSim->connectionString(), QStringLiteral("--tls-cert"),
                    mDir.filePath(QStringLiteral("a.pem")), QStringLiteral("--tls-key"),
                    mDir.filePath(QStringLiteral("a.key"))});
    QVERIFY(mTlsServer->start());
    // A good pair serves HTTPS, and says so.
    QVERIFY2(mTlsServer->lines()
                 .filter(QStringLiteral(" start: serving "))
                 .value(0)
                 .contains(QLatin1String(" on https://127.0.0.1:")),
             qPrintable(mTlsServer->lines().join(QLatin1Char('\n'))));
    // The order of the links is relied on here and in startSaysHowToSeeLinks(): the operator's
    // first, the view-only one second.
    QVERIFY(mTlsServer->links().at(0).startsWith(QLatin1String("operator: https://127.0.0.1:")));
    QVERIFY(mTlsServer->links().at(1).startsWith(QLatin1String("view-only: https://127.0.0.1:")));
}

void tst_WebSecurity::unusableTlsFiles_data()
{
    QTest::addColumn<QString>("cert"); // in the temporary directory
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("named"); // the file the line names
    QTest::addColumn<QString>("why");
    // The key is a good one, so that the certificate alone can be the reason; the rows for a bad
    // key pair it with a good certificate in the same way.
    QTest::newRow("empty certificate") << QStringLiteral("empty") << QStringLiteral("a.key")
                                       << QStringLiteral("empty") << QStringLiteral("empty");
    QTest::newRow("empty key") << QStringLiteral("a.pem") << QStringLiteral("empty")
                               << QStringLiteral("empty") << QStringLiteral("empty");
    QTest::newRow("no such certificate")
        << QStringLiteral("missing.pem") << QStringLiteral("a.key") << QStringLiteral("missing.pem")
        << QStringLiteral("cannot read");
    QTest::newRow("no such key") << QStringLiteral("a.pem") << QStringLiteral("missing.key")
                                 << QStringLiteral("missing.key") << QStringLiteral("cannot read");
    QTest::newRow("certificate not PEM")
        << QStringLiteral("junk") << QStringLiteral("a.key") << QStringLiteral("junk")
        << QStringLiteral("not a PEM certificate");
    QTest::newRow("key not PEM") << QStringLiteral("a.pem") << QStringLiteral("junk")
                                 << QStringLiteral("junk") << QStringLiteral("private key");
    // Both files are sound by themselves, so the refusal must come from comparing them, and it is
    // the key that gets named.
    QTest::newRow("another certificate's key")
        << QStringLiteral("a.pem") << QStringLiteral("b.key") << QStringLiteral("b.key")
        << QStringLiteral("not the key of the certificate");
    // Both files are wrong here, but one line is expected, and it names the certificate's: that
    // file is judged first.
    QTest::newRow("certificate and key swapped")
        << QStringLiteral("a.key") << QStringLiteral("a.pem") << QStringLiteral("a.key")
        << QStringLiteral("not a PEM certificate");
    // Opened as a file, a FIFO with no writer held the start for ever.
    QTest::newRow("certificate a FIFO")
        << QStringLiteral("fifo") << QStringLiteral("a.key") << QStringLiteral("fifo")
        << QStringLiteral("it is a FIFO, not a regular file");
    QTest::newRow("key a FIFO") << QStringLiteral("a.pem") << QStringLiteral("fifo")
                                << QStringLiteral("fifo")
                                << QStringLiteral("it is a FIFO, not a regular file");
    QTest::newRow("certificate a directory")
        << QStringLiteral("folder") << QStringLiteral("a.key") << QStringLiteral("folder")
        << QStringLiteral("it is a directory, not a regular file");
    // An absolute path, which QDir::filePath() returns unchanged, so the row needs no file in the
    // directory. Reading /dev/zero to its end would never finish; the kind of file has to be
    // looked at first.
    QTest::newRow("key a device") << QStringLiteral("a.pem") << QStringLiteral("/dev/zero")
                                  << QStringLiteral("/dev/zero")
                                  << QStringLiteral("it is a device, not a regular file");
}

// Each ends the server before it serves, with one line naming the file: never plain HTTP in
// place of HTTPS.
void tst_WebSecurity::unusableTlsFiles()
{
    QFETCH(QString, cert);
    QFETCH(QString, key);
    QFETCH(QString, named);
    QFETCH(QString, why);
    // The files are made again for each row, so a row can be run by itself and none depends on an
    // earlier one.
    QVERIFY(writeFile(mDir.filePath(QStringLiteral("empty")), QByteArray()));
    QVERIFY(writeFile(mDir.filePath(QStringLiteral("junk")), "not a PEM file\n"));
    const QByteArray fifo = QFile::encodeName(mDir.filePath(QStringLiteral("fifo")));
    struct stat info
    {
    };
    // mkfifo() fails on a name that exists, and the FIFO of an earlier row is still there, so it
    // is made only when lstat() finds nothing. lstat() looks at the name without opening it and so
    // cannot block on the FIFO.
    if (::lstat(fifo.constData(), &info) != 0)
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // A name, or an absolute path (a device's).
    const QDir dir(mDir.path());
    // mkpath() also succeeds when the directory exists already, as it does from the second row on.
    QVERIFY(dir.mkpath(QStringLiteral("folder")));
    // A wide bound: the refusal takes well under a second; a start that waits is ended at it.
    const ProgramRun run =
        runProgram(QStringLiteral(TARN57K_WEB_PATH),
                   {QStringLiteral("-c"), mSim->connectionString(), QStringLiteral("--listen"),
                    QStringLiteral("127.0.0.1:0"), QStringLiteral("--tls-cert"), dir.filePath(cert),
                    QStringLiteral("--tls-key"), dir.filePath(key)},
                   10000);
    // The exit code tells the kinds of refusal apart: 4 for TLS files, 3 for tokens (see
    // tokenFileRefused() and tokensFromGetrandom()) and 2 for repeated device names.
    QCOMPARE(run.exitCode, 4);
    // Checked before at(0) below, which needs a line to be there; it also rules out a second
    // message from the library or from a later step.
    QVERIFY2(run.errLines().size() == 1, qPrintable(run.err));
    const QString line = run.errLines().at(0);
    QVERIFY2(line.startsWith(QLatin1String("tarn57k-web: TLS ")), qPrintable(line));
    // The whole path with the colon after it, so that the line has to name this very file, not one
    // whose name merely begins alike.
    QVERIFY2(line.contains(dir.filePath(named) + QLatin1Char(':')), qPrintable(line));
    QVERIFY2(line.contains(why), qPrintable(line));
    // Standard output is where links would appear; an empty one shows that nothing was offered to
    // open.
    QVERIFY2(run.out.isEmpty(), run.out.constData());
}

void tst_WebSecurity::tlsVersionsAndSuites_data()
{
    QTest::addColumn<QStringList>("client"); // openssl s_client's options
    QTest::addColumn<QString>("protocol");   // empty: refused
    // Debian's openssl refuses TLS 1.0 and 1.1 itself at its default security level: level 0
    // lets it offer them, so that a refusal comes from the server.
    QTest::newRow("TLS 1.0") << QStringList{QStringLiteral("-tls1"), QStringLiteral("-cipher"),
                                            QStringLiteral("DEFAULT:@SECLEVEL=0")}
                             << QString();
    QTest::newRow("TLS 1.1") << QStringList{QStringLiteral("-tls1_1"), QStringLiteral("-cipher"),
                                            QStringLiteral("DEFAULT:@SECLEVEL=0")}
                             << QString();
    // Differs from the accepted ECDHE row with AES-GCM in the key exchange alone, so a refusal
    // here is down to static RSA, which gives no forward secrecy.
    QTest::newRow("TLS 1.2, static RSA key exchange with AES-GCM")
        << QStringList{QStringLiteral("-tls1_2"), QStringLiteral("-cipher"),
                       QStringLiteral("AES128-GCM-SHA256")}
        << QString();
    // The security level is lowered for the CBC suites so that openssl's client does not hold them
    // back itself, as for the old versions above.
    QTest::newRow("TLS 1.2, static RSA key exchange with AES-CBC")
        << QStringList{QStringLiteral("-tls1_2"), QStringLiteral("-cipher"),
                       QStringLiteral("AES128-SHA:@SECLEVEL=0")}
        << QString();
    // The key exchange is the accepted one, ECDHE with RSA; what is left to refuse is the CBC
    // cipher with its SHA-1 MAC.
    QTest::newRow("TLS 1.2, ECDHE with AES-CBC")
        << QStringList{QStringLiteral("-tls1_2"), QStringLiteral("-cipher"),
                       QStringLiteral("ECDHE-RSA-AES128-SHA:@SECLEVEL=0")}
        << QString();
    QTest::newRow("TLS 1.2, ECDHE with AES-GCM")
        << QStringList{QStringLiteral("-tls1_2"), QStringLiteral("-cipher"),
                       QStringLiteral("ECDHE-RSA-AES128-GCM-SHA256")}
        << QStringLiteral("TLSv1.2");
    QTest::newRow("TLS 1.2, ECDHE with ChaCha20-Poly1305")
        << QStringList{QStringLiteral("-tls1_2"), QStringLiteral("-cipher"),
                       QStringLiteral("ECDHE-RSA-CHACHA20-POLY1305")}
        << QStringLiteral("TLSv1.2");
    // No suite is named: s_client's -cipher governs TLS 1.2 and below, and the suites of TLS 1.3
    // are all authenticated ones with an ephemeral exchange or a pre-shared key.
    QTest::newRow("TLS 1.3") << QStringList{QStringLiteral("-tls1_3")} << QStringLiteral("TLSv1.3");
}

// openssl's client, as any client would connect: the versions and suites the server refuses get
// no answer; those it accepts carry a request and its answer.
void tst_WebSecurity::tlsVersionsAndSuites()
{
    QFETCH(QStringList, client);
    QFETCH(QString, protocol);
    // The request is s_client's standard input. Without -ign_eof the client would quit when that
    // input ends, perhaps before the answer is in; with it, it stays until the server closes. The
    // row's own options come last.
    const QStringList args = QStringList{QStringLiteral("s_client"),
                                         QStringLiteral("-connect"),
                                         QStringLiteral("127.0.0.1:%1").arg(mTlsServer->port()),
                                         QStringLiteral("-servername"),
                                         QStringLiteral("localhost"),
                                         QStringLiteral("-ign_eof")} +
                             client;
    const ProgramRun run = runProgram(
        QStringLiteral("openssl"), args, 30000,
        requestText("GET", "/api/state", mTlsServer->host(), bearer(mTlsServer->viewerToken())));
    // s_client spreads its report over both outputs, so they are joined for the search below and
    // for the message of a failed check.
    const QString said = QString::fromUtf8(run.out) + run.err;
    if (protocol.isEmpty()) {
        // Two signs are wanted of a refusal: the client's own failure, and no trace of an answer
        // in what it printed.
        QVERIFY2(run.exitCode != 0, qPrintable(said));
        QVERIFY2(!run.out.contains("HTTP/1.1"), qPrintable(said));
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(said));
    // For "TLSv1.2" the line sought is "New, TLSv1.2, Cipher is ". The suite after it is not
    // compared: in the TLS 1.2 rows the client offers a single one, so a handshake that succeeds
    // has used it.
    QVERIFY2(said.contains(QStringLiteral("New, %1, Cipher is ").arg(protocol)), qPrintable(said));
    QVERIFY2(run.out.contains("HTTP/1.1 200"), qPrintable(said));
    // The state's own content, which shows that the token too went through the encrypted
    // connection and was accepted.
    QVERIFY2(run.out.contains("\"devices\""), qPrintable(said));
}

// GnuTLS, asked by its environment for its messages, writes them from the connections' threads;
// they go into the record, under its limit, and never to standard error. (Those of its start and
// of reading the certificate, a fixed few before the server runs, do.)
void tst_WebSecurity::tlsMessagesGoThroughTheRecord()
{
    // A server of its own, since the library's debug level is set by the environment, which has to
    // be in place before the process starts.
    WebProcess server(
        QStringList{QStringLiteral("-c"), mSim->connectionString(), QStringLiteral("--tls-cert"),
                    mDir.filePath(QStringLiteral("a.pem")), QStringLiteral("--tls-key"),
                    mDir.filePath(QStringLiteral("a.key"))});
    // setProcessEnvironment() replaces the whole environment, so the variable is added to a copy
    // of the present one; otherwise the server would lose the rest, such as its search paths.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GNUTLS_DEBUG_LEVEL"), QStringLiteral("9"));
    server.process().setProcessEnvironment(environment);
    // The whole life of the server, which the limit counts in seconds.
    QElapsedTimer life;
    // Started ahead of the server, so that the time measured is never shorter than the server's
    // life and the bound below is not too tight.
    life.start();
    QVERIFY(server.start());
    // Throws away what the start wrote to standard error, so that the check after the end sees
    // only what came once the server was running.
    server.process().readAllStandardError();
    // Three full handshakes, each with a request, to give the connections' threads plenty to
    // report at this level.
    for (int i = 0; i < 3; ++i) {
        const ProgramRun run = runProgram(
            QStringLiteral("openssl"),
            {QStringLiteral("s_client"), QStringLiteral("-connect"),
             QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("-tls1_3"),
             QStringLiteral("-ign_eof")},
            30000, requestText("GET", "/api/state", server.host(), bearer(server.viewerToken())));
        QVERIFY2(run.out.contains("HTTP/1.1 200"), qPrintable(run.err));
    }
    // The server is ended before its output is judged, so that messages from closing the
    // connections and shutting down count too.
    QCOMPARE(server.terminate(), 0);
    // Every second it lived, and the ones it began and ended in part.
    const qint64 seconds = life.elapsed() / 1000 + 2;
    QCOMPARE(QString::fromUtf8(server.process().readAllStandardError()), QString());
    // Both sides are checked below: no lines at all would mean the messages were lost or the level
    // had no effect, and too many that the limit did not hold.
    const QStringList messages = server.lines().filter(QStringLiteral(" GnuTLS: "));
    // Thousands of messages at level 9: five a second, the rest counted.
    QVERIFY2(!messages.isEmpty() && messages.size() <= 5 * seconds,
             qPrintable(QStringLiteral("%1 lines in %2 s:\n").arg(messages.size()).arg(seconds) +
                        server.lines().join(QLatin1Char('\n'))));
}

void tst_WebSecurity::tokenFileRefused_data()
{
    QTest::addColumn<QString>("kind"); // how the file is made
    QTest::addColumn<QString>("why");
    QTest::newRow("a FIFO") << QStringLiteral("fifo") << QStringLiteral("it is a FIFO");
    QTest::newRow("a directory") << QStringLiteral("directory")
                                 << QStringLiteral("it is a directory");
    // The link's target is a file the server would accept, so the link itself is the only ground
    // for refusing.
    QTest::newRow("a symbolic link to a good file")
        << QStringLiteral("symlink") << QStringLiteral("it is a symbolic link");
    // The reason gives the line in the file: the operator's entry, which the test damages, is its
    // third.
    QTest::newRow("a token one character long")
        << QStringLiteral("long") << QStringLiteral("line 3: the token is not 43");
    QTest::newRow("a token one character short")
        << QStringLiteral("short") << QStringLiteral("line 3: the token is not 43");
    QTest::newRow("a named operator's token one character long")
        << QStringLiteral("long named") << QStringLiteral("line 3: the token is not 43");
}

// Refused at once with the reason, exit 3: never waited on (a FIFO with no writer would hold
// the start for ever) and never followed elsewhere.
void tst_WebSecurity::tokenFileRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    // A new directory for each row, since the rows put different kinds of thing under the same
    // name.
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tokens"));
    const QByteArray name = QFile::encodeName(file);
    // Made by the program's own code, so the damaged files differ from a valid one in the one
    // place a row changes. The count of lines below fails first if the format changes, before the
    // offsets can go astray.
    const QByteArray good = AccessTokens::generate({}).fileText();
    QCOMPARE(good.count('\n'), 3);
    // The search includes the line feed in front, so that it finds the word at the start of a line
    // and not inside a comment; adding 1 steps over that line feed.
    const int operatorLine = good.indexOf("\noperator ") + 1;
    // "operator " is 9 characters and the token 43, so this is 52 past the start of the line: the
    // index just after the token's last character.
    const int tokenEnd = operatorLine + 9 + 43;
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == QLatin1String("directory")) {
        QCOMPARE(::mkdir(name.constData(), 0700), 0);
    } else if (kind == QLatin1String("symlink")) {
        QVERIFY(writeFile(dir.filePath(QStringLiteral("good")), good));
        // The target is relative, and so is looked up in the link's own directory, where the good
        // file was just written.
        QCOMPARE(::symlink("good", name.constData()), 0);
    } else if (kind == QLatin1String("long")) {
        // Puts one more character right behind the token, making 44.
        QVERIFY(writeFile(file, good.left(tokenEnd) + "A" + good.mid(tokenEnd)));
    } else if (kind == QLatin1String("short")) {
        // Leaves out the token's last character, making 42, and keeps the rest of the file.
        QVERIFY(writeFile(file, good.left(tokenEnd - 1) + good.mid(tokenEnd)));
    } else if (kind == QLatin1String("long named")) {
        // The line ends in a token of 44 characters, a space and the name Ann: a name behind it
        // must not let an overlong token pass, nor have its extra character taken for part of the
        // name.
        QVERIFY(writeFile(file, good.left(tokenEnd) + "A Ann" + good.mid(tokenEnd)));
    }
    const ProgramRun run =
        runProgram(QStringLiteral(TARN57K_WEB_PATH),
                   {QStringLiteral("-c"), mSim->connectionString(), QStringLiteral("--listen"),
                    QStringLiteral("127.0.0.1:0"), QStringLiteral("--token-file"), file},
                   10000);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.errLines().size() == 1, qPrintable(run.err));
    // The path and the reason together, from the start of the line; what follows the reason is
    // left open.
    QVERIFY2(run.errLines().at(0).startsWith(
                 QStringLiteral("tarn57k-web: token file %1 refused: %2").arg(file, why)),
             qPrintable(run.errLines().at(0)));
    QVERIFY(run.out.isEmpty());
    // What was there is left as it was.
    struct stat info
    {
    };
    // lstat() looks at the name itself, so a link counts even apart from its target. The mere
    // presence is checked for the other kinds; for the link, its target must also have kept its
    // bytes.
    QCOMPARE(::lstat(name.constData(), &info), 0);
    if (kind == QLatin1String("symlink"))
        QCOMPARE(readFile(dir.filePath(QStringLiteral("good"))), good);
}

void tst_WebSecurity::tokensComparedWhole_data()
{
    QTest::addColumn<QString>("presented"); // how the viewer's token is changed
    QTest::addColumn<int>("status");
    // The control row: without it, a server that refused everything would pass.
    QTest::newRow("the token") << QStringLiteral("whole") << 200;
    QTest::newRow("one character more") << QStringLiteral("longer") << 401;
    QTest::newRow("one character short") << QStringLiteral("shorter") << 401;
    QTest::newRow("the token twice") << QStringLiteral("twice") << 401;
    QTest::newRow("its first half") << QStringLiteral("half") << 401;
    QTest::newRow("a character in front") << QStringLiteral("prefixed") << 401;
}

void tst_WebSecurity::tokensComparedWhole()
{
    QFETCH(QString, presented);
    QFETCH(int, status);
    const QByteArray token = mServer->viewerToken();
    // The changes below count on this length: 44 characters for one more, 42 for one short, 86 for
    // twice and 21 for the half.
    QCOMPARE(token.size(), 43);
    QByteArray sent = token;
    // The added character comes from the token itself, so it is one that tokens may hold and the
    // length alone is wrong. A comparison that stopped after the real token's 43 characters would
    // let this one in.
    if (presented == QLatin1String("longer"))
        sent = token + token.left(1);
    else if (presented == QLatin1String("shorter"))
        sent = token.chopped(1);
    else if (presented == QLatin1String("twice"))
        sent = token + token;
    else if (presented == QLatin1String("half"))
        sent = token.left(21);
    else if (presented == QLatin1String("prefixed"))
        sent = token.right(1) + token;
    const HttpReply reply = mServer->get("/api/state", sent);
    QCOMPARE(reply.status, status);
    // Checked in both directions: the right token gets the state, and a refusal's body gives none
    // of it away.
    QCOMPARE(reply.body.contains("\"devices\""), status == 200);
}

void tst_WebSecurity::printLinksWithoutTokenFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Just a path in an empty directory: the file is not there, which is the case under test.
    const QString file = dir.filePath(QStringLiteral("tokens"));
    const ProgramRun run =
        runWeb({QStringLiteral("--print-links"), QStringLiteral("--token-file"), file,
                QStringLiteral("--listen"), QStringLiteral("127.0.0.1:8057")});
    QCOMPARE(run.exitCode, 3);
    // Compared as a whole list, so the one line must match exactly and no other may stand beside
    // it.
    QCOMPARE(run.errLines(),
             QStringList{QStringLiteral("tarn57k-web: no token file %1: start the server once to "
                                        "make it")
                             .arg(file)});
    QVERIFY(run.out.isEmpty());
    // Asking for the links must not make the file as a side effect; that is left to the server's
    // start, as the message says.
    QVERIFY(!QFile::exists(file));
}

// With a token file the server prints no link but the command that does; that command, run by
// a shell, prints links that work.
void tst_WebSecurity::startSaysHowToSeeLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The space in the name is deliberate: unquoted, the shell would split the path in two and the
    // printed command would fail.
    const QString file = dir.filePath(QStringLiteral("panel tokens"));
    WebProcess server(
        {QStringLiteral("-c"), mSim->connectionString(), QStringLiteral("--token-file"), file});
    QVERIFY(server.start());
    QVERIFY(server.waitForLine(QStringLiteral(" links: ")));
    const QString line = server.lines().filter(QStringLiteral(" links: ")).at(0);
    // Everything after the first " links: " in the line, whatever the record puts in front of it.
    const QString command = line.section(QStringLiteral(" links: "), 1);
    // The command carries the port the server really listens on, as the links it prints are built
    // from that address.
    QCOMPARE(command, QStringLiteral("tarn57k-web --print-links --token-file '%1' --listen "
                                     "127.0.0.1:%2")
                          .arg(file)
                          .arg(server.port()));
    const QByteArray tokens = readFile(file);
    // Makes sure the file holds tokens at all; with an empty one, the loop below would find
    // nothing to look for and pass.
    QVERIFY(tokens.contains("view-only "));
    for (const QString &printed : server.lines()) {
        for (const QByteArray &token : tokens.split('\n')) {
            // Skips comments and the empty piece behind the last line feed. In an entry the token
            // begins after the first space: for "operator " that is index 9, and 43 characters are
            // taken, which leaves out any name behind it.
            if (!token.startsWith('#') && token.size() > 43)
                QVERIFY2(
                    !printed.contains(QString::fromLatin1(token.mid(token.indexOf(' ') + 1, 43))),
                    qPrintable(printed));
        }
    }

    const QString program = QStringLiteral(TARN57K_WEB_PATH);
    // The program's path goes between single quotes in the shell command below, and a quote within
    // it would end them early.
    QVERIFY(!program.contains(QLatin1Char('\'')));
    // The command's first word is replaced by the quoted path of the program under test, as a
    // plain "tarn57k-web" would need it on the shell's search path. The rest, from the space after
    // that word's 11 characters, runs exactly as printed.
    const ProgramRun print =
        runProgram(QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral("'%1'").arg(program) +
                                              command.mid(QStringLiteral("tarn57k-web").size())});
    QCOMPARE(print.exitCode, 0);
    const QStringList links =
        QString::fromUtf8(print.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Needed before at(1), and it shows that the command prints the two links and nothing else on
    // standard output.
    QCOMPARE(links.size(), 2);
    QVERIFY(links.at(1).startsWith(
        QStringLiteral("view-only: http://127.0.0.1:%1/#").arg(server.port())));
    // The token is the part after '#'. The server is still running, so its answer shows that the
    // command read the same tokens the server uses.
    QCOMPARE(server.get("/api/state", links.at(1).section(QLatin1Char('#'), 1).toLatin1()).status,
             200);
}

// The tokens come from the kernel's getrandom(), and a server that cannot have them does not
// start with weaker ones: deny_getrandom makes the call fail as on a kernel without it.
void tst_WebSecurity::tokensFromGetrandom()
{
    // The helper is given the server and its options as its own arguments. No token file is named,
    // so the server has no stored tokens to fall back on and must make new ones.
    const ProgramRun run = runProgram(QStringLiteral(DENY_GETRANDOM_PATH),
                                      {QStringLiteral(TARN57K_WEB_PATH), QStringLiteral("-c"),
                                       mSim->connectionString(), QStringLiteral("--listen"),
                                       QStringLiteral("127.0.0.1:0")},
                                      10000);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.errLines().size() == 1, qPrintable(run.err));
    // The line has to name getrandom as the cause, so that a failure for some other reason with
    // the same exit code does not pass.
    QVERIFY2(run.errLines().at(0).startsWith(
                 QLatin1String("tarn57k-web: cannot make the links' tokens: getrandom: ")),
             qPrintable(run.errLines().at(0)));
    QVERIFY(!run.out.contains("operator:"));
}

void tst_WebSecurity::repeatedDeviceName_data()
{
    QTest::addColumn<QStringList>("connections");
    QTest::addColumn<QString>("name");
    // The devices differ and the names clash: it is the name that has to be unique.
    QTest::newRow("the same name=") << QStringList{QStringLiteral("name=Boiler;dev=127.0.0.1:1"),
                                                   QStringLiteral("name=Boiler;dev=127.0.0.1:2")}
                                    << QStringLiteral("Boiler");
    // Without name= a device goes by its dev= value, so two addresses (adr=) behind the same dev=
    // clash, and the message shows that value.
    QTest::newRow("the same device, no names")
        << QStringList{QStringLiteral("dev=127.0.0.1:1;adr=1"),
                       QStringLiteral("dev=127.0.0.1:1;adr=2")}
        << QStringLiteral("127.0.0.1:1");
    // The clash is between a name by default and one that was given, with another device in
    // between: comparing the given names alone, or just neighbours, would miss it.
    QTest::newRow("a name that is another's device")
        << QStringList{QStringLiteral("dev=127.0.0.1:1"),
                       QStringLiteral("name=Pump;dev=127.0.0.1:2"),
                       QStringLiteral("name=127.0.0.1:1;dev=127.0.0.1:3")}
        << QStringLiteral("127.0.0.1:1");
}

void tst_WebSecurity::repeatedDeviceName()
{
    QFETCH(QStringList, connections);
    QFETCH(QString, name);
    // The simulator is not among these devices: the refusal rests on the connection strings
    // themselves.
    QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    for (const QString &connection : connections)
        args << QStringLiteral("-c") << connection;
    const ProgramRun run = runWeb(args);
    QCOMPARE(run.exitCode, 2);
    // The whole of standard error: one line, even where there are three connections, with the name
    // both devices share.
    QCOMPARE(run.errLines(),
             QStringList{QStringLiteral("tarn57k-web: two devices are named \"%1\": give each "
                                        "its own name=")
                             .arg(name)});
    QVERIFY(run.out.isEmpty());
}

void tst_WebSecurity::securityHeaders_data()
{
    // Qt Test takes a row's values by their exact type, which is why the rows wrap their literals
    // in QByteArray(): a bare one would not match this column.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("token");   // none, viewer, operator
    QTest::addColumn<QByteArray>("host"); // empty: the server's
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("cache"); // Cache-Control
    // no-cache lets a browser keep a copy but makes it ask the server before each use; no-store
    // forbids keeping one at all, which suits answers that hold state or depend on a token.
    const QByteArray page = "no-cache";
    const QByteArray data = "no-store";
    QTest::newRow("the page") << QByteArray("GET") << QByteArray("/") << QStringLiteral("none")
                              << QByteArray() << 200 << page;
    QTest::newRow("its script") << QByteArray("GET") << QByteArray("/app.js")
                                << QStringLiteral("none") << QByteArray() << 200 << page;
    QTest::newRow("the keys' script") << QByteArray("GET") << QByteArray("/panel.js")
                                      << QStringLiteral("none") << QByteArray() << 200 << page;
    QTest::newRow("its styles") << QByteArray("GET") << QByteArray("/style.css")
                                << QStringLiteral("none") << QByteArray() << 200 << page;
    QTest::newRow("the colour codes' styles")
        << QByteArray("GET") << QByteArray("/codes.css") << QStringLiteral("none") << QByteArray()
        << 200 << page;
    QTest::newRow("the icon") << QByteArray("GET") << QByteArray("/favicon.ico")
                              << QStringLiteral("none") << QByteArray() << 200 << page;
    QTest::newRow("the session") << QByteArray("POST") << QByteArray("/api/session")
                                 << QStringLiteral("viewer") << QByteArray() << 200 << data;
    QTest::newRow("the state") << QByteArray("GET") << QByteArray("/api/state")
                               << QStringLiteral("viewer") << QByteArray() << 200 << data;
    // This answer has no end, which is why the test reads with answerHead() and not with a call
    // that waits for the whole body.
    QTest::newRow("the push channel") << QByteArray("GET") << QByteArray("/api/events")
                                      << QStringLiteral("viewer") << QByteArray() << 200 << data;
    // The one row that reaches the device. Its 202 means taken, not yet done, and the test then
    // waits for the press in the record.
    QTest::newRow("a press") << QByteArray("POST") << QByteArray("/api/press?device=0&key=up")
                             << QStringLiteral("operator") << QByteArray() << 202 << data;
    QTest::newRow("a press that is not one")
        << QByteArray("POST") << QByteArray("/api/press?device=0&key=no")
        << QStringLiteral("operator") << QByteArray() << 400 << data;
    QTest::newRow("no token") << QByteArray("GET") << QByteArray("/api/state")
                              << QStringLiteral("none") << QByteArray() << 401 << data;
    // The same request as the accepted press, with the viewer's token: 403, as the token is known
    // but may not press, against 401 where there is none.
    QTest::newRow("a view-only press")
        << QByteArray("POST") << QByteArray("/api/press?device=0&key=up")
        << QStringLiteral("viewer") << QByteArray() << 403 << data;
    // The page needs no token, yet it is refused under a foreign Host. This is what stops a web
    // site that points its own name at this address (DNS rebinding) from reading the server
    // through a visitor's browser. Being a refusal, it is not to be stored, though the page is.
    QTest::newRow("another Host") << QByteArray("GET") << QByteArray("/") << QStringLiteral("none")
                                  << QByteArray("evil.example") << 403 << data;
    QTest::newRow("no such page") << QByteArray("GET") << QByteArray("/admin")
                                  << QStringLiteral("none") << QByteArray() << 404 << data;
    // With a valid token, so that the method is all there is to refuse.
    QTest::newRow("the wrong method") << QByteArray("DELETE") << QByteArray("/api/state")
                                      << QStringLiteral("viewer") << QByteArray() << 405 << data;
}

// Every answer, of every route and every refusal, carries the same guards; the page's own files
// may be kept by a browser that asks again, nothing else.
void tst_WebSecurity::securityHeaders()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QString, token);
    QFETCH(QByteArray, host);
    QFETCH(int, status);
    QFETCH(QByteArray, cache);
    // Stays empty for "none", so such a request goes out without an Authorization header, not with
    // an empty one.
    QByteArray headers;
    if (token == QLatin1String("viewer"))
        headers = bearer(mServer->viewerToken());
    else if (token == QLatin1String("operator"))
        headers = bearer(mServer->operatorToken());
    // An empty host in the row stands for the server's real one, known only once it runs.
    const HttpReply reply =
        answerHead(mServer->port(),
                   requestText(method, target, host.isEmpty() ? mServer->host() : host, headers));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Content-Security-Policy"), ContentSecurityPolicy);
    QCOMPARE(reply.header("X-Frame-Options"), QByteArray("DENY"));
    QCOMPARE(reply.header("X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(reply.header("Referrer-Policy"), QByteArray("no-referrer"));
    QCOMPARE(reply.header("Cache-Control"), cache);
    // Waiting for the line keeps the press within its own row: it is in the record before the next
    // row starts.
    if (status == 202)
        QVERIFY(mServer->waitForLine(QStringLiteral(" press 127.0.0.1 ")));
}

void tst_WebSecurity::libraryAnswers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status"); // the status line; empty: no answer
    QTest::addColumn<bool>("twice");        // the head sent twice
    // Each carries the marker, which the answer must not give back.
    const QByteArray host = "Host: " + mServer->host() + "\r\n";
    const QByteArray line = "GET /Tarn57kMarker HTTP/1.1\r\n";
    QTest::newRow("a Content-Length that is no number")
        << line + host + "Content-Length: abc\r\n\r\n"
        << QByteArray("HTTP/1.1 400 Bad Request") << true;
    QTest::newRow("a negative Content-Length") << line + host + "Content-Length: -1\r\n\r\n"
                                               << QByteArray("HTTP/1.1 400 Bad Request") << true;
    // Far above the largest 64-bit number, which has 20 digits. It is a number, only too big, so
    // the answer is 413 where the two rows before it get 400.
    QTest::newRow("a Content-Length past 64 bits")
        << line + host + "Content-Length: 99999999999999999999999\r\n\r\n"
        << QByteArray("HTTP/1.1 413 Content Too Large") << true;
    QTest::newRow("a header line without a colon")
        << line + host + "Tarn57kMarker\r\n\r\n"
        << QByteArray("HTTP/1.1 400 Bad Request") << false;
    QTest::newRow("a request line without a version")
        << QByteArray("GET /Tarn57kMarker\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request")
        << false;
    // 17 × 1024 is 17408 characters, past the 16384 of 16 KiB by the filler alone.
    QTest::newRow("a target past 16 KiB")
        << "GET /Tarn57kMarker" + QByteArray(17 * 1024, 'a') + " HTTP/1.1\r\n" + host + "\r\n"
        << QByteArray("HTTP/1.1 414 URI Too Long") << false;
    // Seventeen headers of a little over 1 KiB each: none is large by itself, and together their
    // values alone come to 17408 bytes, so it is the sum that is refused.
    QByteArray manyHeaders;
    for (int i = 0; i < 17; ++i)
        manyHeaders += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(1024, 'b') + "\r\n";
    QTest::newRow("headers past 16 KiB")
        << line + host + manyHeaders + "\r\n"
        << QByteArray("HTTP/1.1 431 Request Header Fields Too Large") << false;
    QTest::newRow("HTTP/2.0") << "GET /Tarn57kMarker HTTP/2.0\r\n" + host + "\r\n"
                              << QByteArray("HTTP/1.1 505 HTTP Version Not Supported") << false;
    // The empty status makes the test expect no byte at all before the connection closes.
    QTest::newRow("a request line of one word: closed without an answer")
        << QByteArray("Tarn57kMarker\r\n\r\n") << QByteArray() << false;
}

// libmicrohttpd answers these itself, before any route sees them, and gives the answer none of
// our headers: only Date, Connection: close and Content-Length, and its own fixed page, which
// holds nothing of the request. On a bad Content-Length libmicrohttpd 0.9.75 sends its head
// twice, so that a client takes the second head and the start of the page for the body. A
// library that changes any of this fails here, and docs/web.md must follow.
void tst_WebSecurity::libraryAnswers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    QFETCH(bool, twice);
    // The raw bytes are needed: a parser would take the first head and hide the second one in the
    // body.
    const QByteArray sent = allSent(mServer->port(), request);
    if (status.isEmpty()) {
        QCOMPARE(sent, QByteArray());
        return;
    }
    const int headEnd = sent.indexOf("\r\n\r\n");
    QVERIFY2(headEnd > 0, sent.constData());
    const QByteArray head = sent.left(headEnd);
    // With the line end included, the status line has to match to its last character.
    QVERIFY2(head.startsWith(status + "\r\n"), head.constData());
    QList<QByteArray> names;
    // mid(1) leaves out the status line; each remaining line is cut at its colon to leave the
    // field's name.
    for (const QByteArray &field : head.split('\n').mid(1))
        names << field.left(field.indexOf(':'));
    // Sorted, so that the order of the fields does not matter, while one that is added, missing or
    // repeated still makes the lists differ.
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (QList<QByteArray>{"Connection", "Content-Length", "Date"}));
    // Filled by hand with the head alone, just to use its lookup of header fields.
    HttpReply reply;
    reply.head = head;
    QCOMPARE(reply.header("Connection"), QByteArray("close"));
    bool numeric = false;
    // toInt() gives 0 for text that is no number, so the flag tells that apart; a length of 0 is
    // refused as well, since a page has to follow.
    const int length = reply.header("Content-Length").toInt(&numeric);
    QVERIFY(numeric && length > 0);

    // Skips the four bytes of the blank line that ends the head; what is left is the page, or the
    // second head and then the page.
    QByteArray rest = sent.mid(headEnd + 4);
    if (twice) {
        const int secondEnd = rest.indexOf("\r\n\r\n");
        QVERIFY2(secondEnd > 0, rest.constData());
        // Cut out and compared with the first, then removed with its own blank line, so that the
        // checks of the page below are the same in either case.
        QCOMPARE(linesButDate(rest.left(secondEnd)), linesButDate(head));
        rest.remove(0, secondEnd + 4);
    }
    // The page, whole, after the head or heads: longer by the second head than it says.
    QCOMPARE(rest.size(), length);
    QVERIFY2(rest.startsWith("<html>") && rest.endsWith("</html>"), rest.constData());
    // Searched for in all that was sent, heads included, so no part of the answer may echo the
    // request.
    QVERIFY2(!sent.contains("Tarn57kMarker"), sent.constData());
}

// A browser's page load asks for the page, what it names, and an icon: none of it is refused.
void tst_WebSecurity::pageLoadRefusesNothing()
{
    // A server of its own: the record is searched for refusals at the end, and the shared server's
    // holds those that other tests cause on purpose.
    WebProcess server({QStringLiteral("-c"), mSim->connectionString()});
    QVERIFY(server.start());
    const HttpReply page = httpExchange(server.port(), requestText("GET", "/", server.host()));
    QCOMPARE(page.status, 200);
    // Browsers ask for this path by themselves, even if the page does not name it, so it goes in
    // first.
    QStringList paths{QStringLiteral("/favicon.ico")};
    // The files it names, relative to its own address; "#" links stay in the page.
    const QRegularExpression named(QStringLiteral("(?:href|src)=\"([^#\"][^\"]*)\""));
    // Resolved as a browser would: "app.js" and "/app.js" both become "/app.js". The host in the
    // base address is made up and dropped again, as only the path is kept.
    for (auto match = named.globalMatch(QString::fromUtf8(page.body)); match.hasNext();)
        paths << QUrl(QStringLiteral("http://server/"))
                     .resolved(QUrl(match.next().captured(1)))
                     .path();
    // The icon and at least four files the page names. Without this, a change in the page's markup
    // that the expression no longer matches would leave the loop almost nothing to check.
    QVERIFY2(paths.size() >= 5, qPrintable(paths.join(QLatin1Char(' '))));
    for (const QString &path : qAsConst(paths)) {
        const HttpReply reply =
            httpExchange(server.port(), requestText("GET", path.toLatin1(), server.host()));
        // No token is sent with any of these: a browser has none to give while it loads the page's
        // files.
        QVERIFY2(reply.status == 200, qPrintable(path));
        QVERIFY2(!reply.body.isEmpty(), qPrintable(path));
    }
    // The icon is the project's, as an SVG.
    const HttpReply icon =
        httpExchange(server.port(), requestText("GET", "/favicon.ico", server.host()));
    QCOMPARE(icon.header("Content-Type"), QByteArray("image/svg+xml"));
    QVERIFY(icon.body.contains("<svg"));
    // A refusal of our own after them: its line comes after any of theirs would have.
    QCOMPARE(
        httpExchange(server.port(), requestText("GET", "/after-the-page", server.host())).status,
        404);
    // The record is written apart from the answer, so having the 404 does not mean that the line
    // is there yet.
    QVERIFY(server.waitForLine(QStringLiteral("/after-the-page")));
    const QStringList refused = server.lines().filter(QStringLiteral(" refused "));
    // Exactly one, and ours. That it appears shows refusals do reach the record, so the absence of
    // others means there were none.
    QVERIFY2(refused.size() == 1 && refused.at(0).contains(QLatin1String("/after-the-page")),
             qPrintable(refused.join(QLatin1Char('\n'))));
}

// A main() with a QCoreApplication, so the test needs no display. The include below brings in
// moc's output, necessary because the class with Q_OBJECT is defined in this source and not in a
// header.
QTEST_GUILESS_MAIN(tst_WebSecurity)

#include "tst_websecurity.moc"
