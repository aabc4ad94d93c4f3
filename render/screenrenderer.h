#ifndef TARN57K_SCREENRENDERER_H
#define TARN57K_SCREENRENDERER_H

#include "terminalcolours.h"

#include <QChar>
#include <QString>
#include <QVector>

// What a terminal or a page may show of the device's text: a control character (below 0x20, and
// 0x7F) becomes '?', so that a reply can never drive a terminal. The window's own page keeps
// them, as the device sent them.
inline QChar displayable(QChar ch)
{
    const char16_t u = ch.unicode();
    return (u < 0x20 || u == 0x7F) ? QChar(u'?') : ch;
}
QString displayable(QString text);

// The 64 letters U+0410..U+044F that the device sends as the bytes 0xC0..0xFF (Windows-1251).
extern const QString cyrillicLetters;

// A screen reply is three header bytes, the body and two CRC bytes. walkScreen reads only the
// body and tells the sink what each byte means, so every output form (the window's HTML page,
// terminal text) follows the same byte table:
//   sink.attribute(code)  for the colour codes 1..5 (0, 6, 8 and 9 are codes that set nothing)
//   sink.lineBreak()      for a line feed
//   sink.character(ch)    for text: 0x0B..0x7F as is, 0x80..0xBF as '?', 0xC0..0xFF as Cyrillic
// A 0x07 ends the body at once.
template <class Sink> void walkScreen(const char *reply, int length, Sink &sink)
{
    const int end = length - 2;
    for (int i = 3; i < end; ++i) {
        const auto b = static_cast<unsigned char>(reply[i]);
        if (b < 0x0A) {
            if (b == 0x07)
                return;
            if (b >= 0x01 && b <= LastColourCode)
                sink.attribute(b);
        } else if (b == 0x0A) {
            sink.lineBreak();
        } else if (b < 0x80) {
            sink.character(QChar(b));
        } else if (b < 0xC0) {
            sink.character(QChar(u'?'));
        } else {
            sink.character(cyrillicLetters.at(b - 0xC0));
        }
    }
}

// The window's screen page: one centred paragraph of Qt rich text. Never fails.
QString screenToHtml(const char *reply, int length);

// The screen as terminal text, one screen line per line, each line ended by "\n". With colours,
// the attribute codes become ANSI colour sequences, 24-bit or the nearest entries of the
// 256-colour palette, reset at the end of every line so that a background never runs on past the
// screen. Control characters the device sends are shown as '?', so that a reply can never drive
// the terminal.
QString screenToText(const char *reply, int length, TerminalColours colours);
// The same in 24-bit colours, or none.
inline QString screenToText(const char *reply, int length, bool colours)
{
    return screenToText(reply, length, colours ? TerminalColours::Direct : TerminalColours::None);
}

// The screen as lines of runs, each run the text of one colour code (0 before any code), with
// control characters shown as '?': for front ends that draw the colours themselves. A screen
// that ends with a line feed has no further line, as in the terminal text; no body, no lines.
struct ScreenRun
{
    int code = 0;
    QString text;
};
using ScreenRunLine = QVector<ScreenRun>;
QVector<ScreenRunLine> screenRuns(const char *reply, int length);

#endif
