/*
 * Makes, stores, reads back and checks the secret tokens that stand for a viewer or an operator. A
 * set has one view-only token and at least one operator token, and comes either from fresh random
 * bytes or from a token file. Both public loaders go through read(), which differs for them only
 * when the file does not exist: one makes it, the other refuses. An existing file is used only
 * after its type, owner, mode and size pass, then its text, then its operator names; the caller's
 * object is assigned only when all has succeeded. After that, check() matches a presented token
 * against the set.
 */
#include "accesstokens.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int TokenBytes = 32;
// 32 bytes are ten groups of three, giving 40 characters, and two bytes left over, giving 3 more.
// Change this together with TokenBytes, or isWellFormedToken() will refuse the tokens made here.
constexpr int TokenLength = 43; // base64url of 32 bytes, no padding
// Counted in QChar units, not in bytes of UTF-8.
constexpr int MaxNameLength = 64;
// Far more than a list of links needs. The bound is checked before the buffer is sized, so a huge
// file costs no memory and its size fits an int.
constexpr qint64 MaxFileSize = 64 * 1024;

// Reads errno, so it must be called before any other call that may change it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// From the kernel's pool (which waits until it is seeded), not QRandomGenerator::system(), which
// takes the CPU's RDRAND alone where the CPU has it.
bool newToken(QByteArray *token, QString *error)
{
    // getrandom may return fewer bytes than asked for, so the loop goes on from where the last
    // call stopped. The token is set only once all 32 are there.
    char bytes[TokenBytes];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        // A signal that interrupts the call is no failure; the same request is made again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes count as a failure too, since the loop would otherwise spin without progress.
        // errno is used only for a negative result, as it says nothing about a zero.
        if (n <= 0) {
            *error = QStringLiteral("cannot make the links' tokens: getrandom: %1")
                         .arg(n < 0 ? systemError() : QStringLiteral("no bytes"));
            return false;
        }
        filled += size_t(n);
    }
    *token = QByteArray(bytes, TokenBytes)
                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return true;
}

// What a path is that is not a regular file, for the refusal.
QString kindOf(mode_t mode)
{
    // The mode may come from fstat() on the opened file or from lstat() on the path; only the
    // second can report a symbolic link.
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO, not a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("it is a directory, not a regular file");
    if (S_ISLNK(mode))
        return QStringLiteral("it is a symbolic link, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    return QStringLiteral("it is not a regular file");
}

// A word for a shell as it is when it is plain, else in single quotes.
QString shellWord(const QString &word)
{
    // An empty word does not match, because at least one character is required, and so becomes ''
    // and stays an argument of its own.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:@%+=,-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so an apostrophe ends the quotes, adds an
    // escaped one and opens them again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Equal in a time that depends on the lengths only, never on where the bytes differ.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // The differences of all pairs are gathered with OR and looked at once after the loop. Leaving
    // at the first difference would make the time show how many leading bytes were right.
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace

// Checks the form only: the length, and the base64url alphabet with - and _ in place of + and /.
// Whether the token opens anything is for check() to say.
bool AccessTokens::isWellFormedToken(const QByteArray &token)
{
    if (token.size() != TokenLength)
        return false;
    for (const char c : token) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// A name is the last field of a line in the token file, so these rules keep it readable there: it
// has no line break, no space at either end and is not empty. Spaces inside are allowed, because
// parse() takes the rest of the line. A length of 64 passes, 65 does not.
bool AccessTokens::isGoodName(const QString &name)
{
    if (name.isEmpty() || name.size() > MaxNameLength || name.trimmed() != name)
        return false;
    for (const QChar ch : name) {
        // Tested one QChar at a time, so a character stored as a surrogate pair is refused, its
        // halves not being printable by themselves.
        if (!ch.isPrint())
            return false;
    }
    return true;
}

// The viewer comes first, then the operators in the order given; without names there is one
// operator with an empty name. On failure the result has no entries, which is how read() notices
// it, and error may be null here.
AccessTokens AccessTokens::generate(const QStringList &operatorNames, QString *error)
{
    AccessTokens tokens;
    QVector<Entry> entries{{Role::Viewer, QString(), QByteArray()}};
    if (operatorNames.isEmpty())
        entries.append({Role::Operator, QString(), QByteArray()});
    for (const QString &name : operatorNames)
        entries.append({Role::Operator, name, QByteArray()});
    QString why;
    for (Entry &entry : entries) {
        if (!newToken(&entry.token, &why)) {
            if (error)
                *error = why;
            return tokens;
        }
    }
    // Assigned only after every entry has its token, so a half-filled set cannot get out.
    tokens.mEntries = entries;
    return tokens;
}

// Builds a line to paste into a shell. The fixed words need no quoting; the values given by the
// caller pass through shellWord(), so a path with a space stays one argument.
QString AccessTokens::printLinksCommand(const QString &path, const QString &listen,
                                        const QStringList &allowHosts, const QString &publicUrl)
{
    QStringList words{QStringLiteral("tarn57k-web"),  QStringLiteral("--print-links"),
                      QStringLiteral("--token-file"), shellWord(path),
                      QStringLiteral("--listen"),     shellWord(listen)};
    for (const QString &host : allowHosts)
        words << QStringLiteral("--allow-host") << shellWord(host);
    if (!publicUrl.isEmpty())
        words << QStringLiteral("--public-url") << shellWord(publicUrl);
    return words.join(QLatin1Char(' '));
}

// Writes what parse() reads: a comment line, then the role, the token and, for a named operator,
// the name, separated by single spaces. A change to either side needs the same change to the
// other.
QByteArray AccessTokens::fileText() const
{
    QByteArray text = "# tarn57k-web's link tokens: keep this file to its owner (mode 0600).\n";
    for (const Entry &entry : mEntries) {
        text += entry.role == Role::Viewer ? "view-only " : "operator ";
        text += entry.token;
        if (!entry.name.isEmpty())
            text += ' ' + entry.name.toUtf8();
        text += '\n';
    }
    return text;
}

// Reads line by line and stops at the first fault, naming the line. Faults of the whole set are
// looked for after the loop. The result is built in a local object, so *tokens is untouched on
// failure; error must not be null.
bool AccessTokens::parse(const QByteArray &text, AccessTokens *tokens, QString *error)
{
    AccessTokens parsed;
    int viewers = 0;
    int lineNumber = 0;
    for (const QByteArray &raw : text.split('\n')) {
        ++lineNumber;
        // Takes off the carriage return of a file saved with CRLF line ends, which would otherwise
        // count as part of the token or the name.
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        // The text after the last line break is an empty piece and is skipped here as well. A
        // comment must have its # in the first column.
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        // Only the first two spaces divide the line. In "operator TOKEN Ann Lee" they are at 8 and
        // 52, so the token is the 43 characters from 9 and the name is "Ann Lee". Two spaces in a
        // row make an empty token, which is refused.
        const int first = line.indexOf(' ');
        const int second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        const QByteArray kind = line.left(first);
        const QByteArray token =
            first < 0 ? QByteArray() : line.mid(first + 1, second < 0 ? -1 : second - first - 1);
        const QString name = second < 0 ? QString() : QString::fromUtf8(line.mid(second + 1));
        const auto bad = [&](const char *why) {
            *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(QLatin1String(why));
            return false;
        };
        if (kind != "view-only" && kind != "operator")
            return bad("not \"view-only TOKEN\" or \"operator TOKEN [NAME]\"");
        if (!isWellFormedToken(token))
            return bad("the token is not 43 characters of base64url");
        if (kind == "view-only") {
            // Even a bare space after the token counts as the start of a name, so it is refused
            // here, and for an operator as an empty name below.
            if (second >= 0)
                return bad("a view-only link has no name");
            ++viewers;
            parsed.mEntries.append({Role::Viewer, QString(), token});
            continue;
        }
        if (second >= 0 && !isGoodName(name))
            return bad("the operator's name is empty, too long or not printable");
        // An operator without a name has an empty one, so a second nameless operator is a
        // duplicate too.
        for (const Entry &entry : qAsConst(parsed.mEntries)) {
            if (entry.role == Role::Operator && entry.name == name)
                return bad("the operator's name is there twice");
        }
        parsed.mEntries.append({Role::Operator, name, token});
    }
    if (viewers != 1) {
        *error = QStringLiteral("it must hold one view-only token, not %1").arg(viewers);
        return false;
    }
    // One viewer is certain by now, so fewer than two entries means that no operator was read.
    if (parsed.mEntries.size() < 2) {
        *error = QStringLiteral("it holds no operator token");
        return false;
    }
    // Each pair is compared once, across roles as well. With a shared token, check() would give
    // whichever entry stands first, and a view-only link could act as an operator's or the other
    // way round.
    for (int i = 0; i < parsed.mEntries.size(); ++i) {
        for (int j = i + 1; j < parsed.mEntries.size(); ++j) {
            if (parsed.mEntries.at(i).token == parsed.mEntries.at(j).token) {
                *error = QStringLiteral("two links share a token");
                return false;
            }
        }
    }
    *tokens = parsed;
    return true;
}

// With an existing file this behaves as load() does; operatorNames then must match the file, or be
// empty to accept whatever names it holds.
bool AccessTokens::loadOrCreate(const QString &path, const QStringList &operatorNames,
                                AccessTokens *tokens, QString *error)
{
    return read(path, operatorNames, Missing::Make, tokens, error);
}

bool AccessTokens::load(const QString &path, const QStringList &operatorNames, AccessTokens *tokens,
                        QString *error)
{
    return read(path, operatorNames, Missing::Refuse, tokens, error);
}

// Opens first and decides from the result, rather than asking beforehand whether the file exists,
// since that answer could be out of date by the time of the open. Both error and tokens must be
// valid pointers.
bool AccessTokens::read(const QString &path, const QStringList &operatorNames, Missing missing,
                        AccessTokens *tokens, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    // Not blocking, so that a FIFO is refused at once rather than waited on for a writer; not
    // following a symbolic link, so that nobody can point the server at another file.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    // Kept because the lstat() further down may change errno before the message is made.
    const int openError = errno;
    if (fd < 0 && errno == ENOENT && missing == Missing::Refuse) {
        *error = QStringLiteral("no token file %1: start the server once to make it").arg(path);
        return false;
    }
    if (fd < 0 && errno == ENOENT) {
        // A new file: made with its final mode, and only if nobody made it meanwhile.
        AccessTokens fresh = generate(operatorNames, error);
        if (fresh.mEntries.isEmpty())
            return false;
        // With O_EXCL the call fails if anything has appeared at the path since the first open, a
        // link included. The caller then gets an error, and the other file is left as it is.
        const int out =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   S_IRUSR | S_IWUSR);
        if (out < 0) {
            *error = QStringLiteral("cannot make %1: %2").arg(path, systemError());
            return false;
        }
        const QByteArray text = fresh.fileText();
        // A short write counts as a failure, since a file cut off in the middle would be refused
        // at the next start.
        const bool written = ::write(out, text.constData(), size_t(text.size())) == text.size();
        // Taken before close(), which may set errno itself.
        const QString why = systemError();
        ::close(out);
        if (!written) {
            ::unlink(name.constData());
            *error = QStringLiteral("cannot write %1: %2").arg(path, why);
            return false;
        }
        *tokens = fresh;
        return true;
    }
    struct stat info
    {
    };
    // ELOOP can also come from too many links earlier in the path, so lstat() confirms that the
    // last part is itself a link before the message says so.
    if (fd < 0 && openError == ELOOP && ::lstat(name.constData(), &info) == 0 &&
        S_ISLNK(info.st_mode)) {
        *error = QStringLiteral("token file %1 refused: %2").arg(path, kindOf(info.st_mode));
        return false;
    }
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(openError)));
        return false;
    }
    // Asks about the open descriptor, not the path, so the file that is checked is the same one
    // that is read below, even if the path is replaced meanwhile. The tests run in order and the
    // first that fails gives the reason. Any group or other permission is refused, so 0640 fails,
    // while the owner's own bits are not looked at and 0400 passes.
    const bool stated = ::fstat(fd, &info) == 0;
    QString problem;
    if (!stated)
        problem = systemError();
    else if (!S_ISREG(info.st_mode))
        problem = kindOf(info.st_mode);
    else if (info.st_uid != ::geteuid())
        problem = QStringLiteral("it belongs to another user (uid %1)").arg(info.st_uid);
    else if (info.st_mode & (S_IRWXG | S_IRWXO))
        problem = QStringLiteral("its group or others may use it (mode %1; chmod 600 it)")
                      .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    else if (info.st_size > MaxFileSize)
        problem = QStringLiteral("it is too large for a token file");
    QByteArray text;
    if (problem.isEmpty()) {
        text.resize(int(info.st_size));
        const ssize_t n = ::read(fd, text.data(), size_t(text.size()));
        // Fewer bytes than fstat() reported means the file shrank or the read failed. An empty
        // file gets past this, 0 being equal to 0, and is refused by parse() for having no
        // view-only token.
        if (n != text.size())
            problem = QStringLiteral("cannot read it");
    }
    ::close(fd);
    if (!problem.isEmpty()) {
        *error = QStringLiteral("token file %1 refused: %2").arg(path, problem);
        return false;
    }
    AccessTokens loaded;
    QString why;
    if (!parse(text, &loaded, &why)) {
        *error = QStringLiteral("token file %1 refused: %2").arg(path, why);
        return false;
    }
    // Names are compared only if the caller gave some. The order counts: a file with ann then bob
    // does not match bob then ann. A mismatch is an error rather than a reason to rewrite the
    // file, which would break the links already given out.
    if (!operatorNames.isEmpty()) {
        QStringList names;
        for (const Entry &entry : loaded.mEntries) {
            if (entry.role == Role::Operator)
                names << entry.name;
        }
        if (names != operatorNames) {
            *error = QStringLiteral("token file %1 names the operators \"%2\", --operator says "
                                    "\"%3\"; remove the file to make new links")
                         .arg(path, names.join(QStringLiteral("\", \"")),
                              operatorNames.join(QStringLiteral("\", \"")));
            return false;
        }
    }
    *tokens = loaded;
    return true;
}

// Gives a copy of the matching entry, or one whose role is None when nothing matches; callers must
// look at the role. An empty or wrongly sized token matches nothing, as sameBytes() first compares
// lengths.
AccessTokens::Entry AccessTokens::check(const QByteArray &presented) const
{
    Entry found;
    for (const Entry &entry : mEntries) {
        // Every token is compared, so the time does not tell which one was close.
        if (sameBytes(entry.token, presented) && found.role == Role::None)
            found = entry;
    }
    return found;
}
