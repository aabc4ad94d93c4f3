#ifndef TARN57K_TESTS_WINDOWCHILD_H
#define TARN57K_TESTS_WINDOWCHILD_H

// For the window tests that run the window in a process of their own, as Qt reads a screen's
// scaling and the user's language once a process: the test program starts itself again with the
// environment given, and reads the JSON object its child printed last on standard output. An
// empty object when the child did not end within msecs or ended otherwise than with 0.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

inline QJsonObject runWindowChild(const QProcessEnvironment &environment, int msecs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!process.waitForFinished(msecs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    const QByteArray out = process.readAllStandardOutput().trimmed();
    return QJsonDocument::fromJson(out.mid(out.lastIndexOf('\n') + 1)).object();
}

#endif
