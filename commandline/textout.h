#ifndef TARN57K_TEXTOUT_H
#define TARN57K_TEXTOUT_H

#include <QString>

#include <cstdio>

// Writes text to standard output or standard error (stream is stdout or stderr), flushed: as UTF-8
// bytes into a pipe or file, and as the console takes it where the stream is a console window
// (UTF-16 on Windows, whatever code page the console has). One file per system:
// textout_posix.cpp and textout_win32.cpp.
void writeText(std::FILE *stream, const QString &text);

// From now on "\n" written to stream goes out as one byte when stream is a pipe or a file, as on
// Linux (Windows' C runtime writes "\r\n" in text mode); a console keeps its own line ends.
void keepLineEnds(std::FILE *stream);

// From now on Qt's messages (the trace) go to standard error as writeText writes: into a pipe or
// file as UTF-8 in lines that end in "\n" alone.
void messagesToStandardError();

#endif
