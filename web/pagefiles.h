#ifndef TARN57K_PAGEFILES_H
#define TARN57K_PAGEFILES_H

#include <QByteArray>
#include <QHash>

// The web page's own files by path, made once: the page, its script and styles and the icon,
// built into the library as Qt resources; and two made from the tables below the page, so that
// the page hard-codes neither: /codes.css (the colour codes' colours) and /panel.js (the keys,
// the colour codes, the words for a screen's age).
class PageFiles
{
public:
    struct File
    {
        QByteArray type; // Content-Type
        QByteArray bytes;
    };

    PageFiles();
    // The file at path, or null.
    const File *find(const QByteArray &path) const;

private:
    QHash<QByteArray, File> mFiles;
};

#endif
