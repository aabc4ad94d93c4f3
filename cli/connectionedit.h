#ifndef TARN57K_CONNECTIONEDIT_H
#define TARN57K_CONNECTIONEDIT_H

#include <QString>

// The connection string being edited on one line: its text and a cursor between characters
// (0 before the first, size() after the last), with the few moves of a shell's line editing.
class ConnectionEdit
{
public:
    ConnectionEdit() = default;
    // The text with the cursor at its end, where typing goes on.
    explicit ConnectionEdit(const QString &text) : mText(text), mCursor(text.size()) {}

    QString text() const { return mText; }
    int cursor() const { return mCursor; }

    // Inserts ch before the cursor. Control characters and characters beyond the BMP are not
    // part of any connection string: they are ignored, and false returned.
    bool insert(char32_t ch);
    void left();
    void right();
    void home();
    void end();
    void backspace();     // the character before the cursor
    void deleteForward(); // the character under the cursor
    void clear();         // Ctrl-U: the whole line

    // What a field of width cells shows: the slice of the text in view and the cursor's cell in
    // it. The slice follows the cursor, keeping a cell free after the text for it at the end.
    struct View
    {
        QString text;
        int cursor = 0;
    };
    View view(int width) const;

private:
    QString mText;
    int mCursor = 0;
};

#endif
