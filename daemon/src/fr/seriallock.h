#ifndef SERIALLOCK_H
#define SERIALLOCK_H

#include <QString>

// The lock file that the serial library keeps for an open port ("LCK..<name>" in the first
// usable lock folder, the name with every "/" as "_"), and the takeover of one that a killed
// process left behind: an empty lock, or one naming a process of this host that no longer runs,
// is stale and removed; a lock of a running process, of another host or of a content this code
// does not read is left alone.
class SerialLock
{
public:
    // The lock file's path for the port name as the serial port gives it ("ttyS0" for
    // "/dev/ttyS0", a full path otherwise); empty when no lock folder is usable.
    static QString lockFilePath(const QString &portName);
    // Whether the lock file's content marks it stale (see above).
    static bool isStaleContent(const QByteArray &content);
    // Removes the port's lock file when it is stale; true when one was removed.
    static bool removeStale(const QString &portName);
};

#endif // SERIALLOCK_H
