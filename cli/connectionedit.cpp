/*
 * Edits one line of text around a cursor index that every operation keeps between 0 and the text's
 * length, and cuts out the slice that fits a narrow field.
 */
#include "connectionedit.h"

bool ConnectionEdit::insert(char32_t ch)
{
    if (ch < 0x20 || ch == 0x7f || ch > 0xffff || QChar::isSurrogate(ch))
        return false;
    mText.insert(mCursor++, QChar(char16_t(ch)));
    return true;
}

void ConnectionEdit::left()
{
    mCursor = qMax(0, mCursor - 1);
}

void ConnectionEdit::right()
{
    mCursor = qMin(int(mText.size()), mCursor + 1);
}

void ConnectionEdit::home()
{
    mCursor = 0;
}

void ConnectionEdit::end()
{
    mCursor = mText.size();
}

void ConnectionEdit::backspace()
{
    if (mCursor > 0)
        mText.remove(--mCursor, 1);
}

void ConnectionEdit::deleteForward()
{
    mText.remove(mCursor, 1);
}

void ConnectionEdit::clear()
{
    mText.clear();
    mCursor = 0;
}

ConnectionEdit::View ConnectionEdit::view(int width) const
{
    if (width <= 0)
        return {};
    // With width 10 and the cursor at 12, first is 3 and the cursor lands in cell 9, the last.
    const int first = qMax(0, mCursor - width + 1);
    return {mText.mid(first, width), mCursor - first};
}
