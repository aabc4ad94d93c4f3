#ifndef TARN57K_ACCESSTOKENS_H
#define TARN57K_ACCESSTOKENS_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The secrets of the web panel's links: one view-only token, and one operator token per operator
// (one without a name when none is given). Each is 256 bits from the system's random source,
// written as 43 characters of base64url.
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

    // New tokens for these operator names (none: one unnamed operator).
    static AccessTokens generate(const QStringList &operatorNames);

    // The token file: read when it exists, made (mode 0600) when it does not. A file that is not
    // a regular file, belongs to another user, is open to its group or others, or does not read
    // as a token file is refused, with the reason in error. Operator names, when given, must be
    // the file's.
    static bool loadOrCreate(const QString &path, const QStringList &operatorNames,
                             AccessTokens *tokens, QString *error);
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
    QVector<Entry> mEntries;
};

#endif
