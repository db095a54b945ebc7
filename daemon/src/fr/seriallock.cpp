#include "fr/seriallock.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

namespace {

// The folders the serial library looks in, in its order.
QStringList lockDirectories()
{
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

// Whether a process with the id runs on this host; a process of another user counts as
// running.
bool processRuns(qint64 pid)
{
    if (pid <= 0)
        return true;
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

QString SerialLock::lockFilePath(const QString &portName)
{
    QString fileName = portName;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    fileName.prepend(QLatin1String("/LCK.."));
    for (const QString &directory : lockDirectories()) {
        const QFileInfo info(directory);
        const QString path = directory + fileName;
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
    return QString();
}

bool SerialLock::isStaleContent(const QByteArray &content)
{
    // The lock holds the process id, the program name and the host name, a line each; a kill
    // between the creation and the first write leaves it empty.
    const QList<QByteArray> lines = content.split('\n');
    const QByteArray pidText = lines.value(0).trimmed();
    if (pidText.isEmpty())
        return content.trimmed().isEmpty();
    bool ok = false;
    const qint64 pid = pidText.toLongLong(&ok);
    if (!ok)
        return false;
    const QByteArray host = lines.value(2).trimmed();
    if (!host.isEmpty() && QString::fromLocal8Bit(host) != QSysInfo::machineHostName())
        return false;
    return !processRuns(pid);
}

bool SerialLock::removeStale(const QString &portName)
{
    const QString path = lockFilePath(portName);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.read(4096);
    file.close();
    if (!isStaleContent(content))
        return false;
    if (!QFile::remove(path))
        return false;
    qWarning().noquote() << "Stale lock file removed" << path;
    return true;
}
