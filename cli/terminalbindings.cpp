/*
 * Matches a decoded key to what it does and words the keys for the bottom line and the help, all
 * from one static table built on first use. bindingFor searches the table, while terminalKeyLine
 * and terminalKeyHelp walk it in the same order, so moving an entry moves it in both texts. The
 * table holds its words in English; helpText and hintText translate them at each call.
 * wrappedWords does the line breaking for the help and depends on nothing else here.
 */
#include "terminalbindings.h"

#include "keyframe.h"

#include <QCoreApplication>

namespace {

constexpr char32_t CtrlC = 0x03;

using Key = TerminalBinding::Key;
using Action = TerminalBinding::Action;

} // namespace

// Runs of spaces count as one, and a text without words gives no lines at all.
QStringList wrappedWords(const QString &text, int width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the joining space: at width 10, "press" and "keys" share a line, as 5 + 1 + 4
        // is not over 10. The test for an empty line keeps an overlong word from leaving a blank
        // line before it.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

namespace {

// With " or " as lastJoin, three keys read "Left, < or h" and two read "Enter or Space"; a single
// key never uses it.
QString namesOf(const TerminalBinding &binding, const QString &lastJoin)
{
    QString names;
    for (int i = 0; i < binding.keys.size(); ++i) {
        if (i > 0)
            names += i == binding.keys.size() - 1 ? lastJoin : QStringLiteral(", ");
        names += QLatin1String(binding.keys.at(i).name);
    }
    return names;
}

} // namespace

QString TerminalBinding::helpText() const
{
    if (action == Action::Press)
        return QCoreApplication::translate("TerminalPanel", "press \"%1\"").arg(keyLabel(command));
    return QCoreApplication::translate("TerminalPanel", help);
}

QString TerminalBinding::hintText() const
{
    // The third argument is part of the catalogue lookup, so changing it loses the existing
    // translations.
    if (action == Action::Press)
        return QCoreApplication::translate("TerminalPanel", "\"%1\"",
                                           "a key's label on the key "
                                           "line")
            .arg(keyLabel(command));
    return QCoreApplication::translate("TerminalPanel", hint);
}

const QVector<TerminalBinding> &terminalBindings()
{
    // Ctrl-C quits from anywhere: raw keys turn it into a key, and it must still do what it does
    // everywhere else. Esc, being also the editor's "leave it", quits only from the panel itself.
    static const QVector<TerminalBinding> bindings = {
        {Action::Press,
         Dw,
         {{TerminalKey::Left, 0, "Left", true, false},
          {TerminalKey::Char, U'<', "<", true, false},
          {TerminalKey::Char, U'h', "h", true, false}},
         "",
         ""},
        {Action::Press,
         Up,
         {{TerminalKey::Right, 0, "Right", true, false},
          {TerminalKey::Char, U'>', ">", true, false},
          {TerminalKey::Char, U'l', "l", true, false}},
         "",
         ""},
        {Action::Press,
         UD,
         {{TerminalKey::Enter, 0, "Enter", true, false},
          {TerminalKey::Char, U' ', "Space", true, false}},
         "",
         ""},
        {Action::EditConnection,
         0,
         {{TerminalKey::Char, U'c', "c", true, false}},
         QT_TRANSLATE_NOOP("TerminalPanel", "edit the connection string: Enter takes it, Esc "
                                            "leaves it; it applies from the next press"),
         QT_TRANSLATE_NOOP("TerminalPanel", "connection")},
        {Action::ShowKeys,
         0,
         {{TerminalKey::Char, U'?', "?", true, false}},
         QT_TRANSLATE_NOOP("TerminalPanel", "show the keys"),
         QT_TRANSLATE_NOOP("TerminalPanel", "keys")},
        {Action::Quit,
         0,
         {{TerminalKey::Char, U'q', "q", true, false},
          {TerminalKey::Escape, 0, "Esc", false, false}},
         QT_TRANSLATE_NOOP("TerminalPanel", "quit"),
         QT_TRANSLATE_NOOP("TerminalPanel", "quit")},
        {Action::Interrupt,
         0,
         {{TerminalKey::Char, CtrlC, "Ctrl-C", false, true}},
         QT_TRANSLATE_NOOP("TerminalPanel", "quit with exit code 130 (SIGINT)"),
         QT_TRANSLATE_NOOP("TerminalPanel", "quit")},
    };
    return bindings;
}

// The first match in table order wins. Both results point into the static table, so they stay
// valid and are not the caller's to delete; which is written on every path and must not be null.
const TerminalBinding *bindingFor(const TerminalKey &key, const TerminalBinding::Key **which)
{
    for (const TerminalBinding &binding : terminalBindings()) {
        for (const Key &bound : binding.keys) {
            if (bound.matches(key)) {
                *which = &bound;
                return &binding;
            }
        }
    }
    *which = nullptr;
    return nullptr;
}

QString terminalKeyLine(int width)
{
    QStringList parts;
    QStringList briefParts;
    for (const TerminalBinding &binding : terminalBindings()) {
        QStringList names;
        QString shortest;
        for (const Key &key : binding.keys) {
            if (!key.onKeyLine)
                continue;
            names << QLatin1String(key.name);
            // Strictly shorter, so the earlier key wins a tie: "<" over "h", "Enter" over "Space".
            if (shortest.isEmpty() || qstrlen(key.name) < size_t(shortest.size()))
                shortest = QLatin1String(key.name);
        }
        // Ctrl-C is its binding's only key and is not for this line, so that binding drops out
        // here.
        if (names.isEmpty())
            continue;
        parts << names.join(QLatin1Char('/')) + QLatin1Char(' ') + binding.hintText();
        briefParts << shortest + QLatin1Char(' ') + binding.hintText();
    }
    const QString line = parts.join(QStringLiteral("  "));
    // The brief form is returned even if it too exceeds width; cutting it is left to the caller.
    return line.size() <= width ? line : briefParts.join(QStringLiteral("  "));
}

QStringList terminalKeyHelp(const QString &lastJoin, int gap, int width)
{
    // The widest key names plus gap: with ", " and a gap of 3, "Enter, Space" makes it 12 + 3 =
    // 15.
    int column = 0;
    for (const TerminalBinding &binding : terminalBindings())
        column = qMax(column, namesOf(binding, lastJoin).size() + gap);
    QStringList lines;
    for (const TerminalBinding &binding : terminalBindings()) {
        // When width leaves nothing beyond the column, this goes to zero or below and each word
        // gets its own line.
        const QStringList words = wrappedWords(binding.helpText(), width - column);
        for (int i = 0; i < words.size(); ++i) {
            const QString names = i == 0 ? namesOf(binding, lastJoin) : QString();
            // Later lines of a binding pad an empty name, which keeps their words under the first
            // line's.
            lines << names.leftJustified(column) + words.at(i);
        }
    }
    return lines;
}
