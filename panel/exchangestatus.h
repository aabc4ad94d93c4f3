#ifndef TARN57K_EXCHANGESTATUS_H
#define TARN57K_EXCHANGESTATUS_H

#include "keyexchange.h"
#include "language.h"
#include "phrase.h"

#include <QString>

// The status line of a front end that shows where things stand, in the same words everywhere:
// "ready: press a key"; "busy 1.3 s: ">" sent, waiting for the device (key "<" dropped)"; "ready;
// last key ">": 84 bytes in 101 ms". It follows the exchanges of one device: one started, a key
// dropped while it ran, its end. Every line is given in a language, the program's user's unless
// one is named (the web page names each viewer's); the English stays what scripts have read.
class ExchangeStatus
{
public:
    void start(int command);
    void dropKey(int command) { mDroppedCommand = command; }
    void finish(const KeyResult &result);
    // A note in place of the last result until the next exchange, e.g. on a new connection.
    void setNote(const Phrase &note);
    void setNote(const QString &note) { setNote(Phrase::verbatim(note)); }
    // The last exchange's line could not be written to the record: said after its result until
    // the next exchange, and the status counts as failed.
    void setRecordError(const Phrase &error);
    void setRecordError(const QString &error) { setRecordError(Phrase::verbatim(error)); }

    bool busy() const { return mBusy; }
    // The line after busyMs milliseconds of the exchange under way, or the last result.
    QString line(qint64 busyMs, const Language &language = Language::user()) const;
    // While busy: the line with "{s}" where the seconds go, for a front end that counts them
    // itself.
    QString busyTemplate(const Language &language = Language::user()) const;
    // The last exchange failed, and none runs now.
    bool failed() const { return !mBusy && mLastFailed; }
    // What the last exchange came to, without the line's frame: "no reply from COM3 within
    // 6.1 s", for a front end with little room that says first what went wrong.
    QString lastResult(const Language &language = Language::user()) const;

    // What a key pressed during an exchange adds to the busy line.
    static QString droppedText(int command, const Language &language = Language::user());
    // How old the screen in view is: "screen 12 s old", "screen 3 min old", "screen 2 h old".
    static QString screenAgeText(qint64 ms, const Language &language = Language::user());
    // The same words with "{n}" where the number goes, for a front end that counts itself:
    // under a minute, under an hour, and beyond.
    struct AgeWords
    {
        QString seconds;
        QString minutes;
        QString hours;
    };
    static AgeWords ageWords(const Language &language = Language::user());
    // Said in place of the age before any screen came.
    static QString noScreenText(const Language &language = Language::user());

private:
    bool mBusy = false;
    int mBusyCommand = 0;
    int mDroppedCommand = 0; // the last key dropped during the exchange under way
    Phrase mLastResult;
    Phrase mRecordError;
    bool mLastFailed = false;
    int mLastCommand = 0;
};

#endif
