// What the link says when a serial device does not open on a POSIX system: the real reason where
// Qt's words mislead, and a hint on the device's group only where joining the group would help.
#include "devicelink.h"
#include "platform.h"
#include "ptypair.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Request("\x7F\x42\x02\xF1\x79", 5);

QString permissionDenied()
{
    return QString::fromLocal8Bit(std::strerror(EACCES));
}

bool isOwnGroup(gid_t gid)
{
    QVector<gid_t> groups(::getgroups(0, nullptr));
    if (::getgroups(groups.size(), groups.data()) < 0)
        return true;
    return gid == ::getegid() || groups.contains(gid);
}

// Gives the device a group the process is not in, where its group is one of the process's own: a
// pseudo-terminal's group is tty on most systems, but root's in some containers. False when no
// such group could be given (only root may give any group).
bool giveOtherGroup(const char *path)
{
    struct stat info
    {
    };
    if (::stat(path, &info) != 0)
        return false;
    if (!isOwnGroup(info.st_gid))
        return true;
    bool given = false;
    ::setgrent();
    while (const group *entry = ::getgrent()) {
        if (!isOwnGroup(entry->gr_gid) && ::chown(path, uid_t(-1), entry->gr_gid) == 0) {
            given = true;
            break;
        }
    }
    ::endgrent();
    return given;
}

} // namespace

class tst_SerialOpen : public QObject
{
    Q_OBJECT

private slots:
    void nameQtCannotLock_data();
    void nameQtCannotLock();
    void refusedForPermission_data();
    void refusedForPermission();
};

void tst_SerialOpen::nameQtCannotLock_data()
{
    QTest::addColumn<QString>("dev");
    QTest::addColumn<QString>("text");

    // Qt names its lock file LCK..<name>, which no file system takes beyond 255 bytes.
    const QString tooLong = QStringLiteral("/dev/") + QString(300, QLatin1Char('a'));
    QTest::newRow("a name longer than any file's")
        << tooLong
        << QStringLiteral("cannot open \"/dev/%1\"... (305 characters): %2")
               .arg(QString(75, QLatin1Char('a')),
                    QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
    const QString lockTooLong = QStringLiteral("/dev/") + QString(252, QLatin1Char('b'));
    QTest::newRow("a name that fits a file but not the lock file's")
        << lockTooLong
        << QStringLiteral("cannot open \"/dev/%1\"... (257 characters): %2")
               .arg(QString(75, QLatin1Char('b')), QString::fromLocal8Bit(std::strerror(ENOENT)));
}

void tst_SerialOpen::nameQtCannotLock()
{
    QFETCH(QString, dev);
    QFETCH(QString, text);
    DeviceLink link(ConnectionSettings::parse(QStringLiteral("dev=") + dev,
                                              ConnectionSettings::Reading::Strict));
    QVERIFY2(link.settings().isValid(), qPrintable(link.settings().errorString()));
    link.open();
    const LinkResult result = link.exchange(Request);
    QCOMPARE(result.outcome, LinkOutcome::OpenFailed);
    QCOMPARE(result.peer, dev);
    QCOMPARE(result.text, text);
}

void tst_SerialOpen::refusedForPermission_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("ownGroup"); // the device given the process's own group
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("words"); // %1: the device's owner, %2: its group

    const QString denied = permissionDenied();
    QTest::newRow("the group may use it: is the user in it?")
        << 0660 << false << denied << denied + QStringLiteral(" (is your user in the group %2?)");
    QTest::newRow("a pseudo-terminal's mode: the group may only write, so its owner alone may")
        << 0620 << false << denied << denied + QStringLiteral(" (only its owner, %1, may open it)");
    QTest::newRow("the owner's alone")
        << 0600 << false << denied << denied + QStringLiteral(" (only its owner, %1, may open it)");
    QTest::newRow("the user is in the group already: no hint") << 0660 << true << denied << denied;
    QTest::newRow("anybody may: the mode is not what refused") << 0666 << false << denied << denied;
    QTest::newRow("its owner may not either") << 0400 << false << denied << denied;
    const QString busy = QString::fromLocal8Bit(std::strerror(EBUSY));
    QTest::newRow("another reason, passed on") << 0660 << false << busy << busy;
}

void tst_SerialOpen::refusedForPermission()
{
    QFETCH(int, mode);
    QFETCH(bool, ownGroup);
    QFETCH(QString, reason);
    QFETCH(QString, words);

    PtyPair pty;
    QVERIFY(pty.isValid());
    const QByteArray path = pty.name();
    if (ownGroup)
        QVERIFY2(::chown(path.constData(), uid_t(-1), ::getegid()) == 0, std::strerror(errno));
    else if (!giveOtherGroup(path.constData()))
        QSKIP(
            "the pseudo-terminal has a group of the user's own, and only root may give it another");
    QVERIFY2(::chmod(path.constData(), mode_t(mode)) == 0, std::strerror(errno));
    const QFileInfo device(QString::fromLocal8Bit(path));
    QCOMPARE(Platform::openFailureReason(device.filePath(), reason).english(),
             QString(words)
                 .replace(QLatin1String("%1"), device.owner())
                 .replace(QLatin1String("%2"), device.group()));
}

QTEST_GUILESS_MAIN(tst_SerialOpen)
#include "tst_serialopen.moc"
