#ifndef TARN57K_LANGUAGE_H
#define TARN57K_LANGUAGE_H

#include <QLocale>
#include <QString>
#include <QStringList>

class QTranslator;

// One language we ship: its catalogue (built from translations/tarn57k_<name>.ts and embedded as
// :/i18n/tarn57k_<name>) and how it writes numbers. English is the source language; its catalogue
// holds only the plural forms of counted texts ("1 byte", "2 bytes").
class Language
{
public:
    static const Language &english();
    // The language chosen for this program's user by useUserLanguages(); English before that.
    static const Language &user();
    // The first of the languages named (BCP 47 or POSIX names, best first, as a browser's
    // Accept-Language or QLocale::uiLanguages() gives them) that we ship; English when none is.
    static const Language &forNames(const QStringList &names);

    QString name() const { return mName; } // "en", "ru": what <html lang> says
    QLocale locale() const { return mLocale; }
    QString translate(const char *context, const char *source, int n = -1) const;

private:
    Language(const QString &name, const QTranslator *catalogue);
    static const Language &russian();
    static const Language *shipped(const QString &name);

    QString mName;
    QLocale mLocale;
    const QTranslator *mCatalogue = nullptr;
};

// Loads the first catalogue tarn57k_<locale> in folder that matches one of the user's interface
// languages, in the order given, and installs it (QTranslator cuts the name back at "_" or "."
// when the whole one is not there, so "ru_RU" finds tarn57k_ru). Returns whether one was.
bool installTranslation(QTranslator &translator, const QStringList &uiLanguages,
                        const QString &folder = QStringLiteral(":/i18n/"));

// What every program does at start, after its QCoreApplication exists: installs English's plural
// forms, then the catalogue of the user's interface languages (QLocale::system().uiLanguages(),
// from LANGUAGE, LC_ALL, LC_MESSAGES and LANG on Linux, the display language on Windows) as
// installTranslation() finds it, and makes it Language::user(). C, POSIX or a language we do not
// ship gives English, without a word.
void useUserLanguages(const QStringList &uiLanguages);

#endif
