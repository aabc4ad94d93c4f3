#ifndef TARN57K_TESTS_STDOUTCAPTURE_H
#define TARN57K_TESTS_STDOUTCAPTURE_H

// The window's worker prints its diagnostic lines to file descriptor 1; this sends descriptor 1
// to a file while it lives, so that the lines can be read back. Nothing of the test's own output
// may happen in between: it would land in the file.

#include <QByteArray>

#include <cstdio>
#include <unistd.h>

class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        mFile = std::tmpfile();
        mSaved = ::dup(STDOUT_FILENO);
        ::dup2(::fileno(mFile), STDOUT_FILENO);
    }
    ~StdoutCapture()
    {
        restore();
        std::fclose(mFile);
    }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // What reached the file descriptor: read before anything here flushes stdio, so that a line
    // left in the process's buffer is missing, as it would be for a reader of the pipe. Ends the
    // capture.
    QByteArray take()
    {
        QByteArray text;
        char chunk[256];
        // The file's offset is descriptor 1's too, which the capture ends with anyway.
        const int fd = ::fileno(mFile);
        ::lseek(fd, 0, SEEK_SET);
        while (const auto n = ::read(fd, chunk, sizeof chunk)) {
            if (n < 0)
                break;
            text.append(chunk, int(n));
        }
        restore();
        return text;
    }

private:
    void restore()
    {
        if (mSaved < 0)
            return;
        std::fflush(stdout);
        ::dup2(mSaved, STDOUT_FILENO);
        ::close(mSaved);
        mSaved = -1;
    }

    FILE *mFile;
    int mSaved;
};

#endif
