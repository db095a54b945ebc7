#ifndef DISCOVERYPORTSLOCK_H
#define DISCOVERYPORTSLOCK_H

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace testsupport {

// The daemon's discovery ports (requests to 18093, answers to 18095) are fixed and the
// machine's: two test programs that bind them at once take each other's datagrams on
// loopback, so that a search lists the other program's daemon (one that may be stopping) or
// never hears its own. CTest's RESOURCE_LOCK keeps the tests of one run apart, not those of two
// runs or two checkouts. A program that binds the ports holds this lock, a lock file taken with
// flock, for as long as it lives (the kernel lets go of it when the process ends, however it
// ends); another one waits for it.
class DiscoveryPortsLock
{
public:
    static constexpr int WAIT_MS = 240000;

    DiscoveryPortsLock() = default;
    ~DiscoveryPortsLock() { release(); }
    DiscoveryPortsLock(const DiscoveryPortsLock &) = delete;
    DiscoveryPortsLock &operator=(const DiscoveryPortsLock &) = delete;

    // Waits until no other program holds the ports, at most ms; false at the deadline, with
    // error() saying why.
    bool acquire(int ms = WAIT_MS)
    {
        if (fd_ >= 0)
            return true;
        const QString folder = QDir::temp().filePath(QStringLiteral("tolva-test-ports"));
        if (!QDir().mkpath(folder)) {
            error_ = QStringLiteral("cannot make ") + folder;
            return false;
        }
        const QString path = QDir(folder).filePath(QStringLiteral("udp-discovery"));
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            error_ = QStringLiteral("cannot open ") + path;
            return false;
        }
        const QDeadlineTimer deadline(ms);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (deadline.hasExpired()) {
                ::close(fd);
                error_ = QStringLiteral("the discovery ports stayed held by another program "
                                        "(%1) for %2 ms")
                             .arg(path)
                             .arg(ms);
                return false;
            }
            QThread::msleep(POLL_MS);
        }
        fd_ = fd;
        return true;
    }

    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    QString error() const { return error_; }

private:
    static constexpr int POLL_MS = 100;

    int fd_ = -1;
    QString error_;
};

} // namespace testsupport

#endif // DISCOVERYPORTSLOCK_H
