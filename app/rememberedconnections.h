#ifndef TARN57K_REMEMBEREDCONNECTIONS_H
#define TARN57K_REMEMBEREDCONNECTIONS_H

#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

// The connection strings that got a screen, kept between runs: the last one, which the window
// starts on, and the newest few, which it suggests. Kept through QSettings, in the registry on
// Windows (HKEY_CURRENT_USER\Software\Tarn57K\tarn57k) and in ~/.config/Tarn57K/tarn57k.conf
// elsewhere, or where a test puts it. Settings that cannot be read or written are a problem to
// tell once, never a reason to stop: the window then starts on its default.
class RememberedConnections
{
public:
    static constexpr int Kept = 10;

    // The user's settings; or, with a location, a file (a registry path on Windows) of its own.
    explicit RememberedConnections(const QString &location = QString());
    ~RememberedConnections();

    // The last connection string that got a screen; empty when there is none or it was unusable.
    QString last() const { return mLast; }
    // The newest first, at most Kept, without repeats.
    QStringList recent() const { return mRecent; }

    // Keeps a connection string that got a screen, at once, so that a killed window loses
    // nothing; as the one to start on too when asLast. False when it could not be written:
    // problem() says why.
    bool remember(const QString &connection, bool asLast);

    // Why the settings could not be read or written, in one line; empty when all went well.
    QString problem() const { return mProblem; }
    // Where they are, as a person would look for them.
    QString where() const;

private:
    std::unique_ptr<QSettings> mSettings;
    QString mLast;
    QStringList mRecent;
    QString mProblem;
};

#endif
