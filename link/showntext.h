#ifndef TARN57K_SHOWNTEXT_H
#define TARN57K_SHOWNTEXT_H

#include "phrase.h"

#include <QString>

// Text from outside (a device's name, what a peer sent) as a message quotes it: in quotes, each
// control character as \r, \n, \t or \xNN, and cut after 80 characters with its length, so that
// a line break in it cannot break the message and a long one cannot flood it.
// quotedText() and shownText() are the English of quotedPhrase() and shownPhrase(), whose count
// of characters takes each language's plural forms.
QString quotedText(const QString &text);
Phrase quotedPhrase(const QString &text);
// A character below a space, or DEL: never part of a name or a number.
bool isControlCharacter(QChar ch);
// As written when it is short and printable; else as quotedText() gives it.
QString shownText(const QString &text);
Phrase shownPhrase(const QString &text);

#endif
