#ifndef TARN57K_VIEWERLANGUAGE_H
#define TARN57K_VIEWERLANGUAGE_H

#include <QByteArray>
#include <QStringList>

class Language;

// The language of one viewer of the web page, from the Accept-Language header their browser
// sends with every request (the page's own fetches too). Anyone may send one, the page's files
// are served without a token: it is read within fixed bounds, and whatever cannot be read gives
// English, never a refusal.
namespace ViewerLanguage {

// A longer header is not read at all: browsers send a few dozen bytes.
constexpr int MaxHeaderBytes = 512;
// Only the first items of a header are looked at.
constexpr int MaxItems = 16;

// The languages a header names, best first: by their q value, ties in the header's order. A
// language with q=0 is refused by the viewer and left out, as is "*" (it names none) and any
// item that is not a language tag with an optional q value.
QStringList names(const QByteArray &acceptLanguage);

// The language we ship that the header prefers, or English.
const Language &of(const QByteArray &acceptLanguage);

} // namespace ViewerLanguage

#endif
