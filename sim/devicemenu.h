#ifndef TARN57K_DEVICEMENU_H
#define TARN57K_DEVICEMENU_H

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The key commands of the frame library (keyframe.h), which the device's .cpp files include; the
// frame library stays a private dependency of the simulator's library.
enum KeyCommand : int;

// The device's own menu: a list of items that ">" and "<" move through and "<>" opens and
// closes, with a few live values. It renders the screen as the body of a screen reply.
class DeviceMenu
{
public:
    enum Item { Pressure, Temperature, Clock, Settings, ItemCount };
    static constexpr int ContrastMax = 9;

    void press(KeyCommand key);

    // The screen body: attribute codes 1..5, text in Windows-1251 and line feeds.
    QByteArray screen(const QDateTime &now) const;

    int item() const { return mItem; }
    bool isOpen() const { return mOpen; }
    int presses() const { return mPresses; }
    int contrast() const { return mContrast; }

    // Windows-1251 for ASCII and the Cyrillic letters А..я; the screen shows nothing else, so
    // any other character becomes "?".
    static QByteArray encode(const QString &text);

private:
    void drift();
    QString footer(const QString &hint) const;

    int mItem = Pressure;
    bool mOpen = false;
    int mContrast = 5;
    int mPresses = 0;
    int mPressure = 10132;  // in units of 10 Pa: 101.32 kPa
    int mTemperature = 214; // in tenths of a degree
    quint32 mNoise = 12345;
};

#endif
