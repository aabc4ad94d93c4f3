#include "pagefiles.h"

#include "exchangestatus.h"
#include "keyframe.h"
#include "screencolours.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

PageFiles::PageFiles()
{
    // The page is built into the library, whose resources a static link does not register.
    Q_INIT_RESOURCE(page);
    const auto load = [this](const char *path, const char *resource, const char *type) {
        QFile file{QLatin1String(resource)};
        if (file.open(QIODevice::ReadOnly))
            mFiles.insert(path, {type, file.readAll()});
    };
    load("/", ":/web/index.html", "text/html; charset=utf-8");
    load("/app.js", ":/web/app.js", "text/javascript; charset=utf-8");
    load("/style.css", ":/web/style.css", "text/css; charset=utf-8");
    // The project's icon, which the page names; browsers ask for /favicon.ico when a page names
    // none, and take an SVG there as well.
    load("/favicon.ico", ":/web/icon.svg", "image/svg+xml");
    // The colour codes' colours as classes c0 to c5, from the one table every front end uses.
    QByteArray css;
    QJsonArray codes;
    for (int code = 0; code <= LastColourCode; ++code) {
        const CodeColours c = codeColours(code);
        css += QStringLiteral(".c%1 { color: %2; background-color: %3; }\n")
                   .arg(code)
                   .arg(hexColour(c.text), hexColour(c.background))
                   .toLatin1();
        codes.append(code);
    }
    mFiles.insert("/codes.css", {"text/css; charset=utf-8", css});
    // The keys, in the device's order, and the colour codes that codes.css styles, from the
    // frame library and the colour table. A script rather than JSON to fetch: it runs before
    // app.js, which then needs no second round trip.
    QJsonArray keys;
    for (const KeyName &key : keyNames)
        keys.append(QJsonObject{{QStringLiteral("word"), QLatin1String(key.word)},
                                {QStringLiteral("label"), QLatin1String(key.label)}});
    // The words for a screen's age, which the page counts on by itself between pushes.
    const ExchangeStatus::AgeWords age = ExchangeStatus::ageWords();
    const QJsonObject ageWords{{QStringLiteral("seconds"), age.seconds},
                               {QStringLiteral("minutes"), age.minutes},
                               {QStringLiteral("hours"), age.hours},
                               {QStringLiteral("none"), ExchangeStatus::noScreenText()}};
    const QJsonObject panel{{QStringLiteral("keys"), keys},
                            {QStringLiteral("colourCodes"), codes},
                            {QStringLiteral("ageWords"), ageWords}};
    mFiles.insert("/panel.js", {"text/javascript; charset=utf-8",
                                "'use strict';\nwindow.tarn57kPanel = Object.freeze(" +
                                    QJsonDocument(panel).toJson(QJsonDocument::Compact) + ");\n"});
}

const PageFiles::File *PageFiles::find(const QByteArray &path) const
{
    const auto file = mFiles.constFind(path);
    return file == mFiles.constEnd() ? nullptr : &*file;
}
