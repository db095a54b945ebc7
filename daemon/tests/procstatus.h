#ifndef PROCSTATUS_H
#define PROCSTATUS_H

#include <QByteArray>
#include <QFile>
#include <QString>

// A process's figures as the system counts them, for tests that bound what a peer can make a
// program hold. Header-only, included as "tests/procstatus.h"; Qt alone.
namespace procstatus {

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"), pid 0 for this process; -1 when it
// cannot be read.
inline qint64 statusKb(qint64 pid, const char *field)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status")
                          : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts this process's peak ("VmHWM") again from its present resident size.
inline bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace procstatus

#endif // PROCSTATUS_H
