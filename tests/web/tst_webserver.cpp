// tarn57k-web as users run it: the real program against the simulator, spoken to in raw HTTP
// over loopback.
#include "accesstokens.h"
#include "exchangestatus.h"
#include "keyframe.h"
#include "loopback.h"
#include "pressrecord.h"
#include "programrun.h"
#include "screencolours.h"
#include "webprocess.h"
#include "webtestkit.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The record's own lines, without the links printed at the start.
QStringList recordLines(const QStringList &lines)
{
    QStringList record;
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("operator: ")) &&
            !line.startsWith(QLatin1String("view-only: ")))
            record << line;
    }
    return record;
}

// Whether a record line holds only what a terminal shows as text: no control, format or
// separator character, no half of a surrogate pair.
bool printableLine(const QString &line)
{
    for (const uint c : line.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    return true;
}

// The first piece of a token that a line holds, whole or in part, read through percent-encoding
// too; empty if none.
QString tokenPieceIn(const QString &line, const QList<QByteArray> &tokens)
{
    QByteArray decoded = line.toUtf8();
    for (int i = 0; i < 4; ++i)
        decoded = QByteArray::fromPercentEncoding(decoded);
    for (const QByteArray &token : tokens) {
        for (int at = 0; at + 8 <= token.size(); ++at) {
            const QByteArray piece = token.mid(at, 8);
            if (line.contains(QString::fromLatin1(piece)) || decoded.contains(piece))
                return QString::fromLatin1(piece);
        }
    }
    return QString();
}

// A window of the record's limit of refusals that has surely closed, so that the next refusal is
// written, not only counted.
void nextWindow()
{
    QThread::msleep(1100);
}

// One request on a connection of its own, written raw, without Qt: for a flood of requests that
// libmicrohttpd refuses itself. The status of the answer, 0 for none within msecs.
int rawExchange(quint16 port, const QByteArray &text, int msecs)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    timeval timeout{msecs / 1000, (msecs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return 0;
    if (::send(fd, text.constData(), size_t(text.size()), MSG_NOSIGNAL) != text.size())
        return 0;
    char head[64];
    const ssize_t n = ::recv(fd, head, sizeof head - 1, 0);
    if (n < 12)
        return 0;
    return QByteArray(head, int(n)).split(' ').value(1).toInt();
}

// A request line and a header that libmicrohttpd refuses with a message of its own.
const QByteArray BadRequest = "GET / HTTP/1.1\r\nbad header line\r\n\r\n";

// tarn57k-web with its standard output and error where the test says: pipes it may stop reading
// or close, or files. Started, it has printed its start line and links, read from the output.
class PipedWeb
{
public:
    enum class Output { Pipes, Files };

    PipedWeb(const QStringList &args, Output output, const QString &dir = QString())
    {
        QVector<QByteArray> argv{QByteArrayLiteral(TARN57K_WEB_PATH), "--listen", "127.0.0.1:0"};
        for (const QString &arg : args)
            argv << arg.toLocal8Bit();
        int outFds[2] = {-1, -1};
        int errFds[2] = {-1, -1};
        if (output == Output::Pipes) {
            if (::pipe2(outFds, O_CLOEXEC) != 0 || ::pipe2(errFds, O_CLOEXEC) != 0)
                return;
            // Small, so that a reader that stops is felt soon.
            ::fcntl(outFds[1], F_SETPIPE_SZ, 4096);
            ::fcntl(errFds[1], F_SETPIPE_SZ, 4096);
            mOut = outFds[0];
            mErr = errFds[0];
        } else {
            mOutPath = QFile::encodeName(dir + QStringLiteral("/out"));
            mErrPath = QFile::encodeName(dir + QStringLiteral("/err"));
            outFds[1] =
                ::open(mOutPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            errFds[1] =
                ::open(mErrPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            mOut = ::open(mOutPath.constData(), O_RDONLY | O_CLOEXEC);
        }
        std::vector<char *> pointers;
        for (QByteArray &arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        mPid = ::fork();
        if (mPid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // As a shell starts it: Qt's networking ignores SIGPIPE, and a child would inherit
            // that.
            ::signal(SIGPIPE, SIG_DFL);
            ::dup2(outFds[1], STDOUT_FILENO);
            ::dup2(errFds[1], STDERR_FILENO);
            ::execv(pointers[0], pointers.data());
            ::_exit(127);
        }
        ::close(outFds[1]);
        ::close(errFds[1]);
    }
    ~PipedWeb()
    {
        if (mPid > 0 && !mEnded) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        for (const int fd : {mOut, mErr}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    PipedWeb(const PipedWeb &) = delete;
    PipedWeb &operator=(const PipedWeb &) = delete;

    // Reads the output up to the links: the port and the operator's token.
    bool start(int msecs = 20000)
    {
        QDeadlineTimer deadline(msecs);
        QByteArray text;
        while (!text.contains("view-only: ") || !text.endsWith('\n')) {
            if (mPid <= 0 || mOut < 0 || deadline.hasExpired())
                return false;
            pollfd readable{mOut, POLLIN, 0};
            ::poll(&readable, 1, 50);
            char buffer[4096];
            const ssize_t n = ::read(mOut, buffer, sizeof buffer);
            if (n > 0)
                text.append(buffer, int(n));
            else if (n == 0 && mOutPath.isEmpty())
                return false;
        }
        const QString printed = QString::fromUtf8(text);
        const auto port =
            QRegularExpression(QStringLiteral(" on http://\\S+:(\\d+)/")).match(printed);
        const auto token =
            QRegularExpression(QStringLiteral("operator: \\S+#(\\S+)")).match(printed);
        mPort = quint16(port.captured(1).toUInt());
        mOperatorToken = token.captured(1).toLatin1();
        return mPort != 0 && mOperatorToken.size() == 43;
    }
    // No more reading of standard output: its pipe has no reader from now on.
    void closeOutput()
    {
        ::close(mOut);
        mOut = -1;
    }
    // SIGTERM; the exit code, -1 if it has not ended within msecs, -2 if a signal ended it.
    int terminate(int msecs)
    {
        ::kill(mPid, SIGTERM);
        QDeadlineTimer deadline(msecs);
        while (!deadline.hasExpired()) {
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) == mPid) {
                mEnded = true;
                mSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            QThread::msleep(20);
        }
        return -1;
    }
    // All the standard error has said; the program has ended.
    QByteArray error()
    {
        if (!mErrPath.isEmpty()) {
            QFile file(QFile::decodeName(mErrPath));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        QByteArray text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(mErr, buffer, sizeof buffer)) > 0)
            text.append(buffer, int(n));
        return text;
    }
    QByteArray output() const
    {
        QFile file(QFile::decodeName(mOutPath));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    quint16 port() const { return mPort; }
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(mPort); }
    QByteArray operatorToken() const { return mOperatorToken; }
    int signal() const { return mSignal; }

private:
    pid_t mPid = -1;
    int mOut = -1;
    int mErr = -1;
    QByteArray mOutPath;
    QByteArray mErrPath;
    quint16 mPort = 0;
    QByteArray mOperatorToken;
    bool mEnded = false;
    int mSignal = 0;
};

// A connection from a loopback address of the test's choosing (all of 127/8 is loopback on
// Linux), so that the server sees several clients; -1 if it was not made within 10 s. Its
// socket does not block.
int connectFrom(const char *source, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 &&
         errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    pollfd connected{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    if (::poll(&connected, 1, 10000) != 1 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One request from a loopback address of the test's choice, and its answer, read up to the
// connection's end.
HttpReply exchangeFrom(const char *source, quint16 port, const QByteArray &text)
{
    HttpParser parser;
    const int fd = connectFrom(source, port);
    if (fd < 0)
        return parser.reply();
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    if (::send(fd, text.constData(), size_t(text.size()), MSG_NOSIGNAL) != text.size())
        return parser.reply();
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, int(qMax<qint64>(1, deadline.remainingTime()))) != 1)
            break;
        char bytes[4096];
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n <= 0)
            break;
        parser.add(QByteArray(bytes, int(n)));
    }
    return parser.reply();
}

// Connections that send a request's head a byte at a time and never finish it.
class Tricklers
{
public:
    ~Tricklers() { closeAll(); }

    bool open(const char *source, quint16 port, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = connectFrom(source, port);
            if (fd < 0)
                return false;
            mFds << fd;
            mClosedAt << -1;
        }
        mClock.start();
        return true;
    }
    // One byte more on each connection still open; notes those the server has closed.
    void trickle()
    {
        for (int i = 0; i < mFds.size(); ++i) {
            if (mClosedAt.at(i) >= 0)
                continue;
            pollfd ready{mFds.at(i), POLLIN, 0};
            if (::poll(&ready, 1, 0) == 1 && endedAfterAnswer(mFds.at(i))) {
                mClosedAt[i] = mClock.elapsed();
                continue;
            }
            const char next = mHead.at(qMin(mSent, mHead.size() - 1));
            ::send(mFds.at(i), &next, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        ++mSent;
    }
    int open() const { return int(mClosedAt.count(-1)); }
    // The milliseconds from the first connect to each close seen; -1 while open.
    QVector<qint64> closedAt() const { return mClosedAt; }
    void closeAll()
    {
        for (const int fd : qAsConst(mFds))
            ::close(fd);
        mFds.clear();
        mClosedAt.clear();
    }

private:
    // Whether the server has ended the connection, with or without an answer (a refused one is
    // told 503 before its end): what it sent is read and dropped.
    static bool endedAfterAnswer(int fd)
    {
        char bytes[512];
        for (;;) {
            const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
            if (n > 0)
                continue;
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }
    // The head grows without end: "X-Slow: aaaa...".
    const QByteArray mHead = "GET / HTTP/1.1\r\nX-Slow: a";
    int mSent = 0;
    QVector<int> mFds;
    QVector<qint64> mClosedAt;
    QElapsedTimer mClock;
};

// The bytes of standard output and standard error a server wrote since the last call.
qint64 writtenSince(WebProcess &server)
{
    const QStringList lines = server.takeLines();
    qint64 bytes = server.process().readAllStandardError().size();
    for (const QString &line : lines)
        bytes += line.size() + 1;
    return bytes;
}

} // namespace

class tst_WebServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void access_data();
    void access();
    void pageFiles_data();
    void pageFiles();
    void panelScript();
    void record();
    void host_data();
    void host();
    void links_data();
    void links();
    void origin_data();
    void origin();
    void badRequests_data();
    void badRequests();
    void oversizedHeader();
    void body_data();
    void body();
    void tooManyViewers();
    void viewerThatNeverReads();
    void tricklersLockNobodyOut();
    void fullAddressToldToWait_data();
    void fullAddressToldToWait();
    void headerDeadline_data();
    void headerDeadline();
    void descriptorLimit();
    void tokenFileKeepsLinks();
    void tokenFileRefused_data();
    void tokenFileRefused();
    void operatorNames();
    void tls();
    void unusableCertificate_data();
    void unusableCertificate();
    void stopDuringExchange();
    void badOptions_data();
    void badOptions();
    void beyondLoopbackWarns();
    void oneExchangePerLine();
    void aDropReachesEveryViewer();
    void linesSideBySide();
    void outputNobodyReads();
    void recordCleansClientText_data();
    void recordCleansClientText();
    void forwardedFor_data();
    void forwardedFor();
    void recordHoldsNoToken_data();
    void recordHoldsNoToken();
    void closedOutput();
    void badRequestsWithNobodyReading();
    void badRequestsWriteBoundedLines();

private:
    // Waits until every press started on the shared server has its record line, so that the
    // next press finds its line free.
    bool pressesDone(int msecs = 10000)
    {
        return mServer->waitForLines(QStringLiteral(" press "), mStarted, msecs);
    }

    std::unique_ptr<SimProcess> mSim;
    std::unique_ptr<WebProcess> mServer;
    int mStarted = 0;
};

void tst_WebServer::initTestCase()
{
    mSim = std::make_unique<SimProcess>();
    QVERIFY(mSim->start());
    mServer = std::make_unique<WebProcess>(QStringList{
        QStringLiteral("-c"), mSim->connectionString() + QStringLiteral(";name=Boiler 1")});
    QVERIFY(mServer->start());
    QCOMPARE(mServer->operatorToken().size(), 43);
    QCOMPARE(mServer->viewerToken().size(), 43);
    // A screen to leak, so that the refused answers below can show they do not.
    QCOMPARE(mServer->press(0, "dw", mServer->operatorToken()).status, 202);
    ++mStarted;
    QVERIFY(pressesDone());
    QVERIFY(mServer->get("/api/state", mServer->viewerToken()).body.contains("\"screen\""));
}

void tst_WebServer::access_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("token"); // none, wrong, viewer, operator
    QTest::addColumn<int>("status");
    QTest::newRow("state without a token")
        << QByteArray("GET") << QByteArray("/api/state") << QStringLiteral("none") << 401;
    QTest::newRow("state with a wrong token")
        << QByteArray("GET") << QByteArray("/api/state") << QStringLiteral("wrong") << 401;
    QTest::newRow("events without a token")
        << QByteArray("GET") << QByteArray("/api/events") << QStringLiteral("none") << 401;
    QTest::newRow("session with a wrong token")
        << QByteArray("POST") << QByteArray("/api/session") << QStringLiteral("wrong") << 401;
    QTest::newRow("press without a token")
        << QByteArray("POST") << QByteArray("/api/press?device=0&key=up") << QStringLiteral("none")
        << 401;
    QTest::newRow("press with a wrong token")
        << QByteArray("POST") << QByteArray("/api/press?device=0&key=up") << QStringLiteral("wrong")
        << 401;
    QTest::newRow("press with the view-only token")
        << QByteArray("POST") << QByteArray("/api/press?device=0&key=up")
        << QStringLiteral("viewer") << 403;
    QTest::newRow("state with the view-only token")
        << QByteArray("GET") << QByteArray("/api/state") << QStringLiteral("viewer") << 200;
    QTest::newRow("press with the operator token")
        << QByteArray("POST") << QByteArray("/api/press?device=0&key=up")
        << QStringLiteral("operator") << 202;
}

void tst_WebServer::access()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QString, token);
    QFETCH(int, status);
    QByteArray headers;
    if (token == QLatin1String("wrong"))
        headers = bearer(QByteArray(43, 'x'));
    else if (token == QLatin1String("viewer"))
        headers = bearer(mServer->viewerToken());
    else if (token == QLatin1String("operator"))
        headers = bearer(mServer->operatorToken());
    const HttpReply reply =
        httpExchange(mServer->port(), requestText(method, path, mServer->host(), headers));
    QCOMPARE(reply.status, status);
    if (status >= 400) {
        QVERIFY2(!reply.body.contains("screen") && !reply.body.contains("Boiler"),
                 reply.body.constData());
    }
    if (status == 202) {
        ++mStarted;
        QVERIFY(pressesDone());
    }
}

void tst_WebServer::pageFiles_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("the page") << QByteArray("/") << QByteArray("text/html; charset=utf-8");
    QTest::newRow("its script") << QByteArray("/app.js")
                                << QByteArray("text/javascript; charset=utf-8");
    QTest::newRow("its styles") << QByteArray("/style.css")
                                << QByteArray("text/css; charset=utf-8");
    QTest::newRow("the colour codes' styles")
        << QByteArray("/codes.css") << QByteArray("text/css; charset=utf-8");
    QTest::newRow("the keys and colour codes")
        << QByteArray("/panel.js") << QByteArray("text/javascript; charset=utf-8");
}

// The page's own files need no token, carry no device data and all take the same headers.
void tst_WebServer::pageFiles()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, type);
    const HttpReply reply =
        httpExchange(mServer->port(), requestText("GET", path, mServer->host()));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), type);
    QVERIFY(reply.header("Content-Security-Policy").contains("script-src 'self'"));
    QCOMPARE(reply.header("X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(reply.header("Cache-Control"), QByteArray("no-cache"));
    QVERIFY(!reply.body.isEmpty());
    QVERIFY2(!reply.body.contains("Boiler") && !reply.body.contains("screen\":"),
             reply.body.constData());
    const HttpReply elsewhere =
        httpExchange(mServer->port(), requestText("GET", path, "evil.example"));
    QCOMPARE(elsewhere.status, 403);
}

// What the page takes its keys and colour codes from: the frame library's table, in its order,
// and every code of the colour table.
void tst_WebServer::panelScript()
{
    const HttpReply reply =
        httpExchange(mServer->port(), requestText("GET", "/panel.js", mServer->host()));
    QCOMPARE(reply.status, 200);
    const int start = reply.body.indexOf('{');
    const int end = reply.body.lastIndexOf('}');
    QVERIFY(start > 0 && end > start);
    QJsonParseError error;
    const QJsonObject panel =
        QJsonDocument::fromJson(reply.body.mid(start, end - start + 1), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QJsonArray keys;
    for (const KeyName &key : keyNames)
        keys.append(QJsonObject{{QStringLiteral("word"), QLatin1String(key.word)},
                                {QStringLiteral("label"), QLatin1String(key.label)}});
    QCOMPARE(panel.value(QStringLiteral("keys")).toArray(), keys);
    QJsonArray codes;
    for (int code = 0; code <= LastColourCode; ++code)
        codes.append(code);
    QCOMPARE(panel.value(QStringLiteral("colourCodes")).toArray(), codes);
    // The screen's age in the words of the other front ends, which the page counts on itself.
    const QJsonObject age = panel.value(QStringLiteral("ageWords")).toObject();
    const struct
    {
        const char *unit;
        qint64 ms;
        int n;
    } ages[] = {{"seconds", 12000, 12}, {"minutes", 180000, 3}, {"hours", 7200000, 2}};
    for (const auto &a : ages)
        QCOMPARE(age.value(QLatin1String(a.unit))
                     .toString()
                     .replace(QStringLiteral("{n}"), QString::number(a.n)),
                 ExchangeStatus::screenAgeText(a.ms));
    QCOMPARE(age.value(QStringLiteral("none")).toString(), ExchangeStatus::noScreenText());
    // Each of them has its class in codes.css.
    const HttpReply css =
        httpExchange(mServer->port(), requestText("GET", "/codes.css", mServer->host()));
    for (int code = 0; code <= LastColourCode; ++code)
        QVERIFY2(css.body.contains(".c" + QByteArray::number(code) + " {"), css.body.constData());
}

void tst_WebServer::record()
{
    QCOMPARE(mServer->press(0, "<>", mServer->operatorToken()).status, 202);
    ++mStarted;
    QVERIFY(pressesDone());
    const QRegularExpression press(QStringLiteral(
        "^\\S+Z press 127\\.0\\.0\\.1 device \"Boiler 1\" key \"<>\": \\d+ bytes in \\d+ ms$"));
    QVERIFY2(!mServer->lines().filter(press).isEmpty(),
             qPrintable(mServer->lines().join(QLatin1Char('\n'))));
    // The refusals of the tests before are there too (some only counted, a few a second are
    // written), and no line holds a token.
    const QStringList lines = recordLines(mServer->lines());
    QVERIFY(!lines.filter(QStringLiteral(" refused 127.0.0.1 ")).isEmpty());
    for (const QString &line : lines) {
        QVERIFY2(!line.contains(QString::fromLatin1(mServer->operatorToken())) &&
                     !line.contains(QString::fromLatin1(mServer->viewerToken())) &&
                     !line.contains(QStringLiteral("xxxxxxxxxx")),
                 qPrintable(line));
    }
}

void tst_WebServer::host_data()
{
    QTest::addColumn<QString>("host"); // %1: the server's port
    QTest::addColumn<int>("status");
    QTest::newRow("the link's host") << QStringLiteral("127.0.0.1:%1") << 200;
    QTest::newRow("localhost") << QStringLiteral("localhost:%1") << 200;
    QTest::newRow("IPv6 loopback") << QStringLiteral("[::1]:%1") << 200;
    QTest::newRow("another name, our port") << QStringLiteral("evil.example:%1") << 403;
    QTest::newRow("right name, wrong port") << QStringLiteral("127.0.0.1:1%1") << 403;
    QTest::newRow("a loopback address not listed") << QStringLiteral("127.0.0.2:%1") << 403;
    QTest::newRow("the link's host without its port") << QStringLiteral("127.0.0.1") << 403;
}

void tst_WebServer::host()
{
    QFETCH(QString, host);
    QFETCH(int, status);
    if (host.contains(QLatin1String("%1")))
        host = host.arg(mServer->port());
    const HttpReply reply =
        httpExchange(mServer->port(), requestText("GET", "/api/state", host.toLatin1(),
                                                  bearer(mServer->operatorToken())));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body.contains("screen"), status == 200);
}

void tst_WebServer::links_data()
{
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QStringList>("allowHosts");
    QTest::addColumn<QString>("linkHost"); // the name the printed links give
    QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1:0") << QStringList()
                               << QStringLiteral("127.0.0.1");
    QTest::newRow("another loopback address")
        << QStringLiteral("127.0.0.2:0") << QStringList() << QStringLiteral("127.0.0.2");
    QTest::newRow("IPv6 loopback")
        << QStringLiteral("[::1]:0") << QStringList() << QStringLiteral("[::1]");
    QTest::newRow("loopback with --allow-host")
        << QStringLiteral("127.0.0.1:0")
        << QStringList{QStringLiteral("panel.invalid"), QStringLiteral("other.invalid")}
        << QStringLiteral("panel.invalid");
}

// The printed links name the address the server listens on, or the first --allow-host, and
// the page and its data come through them.
void tst_WebServer::links()
{
    QFETCH(QString, listen);
    QFETCH(QStringList, allowHosts);
    QFETCH(QString, linkHost);
    if (listen.startsWith(QLatin1Char('['))) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6))
            QSKIP("this machine has no IPv6 loopback ([::1] cannot be listened on)");
    }
    QStringList args{QStringLiteral("-c"), mSim->connectionString(), QStringLiteral("--listen"),
                     listen};
    for (const QString &name : allowHosts)
        args << QStringLiteral("--allow-host") << name;
    WebProcess server(args);
    QVERIFY(server.start());
    QCOMPARE(server.links().size(), 2);
    for (const QString &line : server.links()) {
        const QUrl link(line.section(QLatin1Char(' '), 1, 1));
        QVERIFY2(link.isValid(), qPrintable(line));
        const QString authority = link.authority();
        QCOMPARE(authority, QStringLiteral("%1:%2").arg(linkHost).arg(server.port()));
        // A name nobody can look up stands for this machine; an address is connected to.
        const QHostAddress address(link.host());
        const QHostAddress to = address.isNull() ? QHostAddress(QHostAddress::LocalHost) : address;
        QTcpSocket socket;
        socket.connectToHost(to, server.port());
        QVERIFY(socket.waitForConnected(10000));
        socket.write(requestText("GET", "/api/state", authority.toLatin1(),
                                 bearer(link.fragment().toLatin1())));
        const HttpReply reply = readReply(socket);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.body.contains("\"devices\""));
    }
    // The other --allow-host names are honoured too, and a name not given is not.
    for (const QString &name : allowHosts) {
        const QByteArray host = name.toLatin1() + ':' + QByteArray::number(server.port());
        QCOMPARE(httpExchange(server.port(), requestText("GET", "/", host)).status, 200);
    }
    if (!allowHosts.isEmpty()) {
        const QByteArray host = "evil.invalid:" + QByteArray::number(server.port());
        QCOMPARE(httpExchange(server.port(), requestText("GET", "/", host)).status, 403);
    }
}

void tst_WebServer::origin_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");
    QTest::newRow("another site's Origin") << QByteArray("Origin: http://evil.example\r\n") << 403;
    QTest::newRow("our name with another port")
        << QByteArray("Origin: http://127.0.0.1:1\r\n") << 403;
    QTest::newRow("cross-site fetch") << QByteArray("Sec-Fetch-Site: cross-site\r\n") << 403;
    QTest::newRow("same site, other origin") << QByteArray("Sec-Fetch-Site: same-site\r\n") << 403;
    QTest::newRow("the page itself") << QByteArray("Origin: http://%1\r\nSec-Fetch-Site: "
                                                   "same-origin\r\n")
                                     << 202;
}

void tst_WebServer::origin()
{
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    headers.replace("%1", mServer->host());
    QCOMPARE(mServer->press(0, ">", mServer->operatorToken(), headers).status, status);
    if (status == 202) {
        ++mStarted;
        QVERIFY(pressesDone());
    }
}

void tst_WebServer::badRequests_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/admin") << 404;
    QTest::newRow("path under the API") << QByteArray("GET") << QByteArray("/api/") << 404;
    QTest::newRow("press by GET") << QByteArray("GET") << QByteArray("/api/press?device=0&key=dw")
                                  << 405;
    QTest::newRow("page by POST") << QByteArray("POST") << QByteArray("/") << 405;
    QTest::newRow("state by DELETE") << QByteArray("DELETE") << QByteArray("/api/state") << 405;
    QTest::newRow("press without arguments")
        << QByteArray("POST") << QByteArray("/api/press") << 400;
    QTest::newRow("press without a key")
        << QByteArray("POST") << QByteArray("/api/press?device=0") << 400;
    QTest::newRow("press of a device not served")
        << QByteArray("POST") << QByteArray("/api/press?device=1&key=dw") << 400;
    QTest::newRow("press of a negative device")
        << QByteArray("POST") << QByteArray("/api/press?device=-1&key=dw") << 400;
    QTest::newRow("press of no such key")
        << QByteArray("POST") << QByteArray("/api/press?device=0&key=enter") << 400;
    QTest::newRow("press with another argument")
        << QByteArray("POST") << QByteArray("/api/press?device=0&key=dw&then=up") << 400;
    QTest::newRow("press of a device twice")
        << QByteArray("POST") << QByteArray("/api/press?device=0&device=0&key=dw") << 400;
}

void tst_WebServer::badRequests()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    const HttpReply reply =
        httpExchange(mServer->port(), requestText(method, target, mServer->host(),
                                                  bearer(mServer->operatorToken())));
    QCOMPARE(reply.status, status);
    QVERIFY(!reply.body.contains("screen"));
}

void tst_WebServer::oversizedHeader()
{
    const QByteArray filler = "X-Filler: " + QByteArray(40 * 1024, 'a') + "\r\n";
    const HttpReply reply =
        httpExchange(mServer->port(), requestText("GET", "/api/state", mServer->host(),
                                                  bearer(mServer->viewerToken()) + filler));
    QVERIFY2(reply.status >= 400 && reply.status < 500, reply.head.constData());
    QCOMPARE(mServer->get("/api/state", mServer->viewerToken()).status, 200);
}

void tst_WebServer::body_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("session") << QByteArray("POST") << QByteArray("/api/session");
    QTest::newRow("press") << QByteArray("POST") << QByteArray("/api/press?device=0&key=dw");
    QTest::newRow("state") << QByteArray("GET") << QByteArray("/api/state");
}

void tst_WebServer::body()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    mSim->takeLines();
    const HttpReply reply = httpExchange(
        mServer->port(), requestText(method, target, mServer->host(),
                                     bearer(mServer->operatorToken()), "device=0&key=up"));
    QCOMPARE(reply.status, 413);
    QVERIFY(!reply.body.contains("screen"));
    // A press refused for its body presses nothing.
    QCOMPARE(mServer->get("/api/state", mServer->viewerToken()).status, 200);
    QVERIFY(mSim->takeLines().filter(QStringLiteral("request ")).isEmpty());
}

void tst_WebServer::tooManyViewers()
{
    WebProcess server({QStringLiteral("-c"), mSim->connectionString(),
                       QStringLiteral("--max-viewers"), QStringLiteral("2")});
    QVERIFY(server.start());
    EventViewer first;
    EventViewer second;
    EventViewer third;
    QCOMPARE(first.open(server.port(), server.host(), server.viewerToken()), 200);
    QCOMPARE(second.open(server.port(), server.host(), server.operatorToken()), 200);
    QVERIFY(first.waitForStates(1));
    QVERIFY(second.waitForStates(1));
    QCOMPARE(third.open(server.port(), server.host(), server.viewerToken()), 503);
    QCOMPARE(server.press(0, "dw", server.operatorToken()).status, 202);
    QVERIFY(first.waitForStateWith("\"screen\""));
    QVERIFY(second.waitForStateWith("\"screen\""));
}

// A viewer whose browser tab hangs: connected, asked for its push channel, and never reads. The
// screens that pile up for it are the newest one only, and nobody waits for it.
void tst_WebServer::viewerThatNeverReads()
{
    // Replies of the link's maximum fill its buffer and end at once, so that the states come
    // fast and large.
    SimProcess sim({QStringLiteral("--oversize"), QStringLiteral("16383")});
    QVERIFY(sim.start());
    WebProcess server({QStringLiteral("-c"), sim.connectionString()});
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in a quarantine of 256 MB, which the resident size
    // would count as growth: here the server frees at once.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":quarantine_size_mb=0"));
    server.process().setProcessEnvironment(environment);
#endif
    QVERIFY(server.start());

    const int stuck = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(stuck >= 0);
    const int small = 4096;
    ::setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(stuck, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const QByteArray ask = "GET /api/events HTTP/1.1\r\nHost: " + server.host() + "\r\n" +
                           bearer(server.viewerToken()) + "\r\n";
    QCOMPARE(::write(stuck, ask.constData(), size_t(ask.size())), ssize_t(ask.size()));

    EventViewer reader;
    QCOMPARE(reader.open(server.port(), server.host(), server.viewerToken()), 200);
    const auto pressMany = [&](int presses) {
        for (int i = 0; i < presses; ++i) {
            const int status = server.press(0, i % 2 ? ">" : "<", server.operatorToken()).status;
            if (status != 202)
                return false;
            if (!server.waitForLines(QStringLiteral(" press "), i + 1, 20000))
                return false;
        }
        return true;
    };
    // Each press is two states (busy, then the screen) of about 100 KB: far more than the
    // socket buffers hold once the first few have gone.
    QVERIFY(pressMany(30));
    QVERIFY(reader.waitForStateWith("\"screen\""));
    const qint64 before = residentKiBOf(server.pid());
    int done = server.lines().filter(QStringLiteral(" press ")).size();
    for (int i = 0; i < 150; ++i) {
        QCOMPARE(server.press(0, i % 2 ? ">" : "<", server.operatorToken()).status, 202);
        QVERIFY(server.waitForLines(QStringLiteral(" press "), ++done, 20000));
    }
    const int statesBefore = reader.states();
    QCOMPARE(server.press(0, "dw", server.operatorToken()).status, 202);
    QVERIFY(reader.waitForStates(statesBefore + 2));
    const qint64 after = residentKiBOf(server.pid());
    qInfo("server VmRSS %lld KiB after 30 presses, %lld KiB after 150 more", before, after);
    // 300 states of about 100 KB went by: a queue of them would be 30 MB.
    QVERIFY2(after - before < 8 * 1024,
             qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    ::close(stuck);
}

// One client without a token opens every connection the server allows and keeps each alive with
// a byte now and then: it holds only its share, and the operator on another address gets every
// answer all along.
void tst_WebServer::tricklersLockNobodyOut()
{
    const int allowed = 64 + 32;
    WebProcess server({QStringLiteral("-c"), mSim->connectionString()});
    QVERIFY(server.start());
    Tricklers tricklers;
    QVERIFY(tricklers.open("127.0.0.2", server.port(), allowed));
    tricklers.trickle();
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(httpExchange(server.port(), requestText("GET", "/", server.host())).status, 200);
        QCOMPARE(httpExchange(server.port(), requestText("POST", "/api/session", server.host(),
                                                         bearer(server.operatorToken())))
                     .status,
                 200);
        QCOMPARE(server.press(0, i % 2 ? "up" : "dw", server.operatorToken()).status, 202);
        QVERIFY(server.waitForLines(QStringLiteral(" press 127.0.0.1 "), i + 1, 20000));
        QCOMPARE(server.get("/api/state", server.operatorToken()).status, 200);
        tricklers.trickle();
    }
    // Those beyond its share were closed at once; the rest are still open, within their
    // deadline.
    QVERIFY2(tricklers.open() > 0 && tricklers.open() <= 16,
             qPrintable(QString::number(tricklers.open())));
    QVERIFY(!server.lines().filter(QStringLiteral(" refused 127.0.0.2: it holds 16 ")).isEmpty());
}

void tst_WebServer::fullAddressToldToWait_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<int>("status"); // once a place is free again
    QTest::newRow("a press") << QByteArray("POST") << QByteArray("/api/press?device=0&key=dw")
                             << true << 202;
    QTest::newRow("a page load") << QByteArray("GET") << QByteArray("/") << false << 200;
}

// An address that holds its 16 connections already (idle ones, as an attacker or a browser with
// many tabs holds them) is told 503 with a Retry-After on a 17th, not closed without a word;
// the limit holds all the same, and a place freed is taken again.
void tst_WebServer::fullAddressToldToWait()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(bool, withToken);
    QFETCH(int, status);
    WebProcess server({QStringLiteral("-c"), mSim->connectionString()});
    QVERIFY(server.start());
    QVector<int> held;
    const auto closeHeld = qScopeGuard([&held] {
        for (const int fd : qAsConst(held))
            ::close(fd);
    });
    for (int i = 0; i < 16; ++i) {
        const int fd = connectFrom("127.0.0.3", server.port());
        QVERIFY(fd >= 0);
        held << fd;
    }
    // Once a later connection has been answered, the earlier ones have been let in.
    QCOMPARE(httpExchange(server.port(), requestText("GET", "/", server.host())).status, 200);
    const QByteArray text = requestText(method, target, server.host(),
                                        withToken ? bearer(server.operatorToken()) : QByteArray());
    const HttpReply refused = exchangeFrom("127.0.0.3", server.port(), text);
    QCOMPARE(refused.status, 503);
    bool number = false;
    QVERIFY2(refused.header("Retry-After").toInt(&number) > 0 && number, refused.head.constData());
    QCOMPARE(refused.header("Connection").toLower(), QByteArray("close"));
    QCOMPARE(refused.header("X-Frame-Options"), QByteArray("DENY"));
    QVERIFY(QJsonDocument::fromJson(refused.body).object().contains(QStringLiteral("error")));
    QVERIFY(server.waitForLine(QStringLiteral(" refused 127.0.0.3: it holds 16 connections")));
    QCOMPARE(server.lines().filter(QStringLiteral(" press ")).size(), 0);

    ::close(held.takeLast());
    HttpReply again;
    QDeadlineTimer deadline(20000);
    do {
        again = exchangeFrom("127.0.0.3", server.port(), text);
    } while (again.status == 503 && !deadline.hasExpired());
    QCOMPARE(again.status, status);
}

void tst_WebServer::headerDeadline_data()
{
    QTest::addColumn<bool>("proxy"); // 127.0.0.2 is a --trusted-proxy
    QTest::addColumn<int>("count");  // connections it trickles on
    QTest::newRow("one client") << false << 1;
    QTest::newRow("a trusted proxy, beyond one client's share") << true << 24;
}

// A request's head trickled a byte every half second, which an idle time-out never ends: the
// connection is closed at its deadline, some 10 s after it began, whoever holds it. The bounds
// are wide, so that only a deadline that is not there, or one far off, crosses them.
void tst_WebServer::headerDeadline()
{
    QFETCH(bool, proxy);
    QFETCH(int, count);
    QStringList args{QStringLiteral("-c"), mSim->connectionString()};
    if (proxy)
        args << QStringLiteral("--trusted-proxy") << QStringLiteral("127.0.0.2");
    WebProcess server(args);
    QVERIFY(server.start());
    Tricklers tricklers;
    QVERIFY(tricklers.open("127.0.0.2", server.port(), count));
    tricklers.trickle();
    // Once a later connection has been answered, the earlier ones have been let in or not.
    QCOMPARE(httpExchange(server.port(), requestText("GET", "/", server.host())).status, 200);
    tricklers.trickle();
    QCOMPARE(tricklers.open(), count);
    QDeadlineTimer deadline(40000);
    while (tricklers.open() > 0 && !deadline.hasExpired()) {
        QTest::qWait(500);
        tricklers.trickle();
    }
    for (const qint64 ms : tricklers.closedAt())
        QVERIFY2(ms >= 8000 && ms < 40000, qPrintable(QString::number(ms)));
    QVERIFY(server.waitForLine(QStringLiteral(" closed 127.0.0.2: no whole request in 10 s")));
}

// Each connection is a descriptor: a --max-viewers the limit of open files cannot hold is
// refused, with the most it can; one that fits serves the operator through a flood of idle
// connections; and when descriptors run out all the same (the limit lowered under the running
// server), accept rests and says so now and then, instead of filling the log.
void tst_WebServer::descriptorLimit()
{
    const auto limited = [&](const QStringList &args) {
        return QStringList{QStringLiteral("-c"),
                           QStringLiteral("ulimit -n 256 && exec \"$0\" \"$@\""),
                           QStringLiteral(TARN57K_WEB_PATH)} +
               args;
    };
    const QStringList base{QStringLiteral("-c"), mSim->connectionString(),
                           QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    const ProgramRun refused = runProgram(
        QStringLiteral("sh"),
        limited(base + QStringList{QStringLiteral("--max-viewers"), QStringLiteral("1000")}));
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.errLines().size(), 1);
    const QRegularExpression most(QStringLiteral(
        "^tarn57k-web: --max-viewers 1000 does not fit under the limit of 256 open files: at "
        "most (\\d+) "));
    const QRegularExpressionMatch match = most.match(refused.errLines().at(0));
    QVERIFY2(match.hasMatch(), qPrintable(refused.err));
    const int fits = match.captured(1).toInt();
    QVERIFY2(fits > 16 && fits < 256 - 32, qPrintable(refused.err));
    QCOMPARE(
        runProgram(QStringLiteral("sh"), limited(base + QStringList{QStringLiteral("--max-viewers"),
                                                                    QString::number(fits + 1)}))
            .exitCode,
        2);

    // The most that fits, under a flood of idle connections from many addresses.
    class LimitedWeb : public WebProcess
    {
    public:
        explicit LimitedWeb(const QStringList &args) : WebProcess(args)
        {
            mArgs = QStringList{QStringLiteral("-c"),
                                QStringLiteral("ulimit -n 256 && exec \"$0\" \"$@\""), mProgram} +
                    mArgs;
            mProgram = QStringLiteral("sh");
        }
    };
    LimitedWeb server({QStringLiteral("-c"), mSim->connectionString(),
                       QStringLiteral("--max-viewers"), QString::number(fits)});
    QVERIFY(server.start());
    // What the server holds of its own, the connection of the operator's exchange included.
    QCOMPARE(server.get("/api/state", server.operatorToken()).status, 200);
    const int own = int(QDir(QStringLiteral("/proc/%1/fd").arg(server.pid()))
                            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                            .size());
    QVector<int> flood;
    const auto closeFlood = qScopeGuard([&flood] {
        for (const int fd : qAsConst(flood))
            ::close(fd);
    });
    const int addresses = (fits + 32) / 16 + 4;
    for (int i = 0; i < addresses * 16; ++i) {
        const QByteArray source = "127.0.1." + QByteArray::number(1 + i % addresses);
        const int fd = connectFrom(source.constData(), server.port());
        QVERIFY(fd >= 0);
        flood << fd;
    }
    QCOMPARE(server.get("/api/state", server.operatorToken()).status, 200);
    QCOMPARE(server.press(0, "dw", server.operatorToken()).status, 202);
    QVERIFY(server.waitForLine(QStringLiteral(" press 127.0.0.1 "), 20000));

    // Now no descriptor is left to it, and more come. The limit is on a descriptor's number, and
    // a new one takes the lowest free: once the flood has gone, the limit is set to the lowest
    // number free, so that nothing more opens until something below it closes.
    for (const int fd : qAsConst(flood))
        ::close(fd);
    flood.clear();
    QDir fds(QStringLiteral("/proc/%1/fd").arg(server.pid()));
    const auto openNow = [&fds] {
        return fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    };
    QDeadlineTimer gone(30000);
    while (openNow().size() > own + 2 && !gone.hasExpired())
        QTest::qWait(50);
    QVERIFY2(openNow().size() <= own + 2, qPrintable(openNow().join(QLatin1Char(' '))));
    // A few idle connections it holds, whose end later frees numbers below the limit.
    for (int i = 0; i < 8; ++i) {
        const int fd = connectFrom("127.0.2.100", server.port());
        QVERIFY(fd >= 0);
        flood << fd;
    }
    QCOMPARE(server.get("/api/state", server.operatorToken()).status, 200);
    QSet<int> taken;
    for (const QString &name : openNow())
        taken.insert(name.toInt());
    rlim_t lowestFree = 0;
    while (taken.contains(int(lowestFree)))
        ++lowestFree;
    const rlimit low{lowestFree, lowestFree};
    QCOMPARE(::prlimit(pid_t(server.pid()), RLIMIT_NOFILE, &low, nullptr), 0);
    writtenSince(server);
    for (int i = 0; i < 48; ++i) {
        const QByteArray source = "127.0.2." + QByteArray::number(1 + i % 8);
        const int fd = connectFrom(source.constData(), server.port());
        QVERIFY(fd >= 0);
        flood << fd;
    }
    QTest::qWait(3000);
    const QStringList said = server.lines();
    const qint64 written = writtenSince(server);
    // A line a second, a few lines of refusals: far from the megabytes of a loop.
    QVERIFY2(written < 64 * 1024, qPrintable(QString::number(written)));
    QVERIFY2(!said.filter(QStringLiteral(" warning: cannot accept a connection: Too many open "
                                         "files"))
                  .isEmpty(),
             qPrintable(said.join(QLatin1Char('\n'))));
    // The flood ends; the operator is answered again.
    for (const int fd : qAsConst(flood))
        ::close(fd);
    flood.clear();
    QCOMPARE(httpExchange(
                 server.port(),
                 requestText("GET", "/api/state", server.host(), bearer(server.operatorToken())),
                 30000)
                 .status,
             200);
}

void tst_WebServer::tokenFileKeepsLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tokens"));
    QStringList links;
    quint16 port = 0;
    {
        WebProcess server(
            {QStringLiteral("-c"), mSim->connectionString(), QStringLiteral("--token-file"), file});
        QVERIFY(server.start());
        QVERIFY(server.links().isEmpty());
        port = server.port();
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));

        const ProgramRun print =
            runWeb({QStringLiteral("--print-links"), QStringLiteral("--token-file"), file,
                    QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)});
        QCOMPARE(print.exitCode, 0);
        links = QString::fromUtf8(print.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(links.size(), 2);
        QVERIFY(
            links.at(0).startsWith(QStringLiteral("operator: http://127.0.0.1:%1/#").arg(port)));
        QVERIFY(
            links.at(1).startsWith(QStringLiteral("view-only: http://127.0.0.1:%1/#").arg(port)));
        const QByteArray viewer = links.at(1).section(QLatin1Char('#'), 1).toLatin1();
        QCOMPARE(server.get("/api/state", viewer).status, 200);
        QCOMPARE(server.terminate(), 0);
    }
    WebProcess again({QStringLiteral("-c"), mSim->connectionString(),
                      QStringLiteral("--token-file"), file, QStringLiteral("--listen"),
                      QStringLiteral("127.0.0.1:%1").arg(port)});
    QVERIFY(again.start());
    const QByteArray operatorToken = links.at(0).section(QLatin1Char('#'), 1).toLatin1();
    QCOMPARE(again.get("/api/state", links.at(1).section(QLatin1Char('#'), 1).toLatin1()).status,
             200);
    QCOMPARE(again.press(0, "dw", operatorToken).status, 202);
}

void tst_WebServer::tokenFileRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    const QByteArray good = AccessTokens::generate({}).fileText();
    QTest::newRow("not a token file") << QByteArray("hello\n") << 0600 << false;
    QTest::newRow("a token cut short") << good.left(good.size() - 5) + "\n" << 0600 << false;
    QTest::newRow("group may read") << good << 0640 << false;
    QTest::newRow("others may read") << good << 0604 << false;
    QTest::newRow("another user's") << good << 0600 << true;
}

void tst_WebServer::tokenFileRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tokens"));
    QVERIFY(writeFile(file, text, mode_t(mode)));
    if (otherOwner) {
        if (::geteuid() != 0)
            QFAIL("only root can give the file to another user; run this test as root");
        const passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        QCOMPARE(::chown(QFile::encodeName(file).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const ProgramRun run = runWeb(
        {QStringLiteral("-c"), mSim->connectionString(), QStringLiteral("--token-file"), file});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.errLines().at(0).startsWith(QStringLiteral("tarn57k-web: token file ")),
             qPrintable(run.errLines().at(0)));
    QVERIFY(!run.out.contains("start"));
}

void tst_WebServer::operatorNames()
{
    WebProcess server({QStringLiteral("-c"), mSim->connectionString(), QStringLiteral("--operator"),
                       QStringLiteral("Ann"), QStringLiteral("--operator"),
                       QStringLiteral("Bo Li")});
    QVERIFY(server.start());
    const QStringList links = server.links();
    QCOMPARE(links.size(), 3);
    QVERIFY(links.at(0).startsWith(QLatin1String("operator: ")) &&
            links.at(0).endsWith(QLatin1String(" (Ann)")));
    QVERIFY(links.at(1).endsWith(QLatin1String(" (Bo Li)")));
    QVERIFY(links.at(2).startsWith(QLatin1String("view-only: ")));
    const QByteArray bo =
        links.at(1).section(QLatin1Char('#'), 1).section(QLatin1Char(' '), 0, 0).toLatin1();
    const HttpReply session =
        httpExchange(server.port(), requestText("POST", "/api/session", server.host(), bearer(bo)));
    QCOMPARE(session.status, 200);
    QVERIFY(session.body.contains("\"name\":\"Bo Li\""));
    QCOMPARE(server.press(0, "up", bo).status, 202);
    QVERIFY(server.waitForLine(QStringLiteral(" press 127.0.0.1 \"Bo Li\" device ")));
}

void tst_WebServer::tls()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(makeCertificate(dir.path(), QStringLiteral("server")));
    WebProcess server({QStringLiteral("-c"), mSim->connectionString(), QStringLiteral("--tls-cert"),
                       dir.filePath(QStringLiteral("server.pem")), QStringLiteral("--tls-key"),
                       dir.filePath(QStringLiteral("server.key"))});
    QVERIFY(server.start());
    QVERIFY(server.links().at(0).startsWith(QLatin1String("operator: https://127.0.0.1:")));

    // Pinned: only this certificate's being self-signed is forgiven.
    const QList<QSslCertificate> pinned =
        QSslCertificate::fromPath(dir.filePath(QStringLiteral("server.pem")));
    QCOMPARE(pinned.size(), 1);
    QSslSocket socket;
    socket.ignoreSslErrors({QSslError(QSslError::SelfSignedCertificate, pinned.at(0))});
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port(),
                                  QStringLiteral("localhost"));
    QVERIFY2(socket.waitForEncrypted(10000), qPrintable(socket.errorString()));
    QCOMPARE(socket.peerCertificate(), pinned.at(0));
    socket.write(requestText("GET", "/api/state", server.host(), bearer(server.viewerToken())));
    const HttpReply reply = readReply(socket);
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.contains("\"devices\""));
    QVERIFY(reply.header("Strict-Transport-Security").startsWith("max-age="));

    const HttpReply plain =
        httpExchange(server.port(),
                     requestText("GET", "/api/state", server.host(), bearer(server.viewerToken())));
    QCOMPARE(plain.status, 0);
    QVERIFY(!plain.body.contains("devices"));
}

void tst_WebServer::unusableCertificate_data()
{
    QTest::addColumn<QString>("cert"); // in the temporary directory
    QTest::addColumn<QString>("key");
    QTest::newRow("not a certificate") << QStringLiteral("junk") << QStringLiteral("a.key");
    QTest::newRow("another certificate's key")
        << QStringLiteral("a.pem") << QStringLiteral("b.key");
    QTest::newRow("no such file") << QStringLiteral("missing.pem") << QStringLiteral("a.key");
}

void tst_WebServer::unusableCertificate()
{
    QFETCH(QString, cert);
    QFETCH(QString, key);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(makeCertificate(dir.path(), QStringLiteral("a")));
    QVERIFY(makeCertificate(dir.path(), QStringLiteral("b")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("junk")), "not a certificate\n", 0600));
    const ProgramRun run =
        runWeb({QStringLiteral("-c"), mSim->connectionString(), QStringLiteral("--listen"),
                QStringLiteral("127.0.0.1:0"), QStringLiteral("--tls-cert"), dir.filePath(cert),
                QStringLiteral("--tls-key"), dir.filePath(key)});
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.errLines().filter(QStringLiteral("tarn57k-web: ")).size() == 1,
             qPrintable(run.errLines().join(QLatin1Char('\n'))));
    QVERIFY(!run.out.contains("operator:"));
}

void tst_WebServer::stopDuringExchange()
{
    SimProcess silent({QStringLiteral("--silent")});
    QVERIFY(silent.start());
    WebProcess server(
        {QStringLiteral("-c"), silent.connectionString() + QStringLiteral(";timeout=60000")});
    QVERIFY(server.start());
    EventViewer viewer;
    QCOMPARE(viewer.open(server.port(), server.host(), server.viewerToken()), 200);
    QVERIFY(viewer.waitForStates(1));
    QCOMPARE(server.press(0, "dw", server.operatorToken()).status, 202);
    QVERIFY(silent.waitForLines(QStringLiteral("request "), 1));
    QVERIFY(viewer.waitForStateWith("\"busy\":true"));

    QElapsedTimer clock;
    clock.start();
    // The exchange would wait a minute for its silent device; the stop must not.
    QCOMPARE(server.terminate(40000), 0);
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(server.lines().constLast().endsWith(QLatin1String("Z stop")));
}

void tst_WebServer::badOptions_data()
{
    QTest::addColumn<QStringList>("args");
    // localhost is loopback by definition, as for the simulator; any other name would be looked up.
    QTest::newRow("listen on a name")
        << QStringList{QStringLiteral("--listen"), QStringLiteral("panel.invalid:0")};
    QTest::newRow("listen without a port")
        << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1")};
    QTest::newRow("port beyond 65535")
        << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:65536")};
    QTest::newRow("beyond loopback without a name")
        << QStringList{QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")};
    QTest::newRow("no viewers") << QStringList{QStringLiteral("--max-viewers"),
                                               QStringLiteral("0")};
    QTest::newRow("viewers with a blank") << QStringList{QStringLiteral("--max-viewers"),
                                                         QStringLiteral(" 5")};
    QTest::newRow("viewers with a sign") << QStringList{QStringLiteral("--max-viewers"),
                                                        QStringLiteral("+5")};
    QTest::newRow("listen on loopback in hex")
        << QStringList{QStringLiteral("--listen"), QStringLiteral("0x7f.1:0")};
    QTest::newRow("listen on loopback cut short")
        << QStringList{QStringLiteral("--listen"), QStringLiteral("127.1:0")};
    QTest::newRow("bad address in the connection string")
        << QStringList{QStringLiteral("-c"), QStringLiteral("adr=l27")};
    QTest::newRow("links without a token file") << QStringList{QStringLiteral("--print-links")};
    QTest::newRow("certificate without a key")
        << QStringList{QStringLiteral("--tls-cert"), QStringLiteral("/nonexistent")};
    QTest::newRow("same operator twice")
        << QStringList{QStringLiteral("--operator"), QStringLiteral("Ann"),
                       QStringLiteral("--operator"), QStringLiteral("Ann")};
}

void tst_WebServer::badOptions()
{
    QFETCH(QStringList, args);
    const ProgramRun run = runWeb(args);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY(run.errLines().at(0).startsWith(QLatin1String("tarn57k-web: ")));
    QVERIFY(run.out.isEmpty());
}

// Bound to every interface, but nothing is sent: the test only reads the warning.
void tst_WebServer::beyondLoopbackWarns()
{
    WebProcess server({QStringLiteral("-c"), mSim->connectionString(), QStringLiteral("--listen"),
                       QStringLiteral("0.0.0.0:0"), QStringLiteral("--allow-host"),
                       QStringLiteral("localhost")});
    QVERIFY(server.start());
    QVERIFY(server.links().at(0).startsWith(QLatin1String("operator: http://localhost:")));
    QCOMPARE(server.terminate(), 0);
    const QString err = QString::fromUtf8(server.process().readAllStandardError());
    QVERIFY2(err.contains(QLatin1String("warning: serving 0.0.0.0 beyond loopback without TLS")),
             qPrintable(err));
}

void tst_WebServer::oneExchangePerLine()
{
    SimProcess slow({QStringLiteral("--delay"), QStringLiteral("800")});
    QVERIFY(slow.start());
    WebProcess server(
        {QStringLiteral("-c"), slow.connectionString() + QStringLiteral(";name=first"),
         QStringLiteral("-c"), slow.connectionString() + QStringLiteral(";name=second")});
    QVERIFY(server.start());
    QCOMPARE(server.press(0, "dw", server.operatorToken()).status, 202);
    const HttpReply dropped = server.press(1, "up", server.operatorToken());
    QCOMPARE(dropped.status, 409);
    QVERIFY2(dropped.body.contains("(key \\\">\\\" dropped): its line is busy with \\\"first\\\""),
             dropped.body.constData());
    QVERIFY(server.waitForLine(QStringLiteral(" dropped 127.0.0.1 device \"second\" key \">\"")));
    QVERIFY(server.waitForLine(QStringLiteral(" press 127.0.0.1 device \"first\" key \"<\"")));
    QVERIFY(slow.waitForLines(QStringLiteral("request "), 1));
    QCOMPARE(slow.takeLines().filter(QStringLiteral("request ")).size(), 1);
}

// A press dropped while the device is awaited changes the state every viewer sees, not only the
// answer of the page that pressed: a second viewer's push channel says so too.
void tst_WebServer::aDropReachesEveryViewer()
{
    SimProcess silent({QStringLiteral("--silent")});
    QVERIFY(silent.start());
    WebProcess server(
        {QStringLiteral("-c"), silent.connectionString() + QStringLiteral(";timeout=60000")});
    QVERIFY(server.start());
    EventViewer other;
    QCOMPARE(other.open(server.port(), server.host(), server.viewerToken()), 200);
    QVERIFY(other.waitForStates(1));
    QCOMPARE(server.press(0, "dw", server.operatorToken()).status, 202);
    QVERIFY(other.waitForStateWith("\"busy\":true"));
    QCOMPARE(server.press(0, "up", server.operatorToken()).status, 409);
    QVERIFY(other.waitForStateWith("(key \\\">\\\" dropped)"));
}

void tst_WebServer::linesSideBySide()
{
    SimProcess one({QStringLiteral("--delay"), QStringLiteral("800")});
    SimProcess two({QStringLiteral("--delay"), QStringLiteral("800")});
    QVERIFY(one.start());
    QVERIFY(two.start());
    WebProcess server({QStringLiteral("-c"), one.connectionString(), QStringLiteral("-c"),
                       two.connectionString()});
    QVERIFY(server.start());
    QCOMPARE(server.press(0, "dw", server.operatorToken()).status, 202);
    QCOMPARE(server.press(1, "dw", server.operatorToken()).status, 202);
    QVERIFY(one.waitForLines(QStringLiteral("request "), 1));
    QVERIFY(two.waitForLines(QStringLiteral("request "), 1));
    QVERIFY(server.waitForLines(QStringLiteral(" press "), 2));
}

// The record goes to a pipe whose reader never reads, kept small: once it is full, presses,
// their exchanges and the viewers' states go on all the same, and nothing waits for it.
void tst_WebServer::outputNobodyReads()
{
    SimProcess sim;
    QVERIFY(sim.start());
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("out")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });
    ::fcntl(reader, F_SETPIPE_SZ, 4096);

    const quint16 port = closedPort();
    QVERIFY(port);
    const QString tokens = dir.filePath(QStringLiteral("tokens"));
    QProcess server;
    server.setStandardOutputFile(QFile::decodeName(fifo));
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(TARN57K_WEB_PATH),
                 {QStringLiteral("-c"), sim.connectionString(), QStringLiteral("--listen"),
                  QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--token-file"),
                  tokens});
    const auto stopServer = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished();
    });
    QByteArray token;
    QDeadlineTimer started(10000);
    while (token.isEmpty() && !started.hasExpired()) {
        QFile file(tokens);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (line.startsWith("operator "))
                    token = line.mid(9, 43);
            }
        }
        QTest::qWait(20);
    }
    QCOMPARE(token.size(), 43);
    const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
    const auto state = [&] {
        return httpExchange(port, requestText("GET", "/api/state", host, bearer(token)));
    };
    QDeadlineTimer listening(10000);
    while (state().status != 200 && !listening.hasExpired())
        QTest::qWait(20);

    // Each press writes a line of about 100 bytes: 80 of them are twice what the pipe holds.
    for (int i = 0; i < 80; ++i) {
        const QByteArray key = i % 2 ? "up" : "dw";
        QCOMPARE(httpExchange(port, requestText("POST", "/api/press?device=0&key=" + key, host,
                                                bearer(token)))
                     .status,
                 202);
        QDeadlineTimer done(10000);
        while (state().body.contains("\"busy\":true") && !done.hasExpired())
            QTest::qWait(5);
        QVERIFY2(!done.hasExpired(), "an exchange did not end while standard output was full");
    }
    QVERIFY(sim.waitForLines(QStringLiteral("request "), 80));
}

// Text a client sends, in the path or the Host, reaches the record as one line of printable
// characters: what is not printable is written as an escape.
void tst_WebServer::recordCleansClientText_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("host"); // empty: the server's own
    QTest::addColumn<QString>("shown");
    QTest::newRow("path: next line (C1)")
        << QByteArray("/n1%C2%85x") << QByteArray() << QStringLiteral("/n1\\u0085x");
    QTest::newRow("path: CSI (C1)")
        << QByteArray("/n2%C2%9B2J") << QByteArray() << QStringLiteral("/n2\\u009b2J");
    QTest::newRow("path: line separator")
        << QByteArray("/n3%E2%80%A8x") << QByteArray() << QStringLiteral("/n3\\u2028x");
    QTest::newRow("path: right-to-left override")
        << QByteArray("/n4%E2%80%AEx") << QByteArray() << QStringLiteral("/n4\\u202ex");
    QTest::newRow("path: escape and line feed")
        << QByteArray("/n5%1B[2J%0Ax") << QByteArray() << QStringLiteral("/n5\\u001b[2J\\u000ax");
    QTest::newRow("Host: next line") << QByteArray("/api/state") << QByteArray("h1\xc2\x85x")
                                     << QStringLiteral("\"h1\\u0085x\"");
    QTest::newRow("Host: right-to-left override")
        << QByteArray("/api/state") << QByteArray("h2\xe2\x80\xaex")
        << QStringLiteral("\"h2\\u202ex\"");
    QTest::newRow("Host: paragraph separator")
        << QByteArray("/api/state") << QByteArray("h3\xe2\x80\xa9x")
        << QStringLiteral("\"h3\\u2029x\"");
}

void tst_WebServer::recordCleansClientText()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, host);
    QFETCH(QString, shown);
    nextWindow();
    const HttpReply reply = httpExchange(
        mServer->port(), requestText("GET", target, host.isEmpty() ? mServer->host() : host));
    QVERIFY2(reply.status == 404 || reply.status == 403, reply.head.constData());
    QVERIFY2(mServer->waitForLine(shown), qPrintable(mServer->lines().join(QLatin1Char('\n'))));
    for (const QString &line : recordLines(mServer->lines()))
        QVERIFY2(printableLine(line), line.toUtf8().toPercentEncoding(" /:\"").constData());
}

// Behind a trusted proxy, the record names the address the proxy added last, when it is one;
// what the client put before it, or a header from anyone else, names nobody.
void tst_WebServer::forwardedFor_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QString>("client");
    QTest::newRow("a forged first entry")
        << true << QByteArray("X-Forwarded-For: 6.6.6.6, 10.1.2.3\r\n")
        << QStringLiteral("10.1.2.3");
    QTest::newRow("IPv6 last") << true << QByteArray("X-Forwarded-For: 6.6.6.6, 2001:db8::7\r\n")
                               << QStringLiteral("2001:db8::7");
    QTest::newRow("two header lines: the last one's last")
        << true << QByteArray("X-Forwarded-For: 6.6.6.6\r\nX-Forwarded-For: 10.1.2.4\r\n")
        << QStringLiteral("10.1.2.4");
    QTest::newRow("garbage last: the proxy")
        << true << QByteArray("X-Forwarded-For: 10.1.2.3, evil\r\n") << QStringLiteral("127.0.0.1");
    QTest::newRow("a scope id: the proxy")
        << true << QByteArray("X-Forwarded-For: fe80::1%\x1b[2J\r\n")
        << QStringLiteral("127.0.0.1");
    QTest::newRow("a name: the proxy")
        << true << QByteArray("X-Forwarded-For: example.com\r\n") << QStringLiteral("127.0.0.1");
    QTest::newRow("no header: the proxy") << true << QByteArray() << QStringLiteral("127.0.0.1");
    QTest::newRow("not a trusted proxy: ignored")
        << false << QByteArray("X-Forwarded-For: 10.1.2.3\r\n") << QStringLiteral("127.0.0.1");
}

void tst_WebServer::forwardedFor()
{
    QFETCH(bool, trusted);
    QFETCH(QByteArray, headers);
    QFETCH(QString, client);
    static int row = 0;
    const QByteArray path = "/forwarded" + QByteArray::number(++row);
    WebProcess *server = mServer.get();
    std::unique_ptr<WebProcess> proxied;
    if (trusted) {
        proxied = std::make_unique<WebProcess>(
            QStringList{QStringLiteral("-c"), mSim->connectionString(),
                        QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")});
        QVERIFY(proxied->start());
        server = proxied.get();
    } else {
        nextWindow();
    }
    QCOMPARE(httpExchange(server->port(), requestText("GET", path, server->host(), headers)).status,
             404);
    const QString line = QStringLiteral(" refused %1 GET %2: no such page (404)")
                             .arg(client, QString::fromLatin1(path));
    QVERIFY2(server->waitForLine(line), qPrintable(server->lines().join(QLatin1Char('\n'))));
    for (const QString &each : recordLines(server->lines()))
        QVERIFY2(printableLine(each), qPrintable(each.toUtf8().toPercentEncoding(" ")));
}

// A token in a request, as a mistyped link sends it or percent-encoded over again, never reaches
// the record, whole or in part; nor does the token of a view-only press that is refused.
void tst_WebServer::recordHoldsNoToken_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");     // %o: the operator's token, %v: the view-only one
    QTest::addColumn<QString>("authorization"); // none, viewer
    QTest::addColumn<QString>("shown");
    QTest::newRow("'#' percent-encoded")
        << QByteArray("GET") << QByteArray("/t1/%23%o") << QStringLiteral("none")
        << QStringLiteral("GET /t1/#[hidden]: no such page");
    QTest::newRow("encoded twice")
        << QByteArray("GET") << QByteArray("/t2/%2523%o") << QStringLiteral("none")
        << QStringLiteral("GET /t2/[hidden]: no such page");
    QTest::newRow("its first eight characters")
        << QByteArray("GET") << QByteArray("/t3/%v8") << QStringLiteral("none")
        << QStringLiteral("GET /t3/[hidden]: no such page");
    QTest::newRow("after a long path")
        << QByteArray("GET") << QByteArray("/t4/" + QByteArray(60, 'p') + "/%o")
        << QStringLiteral("none") << QStringLiteral("GET /t4/");
    QTest::newRow("a view-only press")
        << QByteArray("POST") << QByteArray("/api/press?device=0&key=up&t=%v")
        << QStringLiteral("viewer") << QStringLiteral("POST /api/press: a view-only link");
}

void tst_WebServer::recordHoldsNoToken()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QString, authorization);
    QFETCH(QString, shown);
    target.replace("%o", mServer->operatorToken());
    target.replace("%v8", mServer->viewerToken().left(8));
    target.replace("%v", mServer->viewerToken());
    nextWindow();
    const QByteArray headers =
        authorization == QLatin1String("viewer") ? bearer(mServer->viewerToken()) : QByteArray();
    const HttpReply reply =
        httpExchange(mServer->port(), requestText(method, target, mServer->host(), headers));
    QVERIFY2(reply.status == 404 || reply.status == 403, reply.head.constData());
    QVERIFY2(mServer->waitForLine(shown), qPrintable(mServer->lines().join(QLatin1Char('\n'))));
    for (const QString &line : recordLines(mServer->lines())) {
        const QString piece =
            tokenPieceIn(line, {mServer->operatorToken(), mServer->viewerToken()});
        QVERIFY2(piece.isEmpty(), qPrintable(piece + QStringLiteral(" in ") + line));
    }
}

// Standard output closed, as by "| head -n 3": the record's lines are lost, counted and said on
// standard error at the stop; the server goes on serving and stops when asked.
void tst_WebServer::closedOutput()
{
    PipedWeb server({QStringLiteral("-c"), mSim->connectionString()}, PipedWeb::Output::Pipes);
    QVERIFY(server.start());
    server.closeOutput();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(httpExchange(server.port(), requestText("GET", "/nope", server.host())).status,
                 404);
    QCOMPARE(httpExchange(server.port(), requestText("GET", "/api/state", server.host(),
                                                     bearer(server.operatorToken())))
                 .status,
             200);
    QCOMPARE(server.terminate(60000), 0);
    const QByteArray said = server.error();
    const auto lost =
        QRegularExpression(QStringLiteral("^tarn57k-web: the record lost (\\d+) lines: standard "
                                          "output failed \\(.+\\)$"),
                           QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(said));
    QVERIFY2(lost.hasMatch(), said.constData());
    QVERIFY(lost.captured(1).toInt() >= 1);
}

// A flood of requests that libmicrohttpd refuses itself, while nobody reads the server's
// standard output or error: its messages go through the record's bounded queue, so that no
// connection's thread waits on a pipe; an operator's press is still answered and SIGTERM still
// stops the server.
void tst_WebServer::badRequestsWithNobodyReading()
{
    PipedWeb server({QStringLiteral("-c"), mSim->connectionString()}, PipedWeb::Output::Pipes);
    QVERIFY(server.start());
    int unanswered = 0;
    for (int i = 0; i < 2000 && unanswered < 5; ++i)
        unanswered = rawExchange(server.port(), BadRequest, 5000) == 400 ? 0 : unanswered + 1;
    QCOMPARE(unanswered, 0);
    const HttpReply press =
        httpExchange(server.port(), requestText("POST", "/api/press?device=0&key=dw", server.host(),
                                                bearer(server.operatorToken())));
    QCOMPARE(press.status, 202);
    QVERIFY(mSim->waitForLines(QStringLiteral("request "), 1, 30000));
    QCOMPARE(server.terminate(60000), 0);
}

// The same flood with the output read: libmicrohttpd's messages are written a few a second and
// the rest counted, not one line each.
void tst_WebServer::badRequestsWriteBoundedLines()
{
    QTemporaryDir dir;
    PipedWeb server({QStringLiteral("-c"), mSim->connectionString()}, PipedWeb::Output::Files,
                    dir.path());
    QVERIFY(server.start());
    const int requests = 3000;
    QElapsedTimer took;
    took.start();
    for (int i = 0; i < requests; ++i)
        QCOMPARE(rawExchange(server.port(), BadRequest, 10000), 400);
    QCOMPARE(server.terminate(60000), 0);
    const qint64 seconds = took.elapsed() / 1000 + 2;
    const QList<QByteArray> out = server.output().split('\n');
    const QList<QByteArray> err = server.error().split('\n');
    int written = 0;
    qint64 counted = 0;
    const QRegularExpression heldBack(QStringLiteral(" held back (\\d+) more messages? "));
    for (const QByteArray &line : out) {
        const auto match = heldBack.match(QString::fromUtf8(line));
        if (match.hasMatch())
            counted += match.captured(1).toLongLong();
        else if (line.contains(" libmicrohttpd: "))
            ++written;
    }
    qInfo("%d bad requests in %lld s: %d messages written, %lld counted, %d lines on standard "
          "error",
          requests, seconds, written, counted, int(err.size() - 1));
    QVERIFY(written >= 1);
    QVERIFY2(written <= PressRecord::LimitedPerSecond * seconds,
             qPrintable(QString::number(written)));
    QVERIFY2(err.size() <= 2, server.error().left(2000).constData());
    QVERIFY(out.size() + err.size() < requests / 4);
}

QTEST_GUILESS_MAIN(tst_WebServer)

#include "tst_webserver.moc"
