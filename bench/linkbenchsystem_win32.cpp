// LinkBenchSystem on Windows: no simulator of its own, the serial floor with the Win32
// communications calls (the build chooses this file).

#include "linkbenchsystem.h"

#include <QElapsedTimer>

#include <windows.h>

#include <algorithm>

QString LinkBenchSystem::startSimulator(QString &error)
{
    error = QStringLiteral("the simulator is not built for Windows: start one elsewhere and name "
                           "it in TARN57K_BENCH_DEV (host:port, or a COM port mapped to it)");
    return QString();
}

void LinkBenchSystem::drainSimulator() {}

void LinkBenchSystem::stopSimulator() {}

double LinkBenchSystem::serialReplyArrivalMs(const QString &port, KeyCommand command)
{
    QElapsedTimer clock;
    clock.start();
    const QString path = port.startsWith(QLatin1String("\\\\.\\")) ? port : "\\\\.\\" + port;
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                    0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(handle, &dcb);
    dcb.BaudRate = CBR_9600;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetCommState(handle, &dcb);
    // A read of one byte with a total time-out of 5 s ends when the byte comes, woken by the
    // driver, with no polling in it; the rest of the reply is then read from the queue.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadTotalTimeoutConstant = 5000;
    SetCommTimeouts(handle, &timeouts);
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);

    char request[KeyRequestSize];
    quint16 crc;
    buildKeyRequest(crc, 127, command, request);
    double arrivedMs = -1;
    DWORD written = 0;
    if (WriteFile(handle, request, KeyRequestSize, &written, nullptr) &&
        written == KeyRequestSize) {
        QByteArray reply;
        for (;;) {
            char chunk[4096];
            DWORD got = 0;
            if (!ReadFile(handle, chunk, 1, &got, nullptr) || got == 0)
                break;
            COMSTAT status{};
            DWORD errors = 0;
            DWORD more = 0;
            if (ClearCommError(handle, &errors, &status) && status.cbInQue > 0)
                ReadFile(handle, chunk + 1, std::min<DWORD>(status.cbInQue, sizeof chunk - 1),
                         &more, nullptr);
            reply.append(chunk, int(got + more));
            if (checkReply(crc, reply.constData(), reply.size())) {
                arrivedMs = double(clock.nsecsElapsed()) / 1e6;
                break;
            }
        }
    }
    CloseHandle(handle);
    return arrivedMs;
}
