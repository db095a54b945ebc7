#ifndef SILENTPTY_H
#define SILENTPTY_H

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal that nobody answers on: a serial port where no register is attached. Its
// slave is published as a symbolic link, as the emulator's is.
class SilentPty
{
public:
    SilentPty() = default;
    SilentPty(const SilentPty &) = delete;
    SilentPty &operator=(const SilentPty &) = delete;

    ~SilentPty()
    {
        if (!link_.isEmpty())
            QFile::remove(link_);
        if (master_ >= 0)
            ::close(master_);
    }

    bool open(const QString &linkPath)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return false;
        termios tio{};
        if (::tcgetattr(master_, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(master_, TCSANOW, &tio);
        }
        const QString slave = QString::fromLocal8Bit(::ptsname(master_));
        if (QFileInfo(linkPath).isSymLink())
            QFile::remove(linkPath);
        if (!QFile::link(slave, linkPath))
            return false;
        link_ = linkPath;
        return true;
    }

    QString linkPath() const { return link_; }

    // What the other side wrote since the last call.
    QByteArray drain()
    {
        QByteArray out;
        char buffer[512];
        for (;;) {
            const ssize_t n = master_ < 0 ? -1 : ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, int(n));
        }
        return out;
    }

private:
    int master_ = -1;
    QString link_;
};

#endif // SILENTPTY_H
