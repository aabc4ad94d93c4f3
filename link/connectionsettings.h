#ifndef TARN57K_CONNECTIONSETTINGS_H
#define TARN57K_CONNECTIONSETTINGS_H

#include "hostport.h"
#include "language.h"
#include "phrase.h"

#include <QString>
#include <QVector>

// What a connection string says, read once: items "key=value" separated by ";". dev is a serial
// port's name, or host:port for TCP (a ':' in it means TCP); baud, adr, gap and timeout are
// numbers; name is the device's label. Everything after the reading takes this value, never the
// text again.
class ConnectionSettings
{
public:
    // Strict is for the tools, which report errors: any item that cannot be right is refused,
    // with one line naming it. Lenient is the window's reading, which reports nothing: an unknown
    // item or one without "=" is skipped, a baud or adr that is not a number counts as 0, a gap or
    // timeout out of range is skipped, and dev is taken as written.
    enum class Reading { Strict, Lenient };

    // Where the window and the tools look first: the simulator's port on this machine.
    static constexpr const char *DefaultConnection = "dev=127.0.0.1:10001;adr=127";

    // The values gap= and timeout= take, in milliseconds. A gap shorter than a millisecond cannot
    // be waited for; one of 10 s is longer than any device pauses inside a reply. Ten minutes is
    // more than any line or name server needs to answer.
    static constexpr int MinGapMs = 1;
    static constexpr int MaxGapMs = 10000;
    static constexpr int MinTimeoutMs = 1;
    static constexpr int MaxTimeoutMs = 600000;
    static constexpr int DefaultTimeoutMs = 6000;
    static constexpr int MinBaud = 1;
    static constexpr int MaxBaud = 2147483647;
    static constexpr int DefaultBaud = 9600;
    static constexpr int MinAdr = 0;
    static constexpr int MaxAdr = 255;
    static constexpr int DefaultAdr = 0;

    // One key of a connection string, as the tools' help, the window's help and the manual give
    // it: this table is the one place of its name, range, default and meaning, and the strict
    // reading checks the same ranges. Keys that take text have no range (minimum > maximum).
    struct Key
    {
        const char *name;
        // What the value is, as in "gap=ms".
        const char *value;
        int minimum;
        int maximum;
        QString unit;
        QString defaultText; // the English of defaultWords, as the manual has it
        QString meaning;     // the English of meaningWords
        Phrase defaultWords;
        Phrase meaningWords;

        bool isNumber() const { return minimum <= maximum; }
        // "1 to 10000 ms"; empty for a key that takes text.
        QString rangeText(const Language &language) const;
        QString rangeText() const { return rangeText(Language::english()); }
    };
    static const QVector<Key> &keys();
    // The keys as a help text of lines at most width columns, each key's lines indented:
    //   dev=device  a serial port, or host:port for TCP ...; default: the first serial port
    // In the program's user's language unless one is named; the English is what the manual
    // repeats. A language's longer words wrap the same way.
    static QString keysHelp(int indent = 2, int width = 79,
                            const Language &language = Language::user());

    // The settings before a connection string names any: the system's first serial port, 9600
    // baud, address 0, a reply ended when it is whole (gap=auto), a time-out of 6 s.
    ConnectionSettings();
    static ConnectionSettings parse(const QString &text, Reading reading);

    bool isValid() const { return mError.isEmpty(); }
    // The first refusal of a strict reading, one line naming the item: "unknown item Dev=x: did
    // you mean dev?", "dev=127.0.0.1:99999: port 99999 is not a whole number from 1 to 65535".
    // errorString() is the English, errorPhrase() the words for the program's user.
    QString errorString() const { return mError.english(); }
    Phrase errorPhrase() const { return mError; }

    // The dev item as written (the default port when there is none).
    QString dev() const { return mDev; }
    bool isSerial() const { return mSerial; }
    // TCP only: the host and port that dev names.
    HostPort hostPort() const { return mHostPort; }
    int baud() const { return mBaud; }
    int adr() const { return mAdr; }
    // Whether an adr= item named the address, rather than the default 0 standing in.
    bool namesAdr() const { return mNamesAdr; }
    // The silence that ends a reply, in ms; 0 for gap=auto and when no gap= item names one: a
    // reply then ends when it is whole (DeviceLink::setWholeCheck), else after one silent poll.
    int gapMs() const { return mGapMs; }
    int timeoutMs() const { return mTimeoutMs; }
    // The device's label: name= when given, else dev.
    QString name() const { return mName.isEmpty() ? mDev : mName; }

private:
    QString mDev;
    bool mSerial = true;
    HostPort mHostPort;
    int mBaud = DefaultBaud;
    int mAdr = 0;
    bool mNamesAdr = false;
    int mGapMs = 0;
    int mTimeoutMs = DefaultTimeoutMs;
    QString mName;
    Phrase mError;
};

#endif
