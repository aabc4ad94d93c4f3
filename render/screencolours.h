#ifndef TARN57K_SCREENCOLOURS_H
#define TARN57K_SCREENCOLOURS_H

#include <QString>

// A colour as 0xRRGGBB.
using Rgb = quint32;

// The colours of one of the device's colour codes. Code 0 stands for text before any code: the
// window's view, black on white. Every front end takes its colours from here: the window's page,
// the tool's terminal text, the terminal panel's colour pairs.
struct CodeColours
{
    Rgb text;
    Rgb background;
};
// The codes that set colours are 1 to 5; anything else gives code 0's colours.
CodeColours codeColours(int code);
constexpr int LastColourCode = 5;

// A colour as pages write it: "#rrggbb".
QString hexColour(Rgb rgb);

#endif
