#ifndef TARN57K_TESTS_WEBPROCESS_H
#define TARN57K_TESTS_WEBPROCESS_H

// Runs tarn57k-web as a real server for a test or a benchmark, on a free loopback port unless
// the arguments ask for something else, and talks plain HTTP/1.1 to it over loopback: requests
// written by hand, so that a test can send exactly the headers a browser or an attacker would.

#include "childprocess.h"
#include "procstats.h"
// Most users of the web panel need the simulator beside it.
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <csignal>
#include <dirent.h>

#ifndef TARN57K_WEB_PATH
#error "TARN57K_WEB_PATH must name tarn57k-web"
#endif

struct HttpReply
{
    int status = 0; // 0: no answer at all
    QByteArray head;
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }
};

// Reads HTTP/1.1 answers from bytes as they come: the head, then the body by Content-Length, by
// chunks, or up to the end of the connection.
class HttpParser
{
public:
    // Feeds bytes; true once the head is in.
    bool add(const QByteArray &bytes)
    {
        mRaw += bytes;
        if (mReply.status == 0) {
            const int end = mRaw.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            mReply.head = mRaw.left(end);
            mRaw.remove(0, end + 4);
            mReply.status = mReply.head.split(' ').value(1).toInt();
            mChunked = mReply.header("Transfer-Encoding").toLower() == "chunked";
            const QByteArray length = mReply.header("Content-Length");
            mLength = length.isEmpty() ? -1 : length.toInt();
        }
        if (!mChunked) {
            mReply.body += mRaw;
            mRaw.clear();
            mComplete = mLength >= 0 && mReply.body.size() >= mLength;
            return true;
        }
        for (;;) {
            const int lineEnd = mRaw.indexOf("\r\n");
            if (lineEnd < 0)
                break;
            bool ok = false;
            const int size = mRaw.left(lineEnd).split(';').value(0).trimmed().toInt(&ok, 16);
            if (!ok || mRaw.size() < lineEnd + 2 + size + 2)
                break;
            mReply.body += mRaw.mid(lineEnd + 2, size);
            mRaw.remove(0, lineEnd + 2 + size + 2);
            if (size == 0) {
                mComplete = true;
                break;
            }
        }
        return true;
    }
    bool complete() const { return mComplete; }
    const HttpReply &reply() const { return mReply; }
    HttpReply &reply() { return mReply; }

private:
    QByteArray mRaw;
    HttpReply mReply;
    bool mChunked = false;
    int mLength = -1;
    bool mComplete = false;
};

// A request as text: method, target and Host, then further header lines, each ending in CRLF.
inline QByteArray requestText(const QByteArray &method, const QByteArray &target,
                              const QByteArray &host, const QByteArray &headers = QByteArray(),
                              const QByteArray &body = QByteArray())
{
    QByteArray text = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + headers;
    if (!body.isEmpty())
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return text + "Connection: close\r\n\r\n" + body;
}

inline QByteArray bearer(const QByteArray &token)
{
    return "Authorization: Bearer " + token + "\r\n";
}

// The answer on a connection the request was written to: until it is whole, the connection ends
// or msecs have passed.
inline HttpReply readReply(QAbstractSocket &socket, int msecs = 10000)
{
    HttpParser parser;
    QDeadlineTimer deadline(msecs);
    while (!parser.complete() && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (socket.state() != QAbstractSocket::ConnectedState) {
                parser.add(socket.readAll());
                break;
            }
            continue;
        }
        parser.add(socket.readAll());
    }
    return parser.reply();
}

// Sends text on a new connection and reads the answer to its end.
inline HttpReply httpExchange(quint16 port, const QByteArray &text, int msecs = 10000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(msecs))
        return HttpReply();
    socket.write(text);
    return readReply(socket, msecs);
}

// A viewer's push channel: the events read so far.
class EventViewer
{
public:
    // Opens /api/events and waits for the answer's head; the status it gave.
    int open(quint16 port, const QByteArray &host, const QByteArray &token, int msecs = 10000)
    {
        mSocket.connectToHost(QHostAddress::LocalHost, port);
        if (!mSocket.waitForConnected(msecs))
            return 0;
        mSocket.write("GET /api/events HTTP/1.1\r\nHost: " + host + "\r\n" + bearer(token) +
                      "\r\n");
        QDeadlineTimer deadline(msecs);
        while (mParser.reply().status == 0 && !deadline.hasExpired()) {
            if (mSocket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                mParser.add(mSocket.readAll());
            else if (mSocket.state() != QAbstractSocket::ConnectedState)
                break;
        }
        return mParser.reply().status;
    }

    // Waits until count states have come in all, or msecs have passed.
    bool waitForStates(int count, int msecs = 10000)
    {
        QDeadlineTimer deadline(msecs);
        for (;;) {
            read(0);
            if (states() >= count)
                return true;
            if (deadline.hasExpired() || mSocket.state() != QAbstractSocket::ConnectedState)
                return false;
            read(int(qMin<qint64>(100, qMax<qint64>(1, deadline.remainingTime()))));
        }
    }
    // Waits for a state holding text.
    bool waitForStateWith(const QByteArray &text, int msecs = 10000)
    {
        QDeadlineTimer deadline(msecs);
        while (!lastState().contains(text)) {
            if (deadline.hasExpired() || mSocket.state() != QAbstractSocket::ConnectedState)
                return false;
            read(int(qMin<qint64>(100, qMax<qint64>(1, deadline.remainingTime()))));
        }
        return true;
    }

    // Takes what has come, without waiting.
    void readAvailable() { read(0); }

    int states() const { return mParser.reply().body.count("event: state\ndata: "); }
    QByteArray lastState() const
    {
        const QByteArray &body = mParser.reply().body;
        const int start = body.lastIndexOf("event: state\ndata: ");
        if (start < 0)
            return QByteArray();
        const int end = body.indexOf("\n\n", start);
        return end < 0 ? QByteArray() : body.mid(start + 19, end - start - 19);
    }
    QTcpSocket &socket() { return mSocket; }

private:
    void read(int msecs)
    {
        if (mSocket.bytesAvailable() > 0 || mSocket.waitForReadyRead(msecs))
            mParser.add(mSocket.readAll());
    }

    QTcpSocket mSocket;
    HttpParser mParser;
};

class WebProcess : public ChildProcess
{
public:
    explicit WebProcess(QStringList args)
        : ChildProcess(QStringLiteral(TARN57K_WEB_PATH), std::move(args))
    {
        if (!mArgs.contains(QStringLiteral("--listen")))
            mArgs << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
    }

    // Starts the server and waits for its start line and, unless it keeps its tokens in a
    // file, its links. False if it did not come up. Its lines are all kept, the record's with
    // their time.
    bool start(int msecs = 10000)
    {
        if (!startProgram(msecs))
            return false;
        const bool links = !mArgs.contains(QStringLiteral("--token-file"));
        if (!waitForLine(QStringLiteral(" start: serving "), msecs) ||
            (links && !waitForLine(QStringLiteral("view-only: "), msecs)))
            return false;
        const QRegularExpression served(QStringLiteral(" on https?://\\S+:(\\d+)/"));
        const QRegularExpression link(QStringLiteral("^(operator|view-only): \\S+#(\\S+)"));
        for (const QString &line : qAsConst(mLines)) {
            const auto port = served.match(line);
            if (port.hasMatch())
                mPort = quint16(port.captured(1).toUInt());
            const auto token = link.match(line);
            if (!token.hasMatch())
                continue;
            mLinks << line;
            if (token.captured(1) == QLatin1String("operator") && mOperatorToken.isEmpty())
                mOperatorToken = token.captured(2).toLatin1();
            else if (token.captured(1) == QLatin1String("view-only"))
                mViewerToken = token.captured(2).toLatin1();
        }
        return mPort != 0;
    }

    quint16 port() const { return mPort; }
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(mPort); }
    QByteArray operatorToken() const { return mOperatorToken; }
    QByteArray viewerToken() const { return mViewerToken; }
    QStringList links() const { return mLinks; }

    HttpReply get(const QByteArray &path, const QByteArray &token)
    {
        return httpExchange(mPort, requestText("GET", path, host(), bearer(token)));
    }
    HttpReply press(int device, const QByteArray &key, const QByteArray &token,
                    const QByteArray &headers = QByteArray())
    {
        return httpExchange(mPort, requestText("POST",
                                               "/api/press?device=" + QByteArray::number(device) +
                                                   "&key=" + QUrl::toPercentEncoding(key),
                                               host(), bearer(token) + headers));
    }

private:
    quint16 mPort = 0;
    QByteArray mOperatorToken;
    QByteArray mViewerToken;
    QStringList mLinks;
};

#endif
