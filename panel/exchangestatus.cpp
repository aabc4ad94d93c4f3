/*
 * Turns the course of one device's key exchanges into a status line. start() marks an exchange as
 * running, finish() replaces the last result, and setNote() and setRecordError() alter what is
 * said after it; line() picks its wording from these fields. Results are kept as phrases and put
 * into a language only when read, so one state serves viewers of different languages.
 */
#include "exchangestatus.h"

#include "keyframe.h"

#include <QCoreApplication>

namespace {

// The status line's words are one module's, shared by the window, the terminal panel and the
// web page, so they live in one context.
Phrase words(const char *source)
{
    return Phrase("Status", source);
}

} // namespace

void ExchangeStatus::start(int command)
{
    mBusy = true;
    mBusyCommand = command;
    // A key dropped during an earlier exchange must not show in this one's busy line.
    mDroppedCommand = 0;
}

void ExchangeStatus::finish(const KeyResult &result)
{
    mBusy = false;
    // start() leaves the old result and record error readable through lastResult(); both are
    // replaced here, so setRecordError() has to come after finish() to be seen.
    mRecordError = Phrase();
    mDroppedCommand = 0;
    mLastCommand = result.command;
    mLastResult = result.phrase.isEmpty() ? Phrase::verbatim(result.text) : result.phrase;
    mLastFailed = !result.accepted();
}

void ExchangeStatus::setRecordError(const Phrase &error)
{
    mRecordError = error;
    // Counts as failed even when the key itself was accepted.
    mLastFailed = true;
}

void ExchangeStatus::setNote(const Phrase &note)
{
    mRecordError = Phrase();
    mLastResult = note;
    mLastFailed = false;
    // 0 stands for no key: line() then gives the note without a key label.
    mLastCommand = 0;
}

QString ExchangeStatus::droppedText(int command, const Language &language)
{
    return words(QT_TRANSLATE_NOOP("Status", "(key \"%1\" dropped)"))
        .arg(keyLabel(command))
        .in(language);
}

ExchangeStatus::AgeWords ExchangeStatus::ageWords(const Language &language)
{
    // The units are abbreviated in every language we ship, so one form serves every count.
    return {words(QT_TRANSLATE_NOOP("Status", "screen {n} s old")).in(language),
            words(QT_TRANSLATE_NOOP("Status", "screen {n} min old")).in(language),
            words(QT_TRANSLATE_NOOP("Status", "screen {n} h old")).in(language)};
}

QString ExchangeStatus::screenAgeText(qint64 ms, const Language &language)
{
    // Whole units, rounded down: 59999 ms is 59 s, 60000 ms is 1 min, and 7300 s is 2 h.
    const qint64 s = ms / 1000;
    const AgeWords words = ageWords(language);
    const QString n = QStringLiteral("{n}");
    if (s < 60)
        return QString(words.seconds).replace(n, QString::number(s));
    if (s < 3600)
        return QString(words.minutes).replace(n, QString::number(s / 60));
    return QString(words.hours).replace(n, QString::number(s / 3600));
}

QString ExchangeStatus::noScreenText(const Language &language)
{
    return words(QT_TRANSLATE_NOOP("Status", "no screen yet")).in(language);
}

QString ExchangeStatus::busyTemplate(const Language &language) const
{
    if (mDroppedCommand)
        return words(QT_TRANSLATE_NOOP("Status",
                                       "busy {s} s: \"%1\" sent, waiting for the device %2"))
            .arg(keyLabel(mBusyCommand))
            .arg(droppedText(mDroppedCommand, language))
            .in(language);
    return words(QT_TRANSLATE_NOOP("Status", "busy {s} s: \"%1\" sent, waiting for the device"))
        .arg(keyLabel(mBusyCommand))
        .in(language);
}

QString ExchangeStatus::lastResult(const Language &language) const
{
    if (mRecordError.isEmpty())
        return mLastResult.in(language);
    return mLastResult.in(language) + QStringLiteral("; ") + mRecordError.in(language);
}

QString ExchangeStatus::line(qint64 busyMs, const Language &language) const
{
    // The seconds go in after translation, with the language's own decimal sign: 1300 ms becomes
    // 1.3 in English.
    if (mBusy)
        return busyTemplate(language).replace(
            QLatin1String("{s}"), language.locale().toString(double(busyMs) / 1000.0, 'f', 1));
    if (mLastResult.isEmpty())
        return words(QT_TRANSLATE_NOOP("Status", "ready: press a key")).in(language);
    // A result without a key comes from setNote().
    if (mLastCommand == 0)
        return words(QT_TRANSLATE_NOOP("Status", "ready; %1"))
            .arg(lastResult(language))
            .in(language);
    return words(QT_TRANSLATE_NOOP("Status", "ready; last key \"%1\": %2"))
        .arg(keyLabel(mLastCommand))
        .arg(lastResult(language))
        .in(language);
}
