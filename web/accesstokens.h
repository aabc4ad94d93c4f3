#ifndef TARN57K_ACCESSTOKENS_H
#define TARN57K_ACCESSTOKENS_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The secrets of the web panel's links: one view-only token, and one operator token per operator
// (one without a name when none is given). Each is 256 bits from the kernel's random source
// (getrandom), written as 43 characters of base64url.
class AccessTokens
{
public:
    enum class Role { None, Viewer, Operator };
    struct Entry
    {
        Role role = Role::None;
        QString name; // the operator's, where links are named
        QByteArray token;
    };

    // New tokens for these operator names (none: one unnamed operator). None at all, with the
    // reason in error, when the kernel gives no random bytes: there is no weaker source to fall
    // back on.
    static AccessTokens generate(const QStringList &operatorNames, QString *error = nullptr);

    // The token file: read when it exists, made (mode 0600) when it does not. A file that is not
    // a regular file (a FIFO, a directory, a symbolic link), belongs to another user, is open to
    // its group or others, or does not read as a token file is refused at once, with the reason
    // in error. Operator names, when given, must be the file's.
    static bool loadOrCreate(const QString &path, const QStringList &operatorNames,
                             AccessTokens *tokens, QString *error);
    // The same for a file that must exist already (--print-links): a missing one is refused.
    static bool load(const QString &path, const QStringList &operatorNames, AccessTokens *tokens,
                     QString *error);
    // The command that prints the links of a token file for a server on listen (address:port)
    // with these --allow-host names and --public-url (when not empty), its arguments quoted for
    // a shell where they need it.
    static QString printLinksCommand(const QString &path, const QString &listen,
                                     const QStringList &allowHosts,
                                     const QString &publicUrl = QString());
    // The file's text: "view-only TOKEN", then "operator TOKEN [NAME]" lines.
    QByteArray fileText() const;
    static bool parse(const QByteArray &text, AccessTokens *tokens, QString *error);

    // The entry whose token this is, compared in constant time against every token; an entry
    // with Role::None when none matches.
    Entry check(const QByteArray &presented) const;

    const QVector<Entry> &entries() const { return mEntries; }

    static bool isWellFormedToken(const QByteArray &token);
    static bool isGoodName(const QString &name);

private:
    enum class Missing { Make, Refuse };
    static bool read(const QString &path, const QStringList &operatorNames, Missing missing,
                     AccessTokens *tokens, QString *error);

    QVector<Entry> mEntries;
};

#endif
