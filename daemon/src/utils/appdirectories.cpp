/*
 * Builds a folder tree under one root and keeps the modes it sets limited to the owner. The
 * AppDirectories constructor fills the root pattern with the platform's generic data location and
 * creates the folders through makePathWithPermissions. The pattern is shared by the whole process
 * behind a mutex, while each object keeps the root it was constructed with. Paths that already
 * exist get their modes through setPathPermissions or its recursive form, and requested modes pass
 * through ownerOnlyPermissions first.
 */
#include "utils/appdirectories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

QMutex &rootPatternMutex()
{
    static QMutex mutex;
    return mutex;
}

// The reference is unguarded, so callers hold rootPatternMutex for as long as they use it.
QString &rootPatternValue()
{
    static QString pattern = QString::fromLatin1(AppDirectories::DEFAULT_ROOT_PATTERN);
    return pattern;
}

const QFileDevice::Permissions PRIVATE_FOLDER = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                                | QFileDevice::WriteUser | QFileDevice::ExeUser;

// The result tells whether the entry exists, not whether the mode change succeeded.
bool applyPermissions(const QFileInfo &info, QFileDevice::Permissions permissions)
{
    if (!info.exists())
        return false;
    QFile::setPermissions(info.absoluteFilePath(), ownerOnlyPermissions(permissions));
    return true;
}

void walkTree(const QString &folder, QFileDevice::Permissions permissions)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // Changing a mode follows a link to its target, so links are skipped to keep the walk
        // inside the tree and free of cycles.
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            // The folder gets its new mode before it is listed, so without owner read and execute
            // in permissions an ordinary user could not reach its contents.
            applyPermissions(entry, permissions);
            grantEveryoneAccess(entry.filePath());
            walkTree(entry.absoluteFilePath(), permissions);
        } else if (entry.isFile()) {
            applyPermissions(entry, permissions);
            grantEveryoneAccess(entry.filePath());
        }
    }
}

} // namespace

// Group and other bits are dropped: 0755 becomes 0700 and 0644 becomes 0600. Owner and user flags
// are set together, whichever of the two was given.
QFileDevice::Permissions ownerOnlyPermissions(QFileDevice::Permissions permissions)
{
    QFileDevice::Permissions result;
    if (permissions & (QFileDevice::ReadOwner | QFileDevice::ReadUser))
        result |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (permissions & (QFileDevice::WriteOwner | QFileDevice::WriteUser))
        result |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (permissions & (QFileDevice::ExeOwner | QFileDevice::ExeUser))
        result |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    return result;
}

bool makePathWithPermissions(const QString &path, QFileDevice::Permissions permissions)
{
    if (path.isEmpty())
        return false;
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    // A path that already exists, even as a file, counts as success and keeps its present mode.
    if (QFileInfo::exists(target))
        return true;

    // Create level by level so that no folder of ours is ever readable by others, not even
    // for a moment between creation and a later change of its mode.
    const QStringList parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // "/a/b" grows as "/a" and then "/a/b", while "C:/a" starts from an empty string and grows as
    // "C:" and then "C:/a".
    QString current = target.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    QDir dir;
    for (const QString &part : parts) {
        if (!current.isEmpty() && !current.endsWith(QLatin1Char('/')))
            current += QLatin1Char('/');
        current += part;
        if (!QFileInfo::exists(current))
            dir.mkdir(current, PRIVATE_FOLDER); // another process may win the race: checked below
    }
    // Only the last level gets the requested mode; parents created on the way keep PRIVATE_FOLDER.
    if (QFileInfo(target).isDir())
        QFile::setPermissions(target, ownerOnlyPermissions(permissions));
    return QFileInfo::exists(target);
}

void grantEveryoneAccess(const QString &path)
{
    // Changes nothing, so the owner-only modes set before each call stay in force.
    Q_UNUSED(path)
}

bool setPathPermissions(const QString &path, QFileDevice::Permissions permissions)
{
    if (!applyPermissions(QFileInfo(QDir::fromNativeSeparators(path)), permissions))
        return false;
    grantEveryoneAccess(path);
    return QFileInfo::exists(QDir::fromNativeSeparators(path));
}

bool setPathPermissionsRecursive(const QString &path, bool recursive,
                                 QFileDevice::Permissions permissions)
{
    if (!setPathPermissions(path, permissions))
        return false;
    const QFileInfo info(QDir::fromNativeSeparators(path));
    // A link given as the path itself is not descended into, in line with walkTree.
    if (recursive && info.isDir() && !info.isSymLink())
        walkTree(info.absoluteFilePath(), permissions);
    return info.exists();
}

void AppDirectories::setRootPattern(const QString &pattern)
{
    const QMutexLocker locker(&rootPatternMutex());
    // Objects constructed earlier keep their root, so the pattern has to be set before the first
    // one that should use it.
    rootPatternValue() = pattern;
}

QString AppDirectories::rootPattern()
{
    const QMutexLocker locker(&rootPatternMutex());
    return rootPatternValue();
}

AppDirectories::AppDirectories()
    : root_(QDir::fromNativeSeparators(
        rootPattern().arg(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))))
{
    const QFileDevice::Permissions permissions(DefaultPermissions);
    // Parents stand before their children, as dbPath before dbErrorsPath. A parent first created
    // as an intermediate level would keep PRIVATE_FOLDER, because its own later call finds it
    // existing and returns early.
    const QStringList folders = {workDir(),      logsPath(), modelPath(),  offlineNotifications(),
                                 watcherPath(),  cfgPath(),  imagesPath(), dbPath(),
                                 dbErrorsPath(), tmpPath(),  tmpLogsPath()};
    for (const QString &folder : folders)
        makePathWithPermissions(folder, permissions);
}

AppDirectories::~AppDirectories() = default;

QString AppDirectories::workDir() const
{
    return root_;
}
QString AppDirectories::logsPath() const
{
    return root_ + QStringLiteral("/logs");
}
QString AppDirectories::translations() const
{
    // A Qt resource path compiled into the program, independent of the root, so there is no folder
    // to create.
    return QStringLiteral(":/translations");
}
QString AppDirectories::cfgPath() const
{
    return root_ + QStringLiteral("/cfg");
}
QString AppDirectories::watcherPath() const
{
    return root_ + QStringLiteral("/watcher");
}
QString AppDirectories::modelPath() const
{
    return root_ + QStringLiteral("/model");
}
QString AppDirectories::dbPath() const
{
    return root_ + QStringLiteral("/db");
}
QString AppDirectories::dbErrorsPath() const
{
    return dbPath() + QStringLiteral("/errors");
}
QString AppDirectories::logoPath() const
{
    return root_ + QStringLiteral("/logo.png");
}
QString AppDirectories::offlineNotifications() const
{
    return root_ + QStringLiteral("/offline");
}
QString AppDirectories::imagesPath() const
{
    return root_ + QStringLiteral("/images");
}
QString AppDirectories::tmpPath() const
{
    return root_ + QStringLiteral("/tmp");
}
QString AppDirectories::tmpLogsPath() const
{
    return root_ + QStringLiteral("/tmp/logs");
}
