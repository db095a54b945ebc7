/*
 * Checks, against a real file system, the folder tree that constructing an AppDirectories creates
 * and the free functions that create paths and set their permissions. The AppDirectories tests
 * share one tree below the generic data location, which initTestCase clears first, while the tests
 * of the free functions work in temporary folders. Modes are read back with lstat and compared as
 * octal numbers. The root pattern is static state of AppDirectories, so the test that changes it
 * also puts it back.
 */
#include <QtTest>

#include "utils/appdirectories.h"

#include <sys/stat.h>

namespace {

// The mode bits of a path itself (a link is not followed); -1 when it does not exist.
int modeOf(const QString &path)
{
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type bits, so a folder with st_mode 040700 gives 0700.
    return int(st.st_mode & 07777);
}

bool makeFile(const QString &path, int mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("x");
    file.close();
    // The mode at creation depends on the umask, so chmod sets the exact one afterwards.
    return chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

bool makeFolder(const QString &path, int mode)
{
    return QDir().mkpath(path) && chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

} // namespace

class TestAppDirectories : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void paths();
    void foldersAreCreatedPrivate();
    void secondConstructionChangesNothing();
    void makePathCreatesEveryLevelPrivate();
    void makePathKeepsExistingFolder();
    void makePathFailsBelowAFile();
    void recursiveWalk();
    void recursiveOnFileAndMissingPath();
    void rootPattern();

private:
    QString dataLocation_;
};

void TestAppDirectories::initTestCase()
{
    dataLocation_ = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QVERIFY(!dataLocation_.isEmpty());
    // The test runs in a private data location of its own.
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"));
    // A failed QVERIFY leaves the function, so this deletion is reached only when XDG_DATA_HOME is
    // set. Without that check it could remove a real user's data folder.
    QDir(dataLocation_ + "/kelvo").removeRecursively();
}

void TestAppDirectories::paths()
{
    const AppDirectories dirs;
    const QString root = dataLocation_ + "/kelvo/fr/tolvadaemon/";
    QCOMPARE(dirs.workDir(), root);
    // The root ends in a slash and the names add their own, so the compared text holds a double
    // slash, as in tolvadaemon//logs. The comparison is on text, not on cleaned paths.
    QCOMPARE(dirs.logsPath(), root + "/logs");
    QCOMPARE(dirs.cfgPath(), root + "/cfg");
    QCOMPARE(dirs.watcherPath(), root + "/watcher");
    QCOMPARE(dirs.modelPath(), root + "/model");
    QCOMPARE(dirs.dbPath(), root + "/db");
    QCOMPARE(dirs.dbErrorsPath(), dirs.dbPath() + "/errors");
    QCOMPARE(dirs.logoPath(), root + "/logo.png");
    QCOMPARE(dirs.offlineNotifications(), root + "/offline");
    QCOMPARE(dirs.imagesPath(), root + "/images");
    QCOMPARE(dirs.tmpPath(), root + "/tmp");
    QCOMPARE(dirs.tmpLogsPath(), root + "/tmp/logs");
    QCOMPARE(dirs.translations(), QStringLiteral(":/translations"));
}

void TestAppDirectories::foldersAreCreatedPrivate()
{
    const AppDirectories dirs;
    // The last two entries are the levels above the work folder: they must be private too, not
    // just the leaves.
    const QStringList folders = {dirs.workDir(),
                                 dirs.logsPath(),
                                 dirs.cfgPath(),
                                 dirs.watcherPath(),
                                 dirs.modelPath(),
                                 dirs.dbPath(),
                                 dirs.dbErrorsPath(),
                                 dirs.offlineNotifications(),
                                 dirs.imagesPath(),
                                 dirs.tmpPath(),
                                 dirs.tmpLogsPath(),
                                 dataLocation_ + "/kelvo",
                                 dataLocation_ + "/kelvo/fr"};
    for (const QString &folder : folders) {
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        QCOMPARE(modeOf(folder), 0700);
    }
    QVERIFY(!QFileInfo::exists(dirs.logoPath()));
}

void TestAppDirectories::secondConstructionChangesNothing()
{
    const AppDirectories first;
    const QString marker = first.cfgPath() + "/keep.ini";
    QVERIFY(makeFile(marker, 0600));
    // Read after the marker is written, since adding an entry moves the folder's time. A second
    // construction that added or removed an entry here would move it again.
    const QDateTime before = QFileInfo(first.cfgPath()).lastModified();

    const AppDirectories second;
    QCOMPARE(second.workDir(), first.workDir());
    QCOMPARE(second.dbErrorsPath(), first.dbErrorsPath());
    QVERIFY(QFileInfo::exists(marker));
    QCOMPARE(QFileInfo(first.cfgPath()).lastModified(), before);
}

void TestAppDirectories::makePathCreatesEveryLevelPrivate()
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/a/b/c";
    // Group and others' bits of the set are not given on this platform.
    const QFileDevice::Permissions wide = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ExeGroup | QFileDevice::ReadOther;
    // Applied in full, the set would be 0754; the expected 0700 is its owner part, on the parents
    // as well as on the last level.
    QVERIFY(makePathWithPermissions(path, wide));
    QCOMPARE(modeOf(tmp.path() + "/a"), 0700);
    QCOMPARE(modeOf(tmp.path() + "/a/b"), 0700);
    QCOMPARE(modeOf(path), 0700);

    const QString readOnly = tmp.path() + "/ro";
    QVERIFY(makePathWithPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QCOMPARE(modeOf(readOnly), 0500);
}

void TestAppDirectories::makePathKeepsExistingFolder()
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/open";
    QVERIFY(makeFolder(path, 0755));
    // An existing folder counts as success and keeps its mode: the default permissions are not
    // applied to it.
    QVERIFY(makePathWithPermissions(path));
    QCOMPARE(modeOf(path), 0755);
}

void TestAppDirectories::makePathFailsBelowAFile()
{
    QTemporaryDir tmp;
    QVERIFY(makeFile(tmp.path() + "/file", 0600));
    QVERIFY(!makePathWithPermissions(tmp.path() + "/file/sub"));
    // An empty path is a failure, not a name for the current folder.
    QVERIFY(!makePathWithPermissions(QString()));
}

void TestAppDirectories::recursiveWalk()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root";
    const QString outside = tmp.path() + "/outside";
    QVERIFY(makeFolder(root + "/sub", 0755));
    // makeFolder set the mode of sub alone, so root gets a known start here.
    QVERIFY(chmod(QFile::encodeName(root).constData(), 0755) == 0);
    QVERIFY(makeFile(root + "/sub/file", 0644));
    QVERIFY(makeFile(root + "/.hidden", 0644));
    QVERIFY(makeFolder(outside, 0755));
    QVERIFY(makeFile(outside + "/other", 0644));
    QVERIFY(QFile::link(outside, root + "/link"));
    QVERIFY(QFile::link(outside + "/other", root + "/filelink"));

    const QFileDevice::Permissions set = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                         | QFileDevice::ExeOwner | QFileDevice::ReadOther;
    QVERIFY(setPathPermissionsRecursive(root, true, set));
    // The set would be 0704 in full; the bit for others is dropped. Files get the same set as
    // folders, so sub/file gains the execute bit.
    QCOMPARE(modeOf(root), 0700);
    QCOMPARE(modeOf(root + "/sub"), 0700);
    QCOMPARE(modeOf(root + "/sub/file"), 0700);
    // The walk passes over hidden entries, so this file keeps its mode.
    QCOMPARE(modeOf(root + "/.hidden"), 0644);
    // Links are neither followed nor changed through.
    QCOMPARE(modeOf(outside), 0755);
    QCOMPARE(modeOf(outside + "/other"), 0644);

    QVERIFY(makeFile(root + "/sub/late", 0644));
    // With false the walk does not go down, so the file added two levels below keeps 0644.
    QVERIFY(setPathPermissionsRecursive(root, false, set));
    QCOMPARE(modeOf(root + "/sub/late"), 0644);
}

void TestAppDirectories::recursiveOnFileAndMissingPath()
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/plain";
    QVERIFY(makeFile(file, 0644));
    QVERIFY(
        setPathPermissionsRecursive(file, true, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(modeOf(file), 0600);
    QVERIFY(setPathPermissions(file, QFileDevice::ReadOwner));
    QCOMPARE(modeOf(file), 0400);

    // A missing path fails in both functions and is not created on the way.
    QVERIFY(!setPathPermissionsRecursive(tmp.path() + "/missing", true));
    QVERIFY(!setPathPermissions(tmp.path() + "/missing"));
    QVERIFY(!QFileInfo::exists(tmp.path() + "/missing"));
}

void TestAppDirectories::rootPattern()
{
    QCOMPARE(AppDirectories::rootPattern(), QStringLiteral("%1/kelvo/fr/tolvadaemon/"));
    AppDirectories::setRootPattern(QStringLiteral("%1/kelvo/fr/ledgerly/"));
    const AppDirectories dirs;
    // Put back before the comparisons, because a failed QCOMPARE returns at once and would leave
    // the changed pattern to later constructions. The object made above keeps the paths it built.
    AppDirectories::setRootPattern(QString::fromLatin1(AppDirectories::DEFAULT_ROOT_PATTERN));
    QCOMPARE(dirs.workDir(), dataLocation_ + "/kelvo/fr/ledgerly/");
    QVERIFY(QFileInfo(dirs.logsPath()).isDir());
    // Objects made after the change back read the default again.
    QCOMPARE(AppDirectories().workDir(), dataLocation_ + "/kelvo/fr/tolvadaemon/");
}

QTEST_GUILESS_MAIN(TestAppDirectories)
#include "tst_appdirectories.moc"
