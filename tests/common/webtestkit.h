#ifndef TARN57K_TESTS_WEBTESTKIT_H
#define TARN57K_TESTS_WEBTESTKIT_H

// What the web panel's tests do around a server beside talking to it (webprocess.h): run
// tarn57k-web to its end, write the files it reads with the modes it checks, and make a
// certificate for its TLS.

#include "programrun.h"
#include "webprocess.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// tarn57k-web run to its end with these arguments.
inline ProgramRun runWeb(const QStringList &args)
{
    return runProgram(QStringLiteral(TARN57K_WEB_PATH), args);
}

// The file written whole and given the mode, which the server checks on token files.
inline bool writeFile(const QString &path, const QByteArray &bytes, mode_t mode = 0600)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A self-signed certificate for localhost, DIR/NAME.pem, and its key, DIR/NAME.key, made by
// openssl at run time.
inline bool makeCertificate(const QString &dir, const QString &name)
{
    const QString base = dir + QLatin1Char('/') + name;
    return runProgram(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-keyout"),
                       base + QStringLiteral(".key"), QStringLiteral("-out"),
                       base + QStringLiteral(".pem")},
                      60000)
               .exitCode == 0;
}

#endif
