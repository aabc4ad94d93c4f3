/*
 * Loads the remembered connection strings from a QSettings store once, in the constructor, and
 * answers from memory afterwards. Reading and writing go through the same filter, so what
 * remember() stores passes again at the next start. A failure becomes one line in mProblem and the
 * object stays usable.
 */
#include "rememberedconnections.h"

#include "phrase.h"
#include "showntext.h"

#include <QDir>
#include <QSettings>

#include <algorithm>

namespace {

// The slash makes "connection" a group; allKeys() returns names with the group in front, so the
// constructor can compare them with these constants directly.
const QString LastKey = QStringLiteral("connection/last");
const QString RecentKey = QStringLiteral("connection/recent");
// Longer than any connection string a person types; a longer value is not one of ours.
constexpr int MaxLength = 1000;

// A value the window could have written: a string of one line, not too long.
bool usable(const QVariant &value, QString *text)
{
    // In an INI file an unquoted comma turns a value into a string list, which is turned away
    // here.
    if (value.userType() != QMetaType::QString)
        return false;
    *text = value.toString();
    // The length counts UTF-16 units: 1000 pass, 1001 do not. By now *text is already overwritten,
    // even when the answer is false.
    if (text->isEmpty() || text->size() > MaxLength)
        return false;
    return std::none_of(text->cbegin(), text->cend(), isControlCharacter);
}

Phrase statusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        return Phrase("Window", QT_TRANSLATE_NOOP("Window", "no access"));
    case QSettings::FormatError:
        return Phrase("Window", QT_TRANSLATE_NOOP("Window", "not a settings file"));
    }
    return Phrase();
}

} // namespace

RememberedConnections::RememberedConnections(const QString &location)
    : mSettings(location.isEmpty()
                    ? new QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                    QStringLiteral("Tarn57K"), QStringLiteral("tarn57k"))
                    : new QSettings(location, QSettings::NativeFormat))
{
    if (mSettings->status() != QSettings::NoError) {
        mProblem =
            Phrase("Window",
                   QT_TRANSLATE_NOOP("Window", "cannot read the saved connections in %1 (%2)"))
                .arg(where())
                .arg(statusText(mSettings->status()))
                .shown();
        // mLast and mRecent stay empty, as on a first run; problem() tells the difference.
        return;
    }
    bool unusable = false;
    const QVariant last = mSettings->value(LastKey);
    if (last.isValid() && !usable(last, &mLast)) {
        // usable() has copied the rejected text into mLast, so it must be emptied again.
        mLast.clear();
        unusable = true;
    }
    const QVariant recent = mSettings->value(RecentKey);
    QStringList items;
    if (recent.userType() == QMetaType::QStringList)
        items = recent.toStringList();
    else if (recent.userType() == QMetaType::QString)
        items = QStringList{recent.toString()}; // a list of one is written as a plain value
    else if (recent.isValid())
        unusable = true;
    // Repeats and items beyond Kept are dropped without counting as unusable: twelve different
    // good items give the first ten and no message.
    for (const QString &item : qAsConst(items)) {
        QString text;
        if (!usable(item, &text)) {
            unusable = true;
        } else if (!mRecent.contains(text) && mRecent.size() < Kept) {
            mRecent << text;
        }
    }
    // What Tarn57K never writes: a file of something else, or garbage read as keys.
    for (const QString &key : mSettings->allKeys()) {
        if (key != LastKey && key != RecentKey)
            unusable = true;
    }
    // Entries that passed remain in use; the message comes on top of them.
    if (unusable)
        mProblem =
            Phrase("Window",
                   QT_TRANSLATE_NOOP("Window", "the saved connections in %1 are not all usable"))
                .arg(where())
                .shown();
}

RememberedConnections::~RememberedConnections() = default;

QString RememberedConnections::where() const
{
    return QDir::toNativeSeparators(mSettings->fileName());
}

bool RememberedConnections::remember(const QString &connection, bool asLast)
{
    QString text;
    if (!usable(connection, &text))
        return true; // nothing a later start could use
    // Removing before prepending moves a known string to the front: C remembered in A, B, C gives
    // C, A, B. A new one in a full list pushes out the oldest.
    mRecent.removeAll(text);
    mRecent.prepend(text);
    while (mRecent.size() > Kept)
        mRecent.removeLast();
    // Without asLast the stored last string stays, so the next start still opens on it.
    if (asLast) {
        mLast = text;
        mSettings->setValue(LastKey, text);
    }
    mSettings->setValue(RecentKey, mRecent);
    // sync() writes now and brings status() up to date, so the check has to come after it.
    mSettings->sync();
    if (mSettings->status() == QSettings::NoError)
        return true;
    mProblem =
        Phrase("Window", QT_TRANSLATE_NOOP("Window", "cannot save the connection in %1 (%2)"))
            .arg(where())
            .arg(statusText(mSettings->status()))
            .shown();
    return false;
}
