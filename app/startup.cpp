#include "startup.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

bool installTranslation(QTranslator &translator, const QStringList &uiLanguages,
                        const QString &folder)
{
    for (const QString &language : uiLanguages) {
        const QString baseName = QStringLiteral("tarn57k_") + QLocale(language).name();
        if (translator.load(folder + baseName)) {
            QCoreApplication::installTranslator(&translator);
            return true;
        }
    }
    return false;
}
