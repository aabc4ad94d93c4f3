#include "language.h"

#include <QCoreApplication>
#include <QTranslator>

// The catalogues are resources of this static library: its users must have them registered.
static void registerCatalogues()
{
    Q_INIT_RESOURCE(translations);
}

namespace {

// The catalogues we ship, each loaded once for the whole program; QTranslator::translate() only
// reads the loaded catalogue, so the link's worker threads and the web server's viewers share them.
struct Catalogues
{
    Catalogues()
    {
        registerCatalogues();
        englishCatalogue.load(QStringLiteral(":/i18n/tarn57k_en"));
        russianCatalogue.load(QStringLiteral(":/i18n/tarn57k_ru"));
    }
    QTranslator englishCatalogue;
    QTranslator russianCatalogue;
};

Catalogues &catalogues()
{
    static Catalogues loaded;
    return loaded;
}

const Language *chosen = nullptr;

} // namespace

Language::Language(const QString &name, const QTranslator *catalogue)
    : mName(name), mLocale(name), mCatalogue(catalogue)
{
    if (name == QLatin1String("en"))
        mLocale = QLocale::c();
    mLocale.setNumberOptions(QLocale::OmitGroupSeparator);
}

const Language &Language::english()
{
    static const Language language(QStringLiteral("en"), &catalogues().englishCatalogue);
    return language;
}

const Language &Language::russian()
{
    static const Language language(QStringLiteral("ru"), &catalogues().russianCatalogue);
    return language;
}

// The language we ship for one name, cut back at "_" as QTranslator cuts a catalogue's name.
const Language *Language::shipped(const QString &name)
{
    QString locale = QLocale(name).name();
    if (locale == QLatin1String("C") || name.isEmpty())
        return nullptr;
    for (;;) {
        if (locale == QLatin1String("ru"))
            return &russian();
        if (locale == QLatin1String("en"))
            return &Language::english();
        const int cut = locale.lastIndexOf(QLatin1Char('_'));
        if (cut < 0)
            return nullptr;
        locale.truncate(cut);
    }
}

const Language &Language::user()
{
    return chosen ? *chosen : english();
}

const Language &Language::forNames(const QStringList &names)
{
    for (const QString &name : names) {
        if (const Language *language = shipped(name))
            return *language;
    }
    return english();
}

QString Language::translate(const char *context, const char *source, int n) const
{
    QString text = mCatalogue ? mCatalogue->translate(context, source, nullptr, n) : QString();
    if (text.isEmpty())
        text = QString::fromUtf8(source);
    if (n >= 0)
        text.replace(QLatin1String("%n"), QString::number(n));
    return text;
}

bool installTranslation(QTranslator &translator, const QStringList &uiLanguages,
                        const QString &folder)
{
    registerCatalogues();
    for (const QString &language : uiLanguages) {
        const QString baseName = QStringLiteral("tarn57k_") + QLocale(language).name();
        if (translator.load(folder + baseName)) {
            QCoreApplication::installTranslator(&translator);
            return true;
        }
    }
    return false;
}

void useUserLanguages(const QStringList &uiLanguages)
{
    // Language::user() needs no application, so that --help, answered before there is one, is in
    // the user's language; the catalogues are installed for tr() once there is one (a second call).
    static QTranslator englishForms;
    static QTranslator user;
    static bool found = false;
    if (!QCoreApplication::instance()) {
        QTranslator probe;
        registerCatalogues();
        for (const QString &language : uiLanguages) {
            if (probe.load(QStringLiteral(":/i18n/tarn57k_") + QLocale(language).name())) {
                chosen = &Language::forNames({probe.language()});
                break;
            }
        }
        return;
    }
    if (englishForms.isEmpty() && englishForms.load(QStringLiteral(":/i18n/tarn57k_en")))
        QCoreApplication::installTranslator(&englishForms); // asked last: installed first
    if (found || !installTranslation(user, uiLanguages))
        return;
    found = true;
    chosen = &Language::forNames({user.language()});
}
