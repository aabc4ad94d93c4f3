#include "exchangestatus.h"

#include "keyframe.h"

void ExchangeStatus::start(int command)
{
    mBusy = true;
    mBusyCommand = command;
    mDroppedCommand = 0;
}

void ExchangeStatus::finish(const KeyResult &result)
{
    mBusy = false;
    mRecordError.clear();
    mDroppedCommand = 0;
    mLastCommand = result.command;
    mLastResult = result.text;
    mLastFailed = !result.accepted();
}

void ExchangeStatus::setRecordError(const QString &error)
{
    mRecordError = error;
    mLastFailed = true;
}

void ExchangeStatus::setNote(const QString &note)
{
    mRecordError.clear();
    mLastResult = note;
    mLastFailed = false;
    mLastCommand = 0;
}

QString ExchangeStatus::droppedText(int command)
{
    return QStringLiteral("(key \"%1\" dropped)").arg(keyLabel(command));
}

ExchangeStatus::AgeWords ExchangeStatus::ageWords()
{
    return {QStringLiteral("screen {n} s old"), QStringLiteral("screen {n} min old"),
            QStringLiteral("screen {n} h old")};
}

QString ExchangeStatus::screenAgeText(qint64 ms)
{
    const qint64 s = ms / 1000;
    const AgeWords words = ageWords();
    const QString n = QStringLiteral("{n}");
    if (s < 60)
        return QString(words.seconds).replace(n, QString::number(s));
    if (s < 3600)
        return QString(words.minutes).replace(n, QString::number(s / 60));
    return QString(words.hours).replace(n, QString::number(s / 3600));
}

QString ExchangeStatus::noScreenText()
{
    return QStringLiteral("no screen yet");
}

QString ExchangeStatus::busyTemplate() const
{
    QString line = QStringLiteral("busy {s} s: \"%1\" sent, waiting for the device")
                       .arg(keyLabel(mBusyCommand));
    if (mDroppedCommand)
        line += QLatin1Char(' ') + droppedText(mDroppedCommand);
    return line;
}

QString ExchangeStatus::lastResult() const
{
    return mRecordError.isEmpty() ? mLastResult : mLastResult + QStringLiteral("; ") + mRecordError;
}

QString ExchangeStatus::line(qint64 busyMs) const
{
    if (mBusy)
        return busyTemplate().replace(QLatin1String("{s}"),
                                      QString::number(double(busyMs) / 1000.0, 'f', 1));
    if (mLastResult.isEmpty())
        return QStringLiteral("ready: press a key");
    const QString result = lastResult();
    if (mLastCommand == 0)
        return QStringLiteral("ready; ") + result;
    return QStringLiteral("ready; last key \"%1\": %2").arg(keyLabel(mLastCommand), result);
}
