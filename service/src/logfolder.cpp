#include "logfolder.h"

#include "utils/appdirectories.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString LOG_FOLDER_NAME = QStringLiteral("/kelvotolva");
const mode_t OWNER_ONLY = 0700;

// The path is a real folder of this user, owner-only afterwards. Made and checked without
// following a link at any step: the folder is opened with O_NOFOLLOW and only its descriptor is
// looked at and changed, so that a link put in its place meanwhile is refused, never followed.
bool usable(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), OWNER_ONLY) != 0 && errno != EEXIST) {
        // The temporary folder itself is missing: made with its parents.
        if (errno != ENOENT || !makePathWithPermissions(QFileInfo(path).path())
            || (::mkdir(name.constData(), OWNER_ONLY) != 0 && errno != EEXIST))
            return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
    if (ok && (info.st_mode & 07777) != OWNER_ONLY)
        ok = ::fchmod(fd, OWNER_ONLY) == 0;
    ::close(fd);
    return ok;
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
