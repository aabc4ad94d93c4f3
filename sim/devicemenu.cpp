/*
 * Simulates a small two-level menu and draws it as the bytes of a screen body. A key press first
 * counts itself and moves the measurements, then opens or closes an item, moves the selection or,
 * inside the settings, changes the contrast. Drawing changes no state: it builds the body line by
 * line from what the presses left behind and the time handed in, so the same presses and time give
 * the same screen.
 */
#include "devicemenu.h"

#include "keyframe.h"

namespace {

enum Attribute : char {
    BlueOnWhite = 1,
    BlueOnLightGrey = 2,
    GreenOnWhite = 3,
    GreenOnGrey = 4,
    OliveOnGrey = 5,
};

const char *const itemNames[DeviceMenu::ItemCount] = {"Давление", "Температура", "Часы",
                                                      "Настройки"};

void addLine(QByteArray &body, Attribute attribute, const QString &text)
{
    // The line feed goes before each line but the first, so the body never ends with one.
    if (!body.isEmpty())
        body += '\n';
    body += char(attribute);
    body += DeviceMenu::encode(text);
}

QString fixed(int value, int decimals)
{
    // The sign is taken off first because integer division would lose it: -5 with one decimal has
    // the whole part 0 and must still give "-0.5".
    int scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    const int magnitude = qAbs(value);
    return sign + QString::number(magnitude / scale) + QLatin1Char('.') +
           QStringLiteral("%1").arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
}

} // namespace

void DeviceMenu::press(KeyCommand key)
{
    ++mPresses;
    drift();
    if (key == UD) {
        mOpen = !mOpen;
        return;
    }
    const int step = key == Up ? 1 : -1;
    // Adding ItemCount keeps the remainder from going negative: from item 0 a step of -1 gives 3,
    // the last item.
    if (!mOpen)
        mItem = (mItem + step + ItemCount) % ItemCount;
    else if (mItem == Settings)
        mContrast = qBound(0, mContrast + step, ContrastMax);
}

// A measurement never stands still: every press moves pressure and temperature a little.
void DeviceMenu::drift()
{
    mNoise = mNoise * 1103515245u + 12345u;
    // A step from -4 to 4; 0 is replaced below so that the pressure changes on every press.
    const int step = int((mNoise >> 16) % 9) - 4;
    const int pressureStep = step == 0 ? 1 : step;
    // A step that would leave 9900 to 10300 is taken the other way: 10299 with a step of 4 becomes
    // 10295.
    mPressure += (mPressure + pressureStep < 9900 || mPressure + pressureStep > 10300)
                     ? -pressureStep
                     : pressureStep;
    mTemperature += (mNoise >> 20) % 2 ? 1 : -1;
    mTemperature = qBound(-400, mTemperature, 600);
}

QString DeviceMenu::footer(const QString &hint) const
{
    // The hint is padded to 11 characters and the counter adds five, such as "#0042", which makes
    // 16; after 9999 the counter shows 0000 again.
    return hint.leftJustified(11) +
           QStringLiteral("#%1").arg(mPresses % 10000, 4, 10, QLatin1Char('0'));
}

QByteArray DeviceMenu::screen(const QDateTime &now) const
{
    QByteArray body;
    const QString time = now.toString(QStringLiteral("HH:mm:ss"));
    if (!mOpen) {
        addLine(body, BlueOnWhite, QStringLiteral("Меню    ") + time);
        for (int i = 0; i < ItemCount; ++i) {
            const QString name = QString::fromUtf8(itemNames[i]);
            if (i == mItem)
                addLine(body, GreenOnGrey, QLatin1Char('>') + name);
            else
                addLine(body, GreenOnWhite, QLatin1Char(' ') + name);
        }
        addLine(body, OliveOnGrey, footer(QStringLiteral("< & >")));
        return body;
    }

    addLine(body, BlueOnWhite, QString::fromUtf8(itemNames[mItem]));
    switch (mItem) {
    case Pressure:
        addLine(body, GreenOnWhite, fixed(mPressure, 2) + QStringLiteral(" кПа"));
        addLine(body, BlueOnLightGrey, QStringLiteral("датчик P1 & P2"));
        break;
    case Temperature: {
        const QString sign = mTemperature > 0 ? QStringLiteral("+") : QString();
        addLine(body, GreenOnWhite, sign + fixed(mTemperature, 1) + QStringLiteral(" град"));
        addLine(body, BlueOnLightGrey, QStringLiteral("норма <30"));
        break;
    }
    case Clock:
        addLine(body, GreenOnWhite, time);
        addLine(body, BlueOnLightGrey, now.toString(QStringLiteral("dd.MM.yyyy")));
        break;
    default:
        addLine(body, GreenOnGrey, QStringLiteral("Контраст <%1>").arg(mContrast));
        addLine(body, BlueOnLightGrey, QStringLiteral("<меньше >больше"));
        break;
    }
    addLine(body, OliveOnGrey, footer(QStringLiteral("<> назад")));
    return body;
}

QByteArray DeviceMenu::encode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // The Cyrillic block keeps its order, so an offset is enough: U+0410 gives 0xC0 and U+044F
        // gives 0xFF. Ё, at U+0401, lies outside it and becomes "?".
        if (u < 0x80)
            bytes += char(u);
        else if (u >= 0x0410 && u <= 0x044F)
            bytes += char(0xC0 + (u - 0x0410));
        else
            bytes += '?';
    }
    return bytes;
}
