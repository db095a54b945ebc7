#ifndef APPDIRECTORIES_H
#define APPDIRECTORIES_H

#include <QFileDevice>
#include <QString>

// The folders in which the program keeps its files, all under one root in the generic data
// location. Constructing the object creates every folder that is missing.
class AppDirectories
{
public:
    // The permission set every program passes for its data folders. On this platform it
    // becomes owner-only access: folders 0700 (see makePathWithPermissions).
    static constexpr QFileDevice::Permissions::Int DefaultPermissions = 0x7777;

    // The root below the generic data location, "%1" standing for that location. One for the
    // whole process, read by every object made afterwards; "%1/kelvo/fr/tolvadaemon/" unless
    // a program sets its own before it makes the first object.
    static constexpr const char *DEFAULT_ROOT_PATTERN = "%1/kelvo/fr/tolvadaemon/";
    static void setRootPattern(const QString &pattern);
    static QString rootPattern();

    AppDirectories();
    ~AppDirectories();

    QString workDir() const;
    QString logsPath() const;
    QString translations() const;
    QString cfgPath() const;
    QString watcherPath() const;
    QString modelPath() const;
    QString dbPath() const;
    QString dbErrorsPath() const;
    QString logoPath() const;
    QString offlineNotifications() const;
    QString imagesPath() const;
    QString tmpPath() const;
    QString tmpLogsPath() const;

private:
    QString root_;
};

// Creates a missing folder path. Every folder it creates is private to the owner (0700); the
// last one then gets the owner part of the permission set. Returns whether the path exists
// afterwards. Does nothing to a path that exists already.
bool makePathWithPermissions(const QString &path,
                             QFileDevice::Permissions permissions =
                                 QFileDevice::Permissions(AppDirectories::DefaultPermissions));

// Grants the Everyone group full control of the path. This platform has no such group: the
// program's files stay private to its own account, so this does nothing.
void grantEveryoneAccess(const QString &path);

// Gives an existing path the owner part of the permission set (and the Everyone grant).
// Returns false for a path that does not exist.
bool setPathPermissions(const QString &path,
                        QFileDevice::Permissions permissions =
                            QFileDevice::Permissions(AppDirectories::DefaultPermissions));

// The same, and with recursive set, for every folder and file below a folder. Hidden entries
// are not visited and symbolic links are neither changed nor followed.
bool setPathPermissionsRecursive(const QString &path, bool recursive,
                                 QFileDevice::Permissions permissions =
                                     QFileDevice::Permissions(AppDirectories::DefaultPermissions));

// The mode bits a permission set becomes here: only the owner's read, write and execute bits
// (the owner and user flags of the set both count for the owner); group and others get none.
QFileDevice::Permissions ownerOnlyPermissions(QFileDevice::Permissions permissions);

#endif // APPDIRECTORIES_H
