#ifndef TARN57K_STARTUP_H
#define TARN57K_STARTUP_H

#include <QString>
#include <QStringList>

class QTranslator;

// Looks in folder for the catalogue "tarn57k_" + locale name of each interface language, in the
// order given, and installs the first that loads (QTranslator cuts the name back at "_" or "."
// on a miss, so "de_AT" also finds "tarn57k_de"). Returns whether one was installed.
bool installTranslation(QTranslator &translator, const QStringList &uiLanguages,
                        const QString &folder = QStringLiteral(":/i18n/"));

#endif
