#include "pagewords.h"

#include "language.h"

#include <QtGlobal>

namespace {

const struct
{
    const char *name;
    const char *source;
} Words[] = {
    {"connecting", QT_TRANSLATE_NOOP("Page", "connecting…")},
    {"connected", QT_TRANSLATE_NOOP("Page", "connected")},
    {"connectedViewOnly", QT_TRANSLATE_NOOP("Page", "connected, view only")},
    {"alone", QT_TRANSLATE_NOOP("Page", "open this device alone")},
    // A key's name for screen readers: its label, and the computer key that presses it.
    {"key", QT_TRANSLATE_NOOP("Page", "key %1")},
    {"keyLeft", QT_TRANSLATE_NOOP("Page", "key %1 (left)")},
    {"keyRight", QT_TRANSLATE_NOOP("Page", "key %1 (right)")},
    {"keyEnter", QT_TRANSLATE_NOOP("Page", "key %1 (enter)")},
    {"viewOnlyKeys", QT_TRANSLATE_NOOP("Page", "view-only link: keys cannot be pressed")},
    // %1: the server's reason, or the HTTP status.
    {"keyRefused", QT_TRANSLATE_NOOP("Page", "(key refused: %1)")},
    // Said to screen readers: %1 the device's name, %2 its new screen's text.
    {"newScreen", QT_TRANSLATE_NOOP("Page", "new screen on %1: %2")},
    {"away", QT_TRANSLATE_NOOP("Page", "the server is away; trying again…")},
    {"tooManyViewers", QT_TRANSLATE_NOOP("Page", "too many viewers on this server; trying again…")},
    {"invalid", QT_TRANSLATE_NOOP("Page", "This link is no longer valid: ask for a new one.")},
    {"needsToken",
     QT_TRANSLATE_NOOP("Page", "This page needs the link that tarn57k-web printed, with its token "
                               "after \"#\".")},
};

// The static words of index.html, which the page shows before its script runs, each with its
// element as index.html writes it, so that only that element's text is replaced.
const struct
{
    const char *html;
    const char *name;
} PageText[] = {
    {"<p id=\"connection\" role=\"status\">connecting…</p>", "connecting"},
    {"<a class=\"alone\" href=\"#\">open this device alone</a>", "alone"},
};

const char *sourceOf(const char *name)
{
    for (const auto &word : Words) {
        if (qstrcmp(word.name, name) == 0)
            return word.source;
    }
    return nullptr;
}

} // namespace

QJsonObject PageWords::in(const Language &language)
{
    QJsonObject words;
    for (const auto &word : Words)
        words.insert(QLatin1String(word.name), language.translate("Page", word.source));
    words.insert(QStringLiteral("decimalPoint"), QString(language.locale().decimalPoint()));
    return words;
}

QByteArray PageWords::pageIn(const QByteArray &html, const Language &language)
{
    QByteArray page = html;
    page.replace("<html lang=\"en\">", "<html lang=\"" + language.name().toLatin1() + "\">");
    for (const auto &text : PageText) {
        const QString shown = language.translate("Page", sourceOf(text.name)).toHtmlEscaped();
        const QByteArray source = QByteArray(sourceOf(text.name));
        QByteArray replaced = text.html;
        replaced.replace(source, shown.toUtf8());
        page.replace(text.html, replaced);
    }
    return page;
}
