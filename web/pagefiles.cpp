#include "pagefiles.h"

#include "exchangestatus.h"
#include "keyframe.h"
#include "language.h"
#include "pagewords.h"
#include "screencolours.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

PageFiles::PageFiles()
{
    // The page is built into the library, whose resources a static link does not register.
    Q_INIT_RESOURCE(page);
    const auto read = [](const char *resource) {
        QFile file{QLatin1String(resource)};
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto load = [this, &read](const char *path, const char *resource, const char *type) {
        const QByteArray bytes = read(resource);
        if (!bytes.isNull())
            mFiles.insert(path, {type, bytes});
    };
    load("/app.js", ":/web/app.js", "text/javascript; charset=utf-8");
    load("/style.css", ":/web/style.css", "text/css; charset=utf-8");
    // The project's icon, which the page names; browsers ask for /favicon.ico when a page names
    // none, and take an SVG there as well.
    load("/favicon.ico", ":/web/icon.svg", "image/svg+xml");
    // The colour codes' colours as classes c0 to c5, from the one table every front end uses.
    QByteArray css;
    for (int code = 0; code <= LastColourCode; ++code) {
        const CodeColours c = codeColours(code);
        css += QStringLiteral(".c%1 { color: %2; background-color: %3; }\n")
                   .arg(code)
                   .arg(hexColour(c.text), hexColour(c.background))
                   .toLatin1();
    }
    mFiles.insert("/codes.css", {"text/css; charset=utf-8", css});
    const QByteArray html = read(":/web/index.html");
    for (const char *name : {"en", "ru"})
        addLanguage(Language::forNames({QLatin1String(name)}), html);
}

void PageFiles::addLanguage(const Language &language, const QByteArray &html)
{
    QHash<QByteArray, File> &files = mByLanguage[language.name()];
    if (!html.isNull())
        files.insert("/", {"text/html; charset=utf-8", PageWords::pageIn(html, language), true});
    // The keys, in the device's order, and the colour codes that codes.css styles, from the
    // frame library and the colour table. A script rather than JSON to fetch: it runs before
    // app.js, which then needs no second round trip.
    QJsonArray keys;
    for (const KeyName &key : keyNames)
        keys.append(QJsonObject{{QStringLiteral("word"), QLatin1String(key.word)},
                                {QStringLiteral("label"), QLatin1String(key.label)}});
    QJsonArray codes;
    for (int code = 0; code <= LastColourCode; ++code)
        codes.append(code);
    // The words for a screen's age, which the page counts on by itself between pushes.
    const ExchangeStatus::AgeWords age = ExchangeStatus::ageWords(language);
    const QJsonObject ageWords{{QStringLiteral("seconds"), age.seconds},
                               {QStringLiteral("minutes"), age.minutes},
                               {QStringLiteral("hours"), age.hours},
                               {QStringLiteral("none"), ExchangeStatus::noScreenText(language)}};
    const QJsonObject panel{{QStringLiteral("keys"), keys},
                            {QStringLiteral("colourCodes"), codes},
                            {QStringLiteral("ageWords"), ageWords},
                            {QStringLiteral("words"), PageWords::in(language)}};
    files.insert("/panel.js", {"text/javascript; charset=utf-8",
                               "'use strict';\nwindow.tarn57kPanel = Object.freeze(" +
                                   QJsonDocument(panel).toJson(QJsonDocument::Compact) + ");\n",
                               true});
}

const PageFiles::File *PageFiles::find(const QByteArray &path, const Language &language) const
{
    const auto files = mByLanguage.constFind(language.name());
    if (files != mByLanguage.constEnd()) {
        const auto file = files->constFind(path);
        if (file != files->constEnd())
            return &*file;
    }
    const auto file = mFiles.constFind(path);
    return file == mFiles.constEnd() ? nullptr : &*file;
}
