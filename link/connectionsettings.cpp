/*
 * Reads a connection string, key=value items joined by ";", into settings, and writes the help for
 * its keys. The table in keys() feeds the help, the list of known keys and the guess at a mistyped
 * one, while parse() tests for each key by name: a new key needs both. parse() starts from the
 * defaults, takes the items from left to right and only then decides from dev between a serial
 * port and TCP. The strict reading keeps the first reason for a refusal; the lenient one gives
 * none.
 */
#include "connectionsettings.h"

#include "showntext.h"

#include "devicelink.h"
#include "platform.h"
#include "wholenumber.h"

#include <QStringList>

#include <algorithm>

namespace {

// Counts the insertions, deletions and replacements that turn a into b, keeping one row of the
// usual table. Two swapped letters count as two edits: "buad" is 2 away from "baud".
int editDistance(const QString &a, const QString &b)
{
    // row[j] is the distance from the part of a read so far to the first j letters of b; with
    // nothing of a read, that is j insertions.
    QVector<int> row(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        // diagonal is the previous row's value at j - 1, which row[j - 1] no longer holds once
        // overwritten; hence above is saved before row[j] changes.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min(
                {row[j] + 1, row[j - 1] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known key a mistyped one most likely meant: the same in another case, one that it begins
// with or that begins with it, or one within two edits. Empty when none is close.
QString nearestKey(const QString &key)
{
    // Blanks and case are ignored only here; parse() matches keys exactly, so " Baud" is unknown
    // there and is answered with baud.
    const QString lower = key.trimmed().toLower();
    QString best;
    int bestDistance = 3;
    for (const ConnectionSettings::Key &known : ConnectionSettings::keys()) {
        const QString name = QLatin1String(known.name);
        // A match here ends the search at once, even when an earlier key was close by edits:
        // "time" gives timeout. At least three letters are asked for because every name begins
        // with an empty key, and "=5" would otherwise be answered with dev.
        if (lower == name ||
            (lower.size() >= 3 && (lower.startsWith(name) || name.startsWith(lower))))
            return name;
        const int distance = editDistance(lower, name);
        // Of two equally close names the earlier in the table stays.
        if (distance < bestDistance && distance < name.size()) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

// "dev, baud, adr, gap, timeout and name"
Phrase knownKeysPhrase()
{
    QStringList names;
    for (const ConnectionSettings::Key &key : ConnectionSettings::keys())
        names << QLatin1String(key.name);
    const QString last = names.takeLast();
    return Phrase("Connection", QT_TRANSLATE_NOOP("Connection", "%1 and %2"))
        .arg(names.join(QStringLiteral(", ")))
        .arg(last);
}

// Words as lines of at most width columns, the first after first, the others after indent.
QString wrapped(const QString &first, const QString &words, int indent, int width)
{
    QString text = first;
    int column = first.size();
    bool lineStart = true;
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the blank before the word: at column 70 of 80 a word of 9 letters still fits,
        // and one of 10 goes to the next line. A word longer than a whole line is not broken but
        // runs past width; lineStart keeps it from causing an empty line.
        if (!lineStart && column + 1 + word.size() > width) {
            text += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            text += QLatin1Char(' ');
            ++column;
        }
        text += word;
        column += word.size();
        lineStart = false;
    }
    return text;
}

} // namespace

QString ConnectionSettings::Key::rangeText(const Language &language) const
{
    if (!isNumber())
        return QString();
    const char *source = unit.isEmpty() ? QT_TRANSLATE_NOOP("Connection", "%1 to %2")
                                        : QT_TRANSLATE_NOOP("Connection", "%1 to %2 ms");
    return Phrase("Connection", source).arg(minimum).arg(maximum).in(language);
}

// The table is built at the first call and lives until the program ends, so the reference may be
// kept; Platform is asked for its port names that once. The table's order is also that of the help
// and of the list of known keys.
const QVector<ConnectionSettings::Key> &ConnectionSettings::keys()
{
    const auto words = [](const char *source) { return Phrase("Connection", source); };
    const auto key = [](const char *name, const char *value, int minimum, int maximum,
                        const QString &unit, const Phrase &defaultWords,
                        const Phrase &meaningWords) {
        // Filled by position, so the order must follow Key's members. The English text and the
        // phrase come from the same Phrase and cannot drift apart.
        return Key{name,
                   value,
                   minimum,
                   maximum,
                   unit,
                   defaultWords.english(),
                   meaningWords.english(),
                   defaultWords,
                   meaningWords};
    };
    // Keys that take text have an empty range: minimum above maximum.
    static const QVector<Key> table{
        key("dev", "device", 1, 0, QString(),
            words(QT_TRANSLATE_NOOP("Connection", "the first serial port, %1"))
                .arg(Platform::defaultSerialPort()),
            words(QT_TRANSLATE_NOOP("Connection", "a serial port (%1), or host:port for TCP (an "
                                                  "IPv6 address in brackets: [::1]:10001)"))
                .arg(Platform::serialPortNames())),
        key("baud", "rate", MinBaud, MaxBaud, QString(),
            Phrase::verbatim(QString::number(DefaultBaud)),
            words(QT_TRANSLATE_NOOP("Connection",
                                    "the serial port's baud rate; the line is always 8 data bits, "
                                    "no parity, one stop bit, no flow control"))),
        key("adr", "n", MinAdr, MaxAdr, QString(), Phrase::verbatim(QString::number(DefaultAdr)),
            words(QT_TRANSLATE_NOOP("Connection", "the device's address on its bus"))),
        key("gap", "ms", MinGapMs, MaxGapMs, QStringLiteral("ms"),
            Phrase::verbatim(QStringLiteral("auto")),
            words(QT_TRANSLATE_NOOP("Connection",
                                    "the silence that ends a reply: a short one makes each press "
                                    "faster, but one shorter than a pause inside a reply cuts the "
                                    "reply apart; auto ends a reply as soon as it is whole and a "
                                    "moment's silence follows, else after one silent poll of %1 "
                                    "ms"))
                .arg(DeviceLink::PollMs)),
        key("timeout", "ms", MinTimeoutMs, MaxTimeoutMs, QStringLiteral("ms"),
            Phrase::verbatim(QString::number(DefaultTimeoutMs)),
            words(QT_TRANSLATE_NOOP("Connection", "the time that the host's look-up, the "
                                                  "connection and the reply's first byte share"))),
        key("name", "label", 1, 0, QString(), words(QT_TRANSLATE_NOOP("Connection", "its dev")),
            words(QT_TRANSLATE_NOOP("Connection", "the device's label in the web panel and in the "
                                                  "record of exchanges; the window ignores it"))),
    };
    return table;
}

QString ConnectionSettings::keysHelp(int indent, int width, const Language &language)
{
    int column = 0;
    // The width of key=value, the 1 being the "=". The longest items, such as timeout=ms, take 10
    // columns, so with an indent of 2 the explanations start after 14.
    for (const Key &key : keys())
        column = std::max(column, int(qstrlen(key.name) + 1 + qstrlen(key.value)));
    column += indent + 2;
    QStringList lines;
    for (const Key &key : keys()) {
        const QString item = QStringLiteral("%1%2=%3").arg(
            QString(indent, QLatin1Char(' ')), QLatin1String(key.name), QLatin1String(key.value));
        // Both forms get the same three arguments, so the default stays %3 even where a text key
        // has no range to show.
        const char *source = key.isNumber() ? QT_TRANSLATE_NOOP("Connection", "%1; %2; default: %3")
                                            : QT_TRANSLATE_NOOP("Connection", "%1; default: %3");
        const QString words = Phrase("Connection", source)
                                  .arg(key.meaningWords)
                                  .arg(key.rangeText(language))
                                  .arg(key.defaultWords)
                                  .in(language);
        lines << wrapped(item.leftJustified(column), words, column, width);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

ConnectionSettings::ConnectionSettings() : mDev(Platform::defaultSerialPort()) {}

ConnectionSettings ConnectionSettings::parse(const QString &text, Reading reading)
{
    const bool strict = reading == Reading::Strict;
    ConnectionSettings settings;
    // The lenient reading refuses nothing: what it cannot use it skips or takes as 0.
    const auto refuse = [&settings, strict](const Phrase &why) {
        // The first reason stays: parse() reads on after a refusal, and later ones change nothing.
        if (strict && settings.mError.isEmpty())
            settings.mError = why;
    };
    const auto words = [](const char *source) { return Phrase("Connection", source); };
    // Without this check "" or ";" would pass the loop, which skips empty items, and quietly mean
    // the default port.
    if (strict && QString(text).remove(QLatin1Char(';')).trimmed().isEmpty())
        refuse(words(QT_TRANSLATE_NOOP("Connection", "the connection string is empty: name the "
                                                     "device with dev=, for example %1"))
                   .arg(QLatin1String(DefaultConnection)));

    // A key given twice is not refused for that: the later value replaces the earlier, so
    // dev=a;dev=b means b.
    for (const QString &typed : text.split(QLatin1Char(';'))) {
        // A line break or a tab in a value is never part of a device's name or a number.
        if (strict && std::any_of(typed.cbegin(), typed.cend(), isControlCharacter))
            refuse(words(QT_TRANSLATE_NOOP("Connection", "%1 holds a control character: retype it"))
                       .arg(shownPhrase(typed)));
        const Phrase item = shownPhrase(typed);
        const QStringList pair = typed.split(QLatin1Char('='));
        // An item whose shown form already begins with a quotation mark gets the sentence without
        // quotes of its own, so that it is not quoted twice.
        if (pair.size() < 2) {
            // An empty item, as after a last ";", says nothing and is no mistake.
            if (strict && !typed.isEmpty())
                refuse(item.english().startsWith(QLatin1Char('"'))
                           ? words(QT_TRANSLATE_NOOP("Connection",
                                                     "item %1 has no \"=\": write key=value"))
                                 .arg(item)
                           : words(QT_TRANSLATE_NOOP("Connection",
                                                     "item \"%1\" has no \"=\": write key=value"))
                                 .arg(item));
            continue;
        }
        const QString &key = pair.at(0);
        const QString &value = pair.at(1);
        // dev=a=b splits into three parts. The strict reading refuses the item whole; the lenient
        // one goes on with the second part, a, and drops the rest.
        if (strict && pair.size() > 2) {
            refuse(words(QT_TRANSLATE_NOOP(
                             "Connection",
                             "%1 holds a second \"=\": a value cannot hold \"=\" or \";\""))
                       .arg(item));
            continue;
        }
        if (key == QLatin1String("dev")) {
            settings.mDev = value;
        } else if (key == QLatin1String("baud")) {
            // number serves the check alone. The setting comes from toInt() in both readings, so
            // in the lenient one baud=abc becomes 0 and baud=-5 stays -5.
            int number = 0;
            if (!wholeNumberIn(value, MinBaud, MaxBaud, &number))
                refuse(
                    words(QT_TRANSLATE_NOOP("Connection",
                                            "%1 is not a baud rate: use a positive whole number"))
                        .arg(item));
            settings.mBaud = value.toInt();
        } else if (key == QLatin1String("adr")) {
            int number = 0;
            if (!wholeNumberIn(value, MinAdr, MaxAdr, &number))
                refuse(
                    words(QT_TRANSLATE_NOOP("Connection", "%1 is not a device address: use a whole "
                                                          "number from %2 to %3"))
                        .arg(item)
                        .arg(MinAdr)
                        .arg(MaxAdr));
            settings.mAdr = value.toInt();
            // Tells an adr that was written, even one equal to the default, from one left out; an
            // unreadable value sets it too.
            settings.mNamesAdr = true;
        } else if (key == QLatin1String("gap")) {
            // auto is kept as a gap of 0, which also undoes a number from an earlier gap item.
            if (value == QLatin1String("auto"))
                settings.mGapMs = 0;
            else if (!wholeNumberIn(value, MinGapMs, MaxGapMs, &settings.mGapMs))
                refuse(words(QT_TRANSLATE_NOOP("Connection",
                                               "%1 is not a silence the link can wait for: use "
                                               "auto or a whole number of milliseconds from %2 "
                                               "to %3"))
                           .arg(item)
                           .arg(MinGapMs)
                           .arg(MaxGapMs));
        } else if (key == QLatin1String("timeout")) {
            if (!wholeNumberIn(value, MinTimeoutMs, MaxTimeoutMs, &settings.mTimeoutMs))
                refuse(words(QT_TRANSLATE_NOOP("Connection",
                                               "%1 is not a time-out the link can wait out: use "
                                               "a whole number of milliseconds from %2 to %3"))
                           .arg(item)
                           .arg(MinTimeoutMs)
                           .arg(MaxTimeoutMs));
        } else if (key == QLatin1String("name")) {
            settings.mName = value;
        } else if (strict) {
            // "buad=9600" is asked whether baud was meant; "speed=9600" is close to no key and
            // gets the whole list.
            const QString nearest = nearestKey(key);
            refuse(nearest.isEmpty()
                       ? words(QT_TRANSLATE_NOOP("Connection", "unknown item %1: the items are %2"))
                             .arg(item)
                             .arg(knownKeysPhrase())
                       : words(QT_TRANSLATE_NOOP("Connection", "unknown item %1: did you mean %2?"))
                             .arg(item)
                             .arg(nearest));
        }
    }

    // Decided after the loop, because dev may stand anywhere, come twice or be left to its
    // default. A colon anywhere makes it TCP: "COM3" is a serial port, "[::1]:10001" a host and
    // port.
    settings.mSerial = !settings.mDev.contains(QLatin1Char(':'));
    if (settings.mSerial) {
        // Blanks alone name no device either: no port is called " ".
        if (strict && settings.mDev.trimmed().isEmpty())
            refuse(
                words(QT_TRANSLATE_NOOP("Connection", "dev= names no device: give a serial port, "
                                                      "or host:port for TCP")));
        // A name this system cannot open as a port (on Windows a host without its port, or a
        // Linux path) would fail only at the first press.
        const Phrase why = Platform::serialPortRefusal(settings.mDev);
        if (strict && !why.isEmpty())
            refuse(why);
    } else if (strict) {
        // mHostPort is filled in only for TCP; with a serial port it stays as constructed.
        settings.mHostPort = HostPort::parse(settings.mDev);
        if (!settings.mHostPort.isValid())
            refuse(Phrase("Connection", QT_TRANSLATE_NOOP("Connection", "dev=%1: %2"))
                       .arg(shownPhrase(settings.mDev))
                       .arg(settings.mHostPort.errorPhrase()));
    } else {
        settings.mHostPort = HostPort::parse(settings.mDev, HostPort::Reading::Lenient);
    }
    // Refused settings are returned too, with the reason in mError and the other fields as far as
    // they were read, so a strict caller has to look at the error before using them.
    return settings;
}
