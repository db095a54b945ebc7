/*
 * Holds the record of one program and ends its running processes by way of /proc. Paths are stored
 * as given and get their separators converted in the getters. The full path is built from folder
 * and name at each call, and both the validity test and the process search rest on it.
 */
#include "srvmanifest/exeinstance.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString EXE_SUFFIX = QStringLiteral(".exe");
// What the kernel appends to the executable's path of a process whose file was replaced.
const QString DELETED_MARK = QStringLiteral(" (deleted)");

// The executable's path of a running process, empty when it cannot be read (another user's
// process, a zombie, a process that has just ended).
QString processExecutable(const QString &procEntry)
{
    const QByteArray link = QFile::encodeName(procEntry + QStringLiteral("/exe"));
    char buffer[4096];
    // readlink adds no terminating null, so the returned size alone marks the end of the path.
    const ssize_t size = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (size <= 0)
        return QString();
    QString path = QFile::decodeName(QByteArray(buffer, int(size)));
    // A link to "/opt/t/daemon (deleted)" gives "/opt/t/daemon", so a process still running from a
    // replaced file matches the path of the new one.
    if (path.endsWith(DELETED_MARK))
        path.chop(DELETED_MARK.size());
    return path;
}

} // namespace

ExeInstance::ExeInstance() = default;
ExeInstance::ExeInstance(ExeInstance &&other) noexcept
{
    // The members start at their defaults, so the source is left as an empty record with
    // restartOnExit_ true.
    swap(other);
}
ExeInstance &ExeInstance::operator=(ExeInstance &&other) noexcept
{
    // The source receives this record's old values; they are not cleared here.
    swap(other);
    return *this;
}
ExeInstance::~ExeInstance() = default;

// Both moves go through this swap, so a field missing here would be left behind by them.
void ExeInstance::swap(ExeInstance &other) noexcept
{
    name_.swap(other.name_);
    exePath_.swap(other.exePath_);
    workDir_.swap(other.workDir_);
    description_.swap(other.description_);
    params_.swap(other.params_);
    std::swap(restartOnExit_, other.restartOnExit_);
}

bool ExeInstance::operator==(const ExeInstance &other) const
{
    return name_ == other.name_ && exePath_ == other.exePath_ && workDir_ == other.workDir_
           && description_ == other.description_ && params_ == other.params_
           && restartOnExit_ == other.restartOnExit_;
}

QString ExeInstance::name() const
{
    return name_;
}
void ExeInstance::setName(const QString &name)
{
    name_ = name;
}
QString ExeInstance::exePath() const
{
    return QDir::fromNativeSeparators(exePath_);
}
QString ExeInstance::nativeExePath() const
{
    return QDir::toNativeSeparators(exePath_);
}
void ExeInstance::setExePath(const QString &path)
{
    exePath_ = path;
}
QString ExeInstance::workDir() const
{
    return QDir::fromNativeSeparators(workDir_);
}
QString ExeInstance::nativeWorkDir() const
{
    return QDir::toNativeSeparators(workDir_);
}
void ExeInstance::setWorkDir(const QString &path)
{
    workDir_ = path;
}
QString ExeInstance::description() const
{
    return description_;
}
void ExeInstance::setDescription(const QString &description)
{
    description_ = description;
}
QStringList ExeInstance::params() const
{
    return params_;
}
void ExeInstance::setParams(const QStringList &params)
{
    params_ = params;
}
bool ExeInstance::restartOnExit() const
{
    return restartOnExit_;
}
void ExeInstance::setRestartOnExit(bool restart)
{
    restartOnExit_ = restart;
}

QString ExeInstance::exeFileName(const QString &name, bool windows)
{
    // The trimmed, lowercase copy serves the test only: on Windows "Daemon.EXE " comes back
    // unchanged with its blank, while "daemon" becomes "daemon.exe".
    if (!windows || name.trimmed().toLower().endsWith(EXE_SUFFIX))
        return name;
    return name + EXE_SUFFIX;
}

QString ExeInstance::exeFileName() const
{
#ifdef Q_OS_WIN
    return exeFileName(name_, true);
#else
    return exeFileName(name_, false);
#endif
}

QString ExeInstance::fullPath() const
{
    // Both values go into one arg call, so a "%2" inside the folder's name is not taken for a
    // placeholder.
    return QDir::fromNativeSeparators(QStringLiteral("%1/%2").arg(exePath_, exeFileName()));
}

QString ExeInstance::nativeFullPath() const
{
    return QDir::toNativeSeparators(fullPath());
}

bool ExeInstance::isValid() const
{
    // Without this test an empty folder would turn the name "daemon" into "/daemon", a path at the
    // root.
    if (name_.isEmpty() || exePath_.isEmpty())
        return false;
    const QFileInfo info(fullPath());
    // Directories usually carry the execute permission too, hence the test for a file.
    return info.isFile() && info.isExecutable();
}

void ExeInstance::killProcess() const
{
    // Only this record's own file is a match: another installation's programs, or a test run's
    // from another build folder, are never touched. A replaced file keeps its path.
    const QFileInfo own(fullPath());
    // The kernel reports paths with symbolic links resolved, so the target is resolved as well.
    // canonicalFilePath is empty for a missing file; the absolute path then still finds processes
    // whose file was removed.
    const QString target = own.exists() ? own.canonicalFilePath() : own.absoluteFilePath();
    const QString wanted = exeFileName();
    const uid_t uid = ::getuid();
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // /proc also holds folders that are not processes, such as "sys"; their names fail the
        // number conversion.
        if (!numeric || pid <= 0 || pid == self)
            continue;
        const QString procEntry = QStringLiteral("/proc/") + entry;
        struct stat info;
        // A process may end between the listing and this call; stat then fails and the entry is
        // passed over.
        if (::stat(QFile::encodeName(procEntry).constData(), &info) != 0 || info.st_uid != uid)
            continue;
        const QString executable = processExecutable(procEntry);
        if (executable.isEmpty())
            continue;
        qWarning() << QFileInfo(executable).fileName() << wanted;
        // kill only sends the signal and does not wait, so the process may still exist for a
        // moment after this method returns.
        if (executable == target)
            ::kill(pid_t(pid), SIGKILL); // refused: skipped
    }
}
