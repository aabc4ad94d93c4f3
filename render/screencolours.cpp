#include "screencolours.h"

namespace {

const CodeColours colours[LastColourCode + 1] = {
    {0x000000, 0xffffff}, // no code yet: the view's own colours
    {0x0000ff, 0xffffff}, // 1 blue on white
    {0x0000ff, 0xefefef}, // 2 blue on light grey
    {0x008f00, 0xffffff}, // 3 green on white
    {0x008f00, 0xefefef}, // 4 green on light grey
    {0x4f4f00, 0xefefef}, // 5 dark olive on light grey
};

} // namespace

CodeColours codeColours(int code)
{
    return colours[code >= 1 && code <= LastColourCode ? code : 0];
}

QString hexColour(Rgb rgb)
{
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}
