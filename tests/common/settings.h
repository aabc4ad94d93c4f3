#ifndef TARN57K_TESTS_SETTINGS_H
#define TARN57K_TESTS_SETTINGS_H

#include "connectionsettings.h"

#include <QString>
#include <QTest>

// A connection string read as the tools read it; a test's own string is always usable.
inline ConnectionSettings settings(const QString &text)
{
    const ConnectionSettings read =
        ConnectionSettings::parse(text, ConnectionSettings::Reading::Strict);
    if (!read.isValid())
        qWarning("unusable connection string in a test: %s", qPrintable(read.errorString()));
    return read;
}

#endif
