#ifndef TARN57K_TERMINALCOLOURS_H
#define TARN57K_TERMINALCOLOURS_H

#include "screencolours.h"

#include <QByteArray>

// How a terminal is given the device's colours: not at all, as the nearest entries of its
// palette, or as 24-bit colours.
enum class TerminalColours { None, Palette, Direct };

// Whether COLORTERM says the terminal takes 24-bit colours: "truecolor" or "24bit", in any case.
// The one reading of it, for the terminal panel and the tool's coloured text alike; anything else
// means the palette.
bool colourTermTakesDirect(const QByteArray &colorTerm);

// The xterm palette's colour number index (0 to 255) as RGB: the 16 system colours as xterm
// shows them by default, the 6x6x6 cube and the grey ramp.
Rgb paletteColour(int index);

// The palette entry nearest to rgb for a terminal of count colours: with 256 or more, among the
// cube and the grey ramp only, since the 16 system colours are the ones that terminals' themes
// change; with fewer, among the first 8 or 16 system colours.
int nearestPaletteIndex(Rgb rgb, int count = 256);

#endif
