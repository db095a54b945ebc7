#ifndef PROCTESTSUPPORT_H
#define PROCTESTSUPPORT_H

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

// Readers of /proc for the wrapper's tests: who runs, from which file, as whose child.
namespace proctest {

// The state letter of /proc/<pid>/stat ('R', 'S', 'Z', ...), 0 when the process is gone.
inline char state(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    const int close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : 0;
}

// Runs and is no zombie.
inline bool alive(qint64 pid)
{
    const char s = state(pid);
    return s != 0 && s != 'Z' && s != 'X';
}

inline qint64 parentOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

// The living children of a process, optionally only those running the file.
inline QList<qint64> childrenOf(qint64 parent, const QString &file = QString())
{
    QList<qint64> out;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || parentOf(pid) != parent || !alive(pid))
            continue;
        if (!file.isEmpty()
            && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()
                   != QFileInfo(file).canonicalFilePath())
            continue;
        out << pid;
    }
    return out;
}

// The process has ended: already seen, or within the limit. (waitForFinished alone is false
// for a process whose end the event loop has already taken in.)
template<typename Process>
bool ended(Process &process, int ms)
{
    return process.state() == Process::NotRunning || process.waitForFinished(ms);
}

} // namespace proctest

#endif // PROCTESTSUPPORT_H
