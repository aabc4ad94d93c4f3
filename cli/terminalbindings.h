#ifndef TARN57K_TERMINALBINDINGS_H
#define TARN57K_TERMINALBINDINGS_H

#include "terminalscreen.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <climits>

// The terminal panel's keys in one table, from which the session's dispatch, the key help box,
// the bottom line of key help and the keys in tarn57k-cli --help are all made, so that they
// cannot disagree.
struct TerminalBinding
{
    // Interrupt quits as SIGINT does, with its exit code: raw keys turn Ctrl-C into a key, and
    // it must end the panel the same way whenever it comes, before raw mode or after.
    enum class Action { Press, EditConnection, ShowKeys, Quit, Interrupt };

    // One key of a binding, as TerminalScreen decodes it and as the help names it.
    struct Key
    {
        TerminalKey::Kind kind;
        char32_t ch; // for TerminalKey::Char
        const char *name;
        bool onKeyLine; // named on the bottom line, which has room for few
        bool always;    // acts even over the key help and the connection editor

        bool matches(const TerminalKey &key) const
        {
            return key.kind == kind && (kind != TerminalKey::Char || key.ch == ch);
        }
    };

    Action action;
    int command; // the KeyCommand of a Press
    QVector<Key> keys;
    // In English, marked for the catalogue; helpText() and hintText() give them in the user's
    // language.
    const char *help; // what the key does, for the help; a Press says "press" and its label
    const char *hint; // one word for the bottom line; a Press gives its label

    QString helpText() const;
    QString hintText() const;
};

// Every binding, in the order the help lists them.
const QVector<TerminalBinding> &terminalBindings();

// The binding of a key and which of its keys it is; null when the key has none.
const TerminalBinding *bindingFor(const TerminalKey &key, const TerminalBinding::Key **which);

// The bottom line: `Left/</h "<"  ...  q quit`; where that is wider than width, the shortest
// key of each binding alone: `< "<"  ...  q quit`.
QString terminalKeyLine(int width = INT_MAX);

// Words of text in lines of at most width characters; a longer word gets a line of its own.
QStringList wrappedWords(const QString &text, int width);

// The keys with what they do, one binding a line or more: its key names, the last joined with
// lastJoin (", " or " or "), then after gap spaces what it does, words wrapped to width.
QStringList terminalKeyHelp(const QString &lastJoin, int gap, int width);

#endif
