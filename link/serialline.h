#ifndef TARN57K_SERIALLINE_H
#define TARN57K_SERIALLINE_H

#include <QByteArray>
#include <QString>

#include <memory>

// The serial port of a link: opened, set up one setting at a time, written and read with waits
// no longer than the caller asks for. Each system has its file, chosen by the build:
// serialline_posix.cpp (Qt Serial Port) and serialline_win32.cpp (the Win32 communications
// calls). Belongs to the thread that uses it; every wait is a blocking call.
class SerialLine
{
public:
    // The settings of the line, in the order the link makes them: the baud rate given, no flow
    // control, no parity, 8 data bits, one stop bit.
    enum class Setting { BaudRate, FlowControl, Parity, DataBits, StopBits };

    explicit SerialLine(const QString &port);
    ~SerialLine();
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;

    // Opens the port for reading and writing. False when it does not open; errorString() says why.
    bool open();
    bool isOpen() const;
    // Makes one setting on the open port; false when the port refuses it (errorString() says why).
    bool apply(Setting setting, int baud);
    // Writes all of data; false when the port failed.
    bool write(const QByteArray &data);
    // Waits up to waitMs for input and reads what has come, at most size bytes: the count, 0 when
    // nothing came, -1 when the port failed or went away (errorString() says why).
    qint64 read(char *data, qint64 size, int waitMs);
    // The system's words on the last failure.
    QString errorString() const;

private:
    struct Port;
    std::unique_ptr<Port> mPort;
};

#endif
