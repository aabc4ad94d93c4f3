// SerialLine on Windows, with the Win32 communications calls (the build chooses this file).

#include "serialline.h"
#include "windowserror.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <windows.h>

#include <algorithm>

namespace {

// Between two looks at the input queue while a read waits: short against a poll of the link and
// against its gap, long enough to cost nothing while a device is silent.
constexpr int QueueLookMs = 5;

} // namespace

struct SerialLine::Port
{
    QString name;
    HANDLE handle = INVALID_HANDLE_VALUE;
    QString error;

    void failed(DWORD code) { error = windowsErrorText(code); }
};

SerialLine::SerialLine(const QString &port) : mPort(new Port)
{
    mPort->name = port;
}

SerialLine::~SerialLine()
{
    if (mPort->handle != INVALID_HANDLE_VALUE)
        CloseHandle(mPort->handle);
}

bool SerialLine::open()
{
    // COM1 to COM9 open by their names alone, COM10 and above only as \\.\COM10; both spellings
    // are taken for every port. A name given with \\.\ is opened as it is (a virtual port's
    // driver may name its ports otherwise).
    QString path = mPort->name;
    static const QRegularExpression comPort(QStringLiteral("^COM([1-9][0-9]{0,2})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comPort.match(path);
    if (match.hasMatch() && match.captured(1).toInt() <= 256) {
        path = QStringLiteral("\\\\.\\COM") + match.captured(1);
    } else if (!path.startsWith(QLatin1String("\\\\.\\"))) {
        mPort->error = QStringLiteral("not a port name: use COM1 to COM256, or \\\\.\\COMn");
        return false;
    }
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                    0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        mPort->failed(GetLastError());
        return false;
    }
    // Reads return at once with what the queue holds; read() does the waiting, in slices, so that
    // the link's time-out, its gap and a stop request all keep their times. Writes wait until
    // the bytes are out: without flow control nothing holds them up.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!SetCommTimeouts(handle, &timeouts) || !GetCommState(handle, &dcb)) {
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
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    mPort->handle = handle;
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

qint64 SerialLine::read(char *data, qint64 size, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // ClearCommError fails when the port has gone (a USB adapter pulled out).
        COMSTAT status{};
        DWORD errors = 0;
        if (!ClearCommError(mPort->handle, &errors, &status)) {
            mPort->failed(GetLastError());
            return -1;
        }
        if (status.cbInQue > 0) {
            DWORD got = 0;
            const DWORD want = DWORD(std::min<qint64>(size, status.cbInQue));
            if (!ReadFile(mPort->handle, data, want, &got, nullptr)) {
                mPort->failed(GetLastError());
                return -1;
            }
            if (got > 0)
                return got;
        }
        const qint64 left = waitMs - waited.elapsed();
        if (left <= 0)
            return 0;
        Sleep(DWORD(std::min<qint64>(left, QueueLookMs)));
    }
}

QString SerialLine::errorString() const
{
    return mPort->error;
}
