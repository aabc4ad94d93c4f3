#include "terminalmodel.h"

#include "keyexchange.h"
#include "keyframe.h"
#include "screenrenderer.h"
#include "terminalbindings.h"

#include <QCoreApplication>

namespace {

class CellSink
{
public:
    explicit CellSink(QVector<ScreenLine> &lines) : mLines(lines) { mLines.append(ScreenLine()); }

    void attribute(int code) { mCode = quint8(code); }
    void lineBreak() { mLines.append(ScreenLine()); }
    void character(QChar ch) { mLines.last().append({displayable(ch), mCode}); }

private:
    QVector<ScreenLine> &mLines;
    quint8 mCode = 0;
};

// The words of the panel's own, in the user's language.
QString said(const char *source)
{
    return QCoreApplication::translate("TerminalPanel", source);
}

} // namespace

QString TerminalModel::placeholder()
{
    return said(QT_TRANSLATE_NOOP("TerminalPanel", "no screen yet: press a key"));
}

void TerminalModel::setScreen(const char *reply, int length)
{
    mScreen.clear();
    mHasScreen = true;
    if (length <= 5)
        return;
    CellSink sink(mScreen);
    walkScreen(reply, length, sink);
    // A screen that ends with a line feed has no further line, as in the tool's text.
    if (mScreen.size() > 1 && mScreen.last().isEmpty())
        mScreen.removeLast();
}

int TerminalModel::screenWidth() const
{
    int width = 0;
    for (const ScreenLine &line : mScreen)
        width = qMax(width, line.size());
    return width;
}

void TerminalModel::startExchange(int command)
{
    mStatus.start(command);
    mBusyMs = 0;
}

void TerminalModel::finishExchange(const KeyResult &result)
{
    mStatus.finish(result);
    if (result.accepted())
        setScreen(result.reply.constData(), result.reply.size());
}

void TerminalModel::startEdit()
{
    mEditing = true;
    mEdit = ConnectionEdit(mConnStr);
    mEditError.clear();
}

bool TerminalModel::acceptEdit()
{
    const QString text = mEdit.text();
    // The same check as the tool makes on -c, in the same words, so that a press never starts
    // with a baud, adr, gap or timeout that cannot be right. The text stays in the editor to be
    // mended.
    const ConnectionSettings settings =
        ConnectionSettings::parse(text, ConnectionSettings::Reading::Strict);
    mEditError = settings.errorPhrase().shown();
    if (!settings.isValid())
        return false;
    mEditing = false;
    if (text != mConnStr) {
        mConnStr = text;
        mSettings = settings;
        setNote(said(QT_TRANSLATE_NOOP("TerminalPanel", "new connection; it applies from the next "
                                                        "press")));
    }
    return true;
}

void TerminalModel::cancelEdit()
{
    mEditing = false;
    mEditError.clear();
}

QString TerminalModel::statusLine() const
{
    if (mEditing && !mEditError.isEmpty())
        return mEditError;
    return mStatus.line(mBusyMs);
}

QString TerminalModel::keyLine(int width) const
{
    if (mEditing)
        return said(QT_TRANSLATE_NOOP("TerminalPanel", "connection: Enter takes it, Esc leaves it "
                                                       "unchanged"));
    return terminalKeyLine(width);
}

QStringList TerminalModel::helpLines(int width)
{
    // The notes set the box's width: as wide as their longest line, wrapped at 48 cells or
    // narrower where the terminal is.
    constexpr int NotesWidth = 48;
    const int wrap = qMax(1, qMin(NotesWidth, width));
    QStringList notes = wrappedWords(
        said(QT_TRANSLATE_NOOP("TerminalPanel", "One exchange at a time: a key pressed while the "
                                                "device is awaited is dropped, not queued.")),
        wrap);
    notes << QString()
          << wrappedWords(said(QT_TRANSLATE_NOOP("TerminalPanel", "Any key closes this.")), wrap);
    // The keys' words wrap to the width of the notes, so that the box is no wider than they.
    int notesWidth = 0;
    for (const QString &line : qAsConst(notes))
        notesWidth = qMax(notesWidth, line.size());
    return terminalKeyHelp(QStringLiteral(", "), 3, notesWidth) << QString() << notes;
}
