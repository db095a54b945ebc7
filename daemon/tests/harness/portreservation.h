#ifndef PORTRESERVATION_H
#define PORTRESERVATION_H

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QString>
#include <QTcpServer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace testsupport {

// A loopback TCP port kept for a program a test starts (a daemon listening on it later). A port
// the kernel hands out for port 0 comes from the range it also gives outgoing connections, and
// it is free again as soon as the probe closes: another test process could take the same port
// for its own daemon, or a client socket could take it as its local port, before the program
// listens. A reserved port lies below that range, and a lock file held while the reservation
// lives keeps every other reservation of the machine off it.
class PortReservation
{
public:
    PortReservation() = default;
    ~PortReservation() { release(); }
    PortReservation(const PortReservation &) = delete;
    PortReservation &operator=(const PortReservation &) = delete;

    // Takes a port that no reservation holds and that nothing listens on now; 0 when none is
    // found. A second call gives the first port up.
    quint16 reserve()
    {
        release();
        const QString folder = QDir::temp().filePath(QStringLiteral("tolva-test-ports"));
        if (!QDir().mkpath(folder))
            return 0;
        const int span = HIGH - LOW;
        const int start = int(QRandomGenerator::global()->bounded(span));
        for (int i = 0; i < span; ++i) {
            const quint16 port = quint16(LOW + (start + i) % span);
            const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::number(port)));
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                return 0;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;
            }
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, port)) {
                ::close(fd);
                continue;
            }
            fd_ = fd;
            port_ = port;
            return port;
        }
        return 0;
    }

    quint16 port() const { return port_; }

    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        port_ = 0;
    }

private:
    // Below the kernel's range for outgoing connections (32768 and up by default) and clear of
    // the fixed ports the programs and their tests use.
    static constexpr int LOW = 20000;
    static constexpr int HIGH = 30000;

    int fd_ = -1;
    quint16 port_ = 0;
};

} // namespace testsupport

#endif // PORTRESERVATION_H
