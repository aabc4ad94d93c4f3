// SerialLine on Windows, with the Win32 communications calls (the build chooses this file).

#include "serialline.h"
#include "platform.h"
#include "windowserror.h"

#include <windows.h>

#include <algorithm>

struct SerialLine::Port
{
    QString name;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // The time-out of a read that waits, as last given to the port.
    DWORD waitSet = 0;
    QString error;

    void failed(DWORD code) { error = windowsErrorText(code); }
    // Reads what the input queue holds, at most size bytes: the count, -1 when the port failed.
    qint64 readQueued(char *data, qint64 size);
    // Waits up to waitMs for one byte: 1 when it came, 0 when not, -1 when the port failed.
    qint64 waitForByte(char *data, DWORD waitMs);
};

SerialLine::SerialLine(const QString &port, int baud, SettingApplier applier)
    : mPort(new Port), mName(port), mBaud(baud), mApply(std::move(applier))
{
    mPort->name = port;
}

SerialLine::~SerialLine()
{
    if (mPort->handle != INVALID_HANDLE_VALUE)
        CloseHandle(mPort->handle);
}

bool SerialLine::openPort()
{
    const QString path = Platform::serialPortPath(mPort->name);
    if (path.isEmpty()) {
        mPort->error = QStringLiteral("not a port name: use %1").arg(Platform::serialPortNames().english());
        return false;
    }
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                    0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        mPort->failed(GetLastError());
        return false;
    }
    // read() sets the reads' time-out when it waits; writes wait until the bytes are out: without
    // flow control nothing holds them up.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) {
        mPort->failed(GetLastError());
        CloseHandle(handle);
        return false;
    }
    dcb.fBinary = TRUE;
    dcb.fAbortOnError = FALSE;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
    if (!SetCommState(handle, &dcb)) {
        mPort->failed(GetLastError());
        CloseHandle(handle);
        return false;
    }
    // What waits to be read is left to ready(), which counts and traces it before the request,
    // as the POSIX line does; purged here it would vanish unseen.
    PurgeComm(handle, PURGE_TXCLEAR);
    mPort->handle = handle;
    mPort->waitSet = 0;
    return true;
}

bool SerialLine::isOpen() const
{
    return mPort->handle != INVALID_HANDLE_VALUE;
}

bool SerialLine::apply(Setting setting, int baud)
{
    if (setting == Setting::BaudRate && baud <= 0) {
        mPort->error = QStringLiteral("Invalid baud rate value");
        return false;
    }
    // A port that is not open takes any setting: the link reports why it did not open.
    if (!isOpen())
        return true;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(mPort->handle, &dcb)) {
        mPort->failed(GetLastError());
        return false;
    }
    switch (setting) {
    case Setting::BaudRate:
        dcb.BaudRate = DWORD(baud);
        break;
    case Setting::FlowControl:
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        break;
    case Setting::Parity:
        dcb.fParity = FALSE;
        dcb.Parity = NOPARITY;
        break;
    case Setting::DataBits:
        dcb.ByteSize = 8;
        break;
    case Setting::StopBits:
        dcb.StopBits = ONESTOPBIT;
        break;
    }
    if (!SetCommState(mPort->handle, &dcb)) {
        mPort->failed(GetLastError());
        return false;
    }
    return true;
}

bool SerialLine::write(const QByteArray &data)
{
    const char *next = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(mPort->handle, next, DWORD(left), &written, nullptr)) {
            mPort->failed(GetLastError());
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

qint64 SerialLine::Port::readQueued(char *data, qint64 size)
{
    // ClearCommError fails when the port has gone (a USB adapter pulled out).
    COMSTAT status{};
    DWORD errors = 0;
    if (!ClearCommError(handle, &errors, &status)) {
        failed(GetLastError());
        return -1;
    }
    if (status.cbInQue == 0)
        return 0;
    // As many bytes as the queue holds fill the read at once, whatever its time-out.
    DWORD got = 0;
    if (!ReadFile(handle, data, DWORD(std::min<qint64>(size, status.cbInQue)), &got, nullptr)) {
        failed(GetLastError());
        return -1;
    }
    return got;
}

qint64 SerialLine::Port::waitForByte(char *data, DWORD waitMs)
{
    // A read of one byte with only a total time-out ends when the byte comes, woken by the
    // driver, or when the time is up; Windows and Wine agree on it. Windows' own way to return at
    // the first of any number of bytes (an interval and a multiplier of MAXDWORD) Wine 8 takes as
    // a plain time-out, and a read that returns at once has to be repeated on a timer, which adds
    // up to the timer's period to every reply (it did: 5 ms, under Wine).
    if (waitSet != waitMs) {
        COMMTIMEOUTS timeouts{};
        timeouts.ReadTotalTimeoutConstant = waitMs;
        if (!SetCommTimeouts(handle, &timeouts)) {
            failed(GetLastError());
            return -1;
        }
        waitSet = waitMs;
    }
    DWORD got = 0;
    if (!ReadFile(handle, data, 1, &got, nullptr)) {
        failed(GetLastError());
        return -1;
    }
    return got;
}

qint64 SerialLine::discardInput()
{
    // What the driver holds is counted, then purged.
    COMSTAT status{};
    DWORD errors = 0;
    if (!ClearCommError(mPort->handle, &errors, &status) || status.cbInQue == 0)
        return 0;
    PurgeComm(mPort->handle, PURGE_RXCLEAR);
    return status.cbInQue;
}

qint64 SerialLine::read(char *data, qint64 size, int waitMs)
{
    if (size <= 0)
        return 0;
    const qint64 queued = mPort->readQueued(data, size);
    if (queued != 0 || waitMs <= 0)
        return queued;
    const qint64 first = mPort->waitForByte(data, DWORD(waitMs));
    if (first <= 0)
        return first;
    // With the first byte, what came with it.
    const qint64 rest = mPort->readQueued(data + 1, size - 1);
    return rest < 0 ? -1 : 1 + rest;
}

QString SerialLine::errorString() const
{
    return mPort->error;
}
