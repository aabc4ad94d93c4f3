#ifndef TARN57K_TESTS_SLOWLISTENER_H
#define TARN57K_TESTS_SLOWLISTENER_H

// A loopback listener whose accept queue is full: the kernel drops a new SYN and the client sends
// it again about a second later, so a connection takes much longer than one poll to be made.
// Made with the system's own sockets, since Qt listens with a queue of its own choosing; the
// socket headers come from the file the build names (testsockets_posix.h, testsockets_win32.h).
// Under Wine the sockets are Linux's, and so is the dropped SYN; Windows itself answers a full
// queue with a refusal, as listen()'s documentation says.

#include <QByteArray>
#include <QtGlobal>

class SlowListener
{
public:
    SlowListener();
    ~SlowListener();
    SlowListener(const SlowListener &) = delete;
    SlowListener &operator=(const SlowListener &) = delete;

    // Fills the queue again with a connection of its own, after accept() took the one there.
    bool fill();

    bool isValid() const { return mValid; }
    QByteArray connection(const QByteArray &host = "127.0.0.1") const
    {
        return "dev=" + host + ":" + QByteArray::number(mPort);
    }

    // Takes the next connection from the queue, waiting up to ms for one.
    bool accept(int ms);
    // From the connection taken last: count bytes, or fewer when nothing more came within 5 s.
    QByteArray receive(int count);
    bool send(const QByteArray &bytes);

private:
    // The system's sockets, as Qt keeps them (a descriptor, or a Winsock SOCKET); -1 for none.
    qintptr mListener = -1;
    qintptr mFiller = -1;
    qintptr mAccepted = -1;
    quint16 mPort = 0;
    bool mValid = false;
};

#endif
