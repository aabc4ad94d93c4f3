/*
 * Finds the entry of a terminal's palette that comes closest to a 24-bit colour, and reads from
 * COLORTERM whether 24-bit output is possible. The search turns each candidate index back into RGB
 * and compares squared channel differences. Only the 16 system colours are tabled; the rest is
 * computed from the index.
 */
#include "terminalcolours.h"

namespace {

const Rgb systemColours[16] = {
    0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
    0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff,
};

int channel(Rgb rgb, int shift)
{
    return int((rgb >> shift) & 0xff);
}

int distance(Rgb a, Rgb b)
{
    int sum = 0;
    for (int shift : {16, 8, 0}) {
        const int d = channel(a, shift) - channel(b, shift);
        sum += d * d;
    }
    return sum;
}

} // namespace

bool colourTermTakesDirect(const QByteArray &colorTerm)
{
    const QByteArray word = colorTerm.toLower();
    return word == "truecolor" || word == "24bit";
}

Rgb paletteColour(int index)
{
    if (index < 16)
        return systemColours[qBound(0, index, 15)];
    if (index < 232) {
        const int cube = index - 16;
        // The six steps give 0, 95, 135, 175, 215 and 255. Index 21 is cube 5, so 0x0000ff.
        const auto level = [](int step) { return Rgb(step == 0 ? 0 : 55 + 40 * step); };
        return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
    }
    const Rgb grey = Rgb(8 + 10 * (qMin(index, 255) - 232));
    return grey << 16 | grey << 8 | grey;
}

int nearestPaletteIndex(Rgb rgb, int count)
{
    const int first = count >= 256 ? 16 : 0;
    const int last = count >= 256 ? 255 : qBound(1, count, 16) - 1;
    int best = first;
    for (int index = first; index <= last; ++index) {
        // Strictly nearer, so the lowest index wins a tie.
        if (distance(paletteColour(index), rgb) < distance(paletteColour(best), rgb))
            best = index;
    }
    return best;
}
