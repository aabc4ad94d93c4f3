#ifndef TARN57K_PAGEWORDS_H
#define TARN57K_PAGEWORDS_H

#include <QJsonObject>
#include <QString>

class Language;

// The web page's words for people, kept here rather than in app.js so that lupdate finds them
// (context "Page") and the server can hand each viewer the page in their own language: panel.js
// carries them as an object by name, and the page's static words are put into index.html as it
// is served. "%1" marks where the page puts a value in.
namespace PageWords {

// Every word of the page in the language, by name, and the decimal sign of its busy line's
// seconds.
QJsonObject in(const Language &language);

// index.html with <html lang> and its own words in the language.
QByteArray pageIn(const QByteArray &html, const Language &language);

} // namespace PageWords

#endif
