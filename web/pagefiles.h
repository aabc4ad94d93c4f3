#ifndef TARN57K_PAGEFILES_H
#define TARN57K_PAGEFILES_H

#include <QByteArray>
#include <QHash>
#include <QString>

class Language;

// The web page's own files by path, made once: the page, its script and styles and the icon,
// built into the library as Qt resources; and two made from the tables below the page, so that
// the page hard-codes neither: /codes.css (the colour codes' colours) and /panel.js (the keys,
// the colour codes, the words for a screen's age and the page's words). The page and panel.js
// are made once in each language we ship, so that a viewer's language costs a look-up, never
// a page made for them.
class PageFiles
{
public:
    struct File
    {
        QByteArray type; // Content-Type
        QByteArray bytes;
        bool byLanguage = false; // its words are in the viewer's language
    };

    PageFiles();
    // The file at path in the language, or null.
    const File *find(const QByteArray &path, const Language &language) const;

private:
    void addLanguage(const Language &language, const QByteArray &html);

    QHash<QByteArray, File> mFiles;
    QHash<QString, QHash<QByteArray, File>> mByLanguage; // by Language::name()
};

#endif
