#include "logfolder.h"

#include "utils/appdirectories.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString LOG_FOLDER_NAME = QStringLiteral("/kelvotolva");
const mode_t OWNER_ONLY = 0700;

// The path is a real folder of this user, owner-only afterwards.
bool usable(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {};
    if (::lstat(name.constData(), &info) != 0) {
        if (!makePathWithPermissions(path))
            return false;
        if (::lstat(name.constData(), &info) != 0)
            return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 07777) != OWNER_ONLY && ::chmod(name.constData(), OWNER_ONLY) != 0)
        return false;
    return true;
}

} // namespace

QString chooseLogFolder(const QString &tempPath)
{
    const QString shared = tempPath + LOG_FOLDER_NAME;
    if (usable(shared))
        return shared;
    const QString own = shared + QStringLiteral("-%1").arg(::getuid());
    if (usable(own))
        return own;
    return QString();
}
