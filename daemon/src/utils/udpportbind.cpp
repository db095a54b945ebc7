/*
 * Makes the bound descriptor for bindOwnUdpSocket from plain system calls on Linux; on other
 * systems nothing here is compiled.
 */
#include "utils/udpportbind.h"

#ifdef Q_OS_LINUX

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The text of a failed bind, as the socket's own bind gives it.
QString bindErrorText(int error)
{
    if (error == EADDRINUSE)
        return QStringLiteral("The bound address is already in use");
    if (error == EACCES)
        return QStringLiteral("The address is protected");
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

int bindOwnUdpPort(quint16 port, QString &error)
{
    bool v6 = true;
    int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        // Without an IPv6 socket the port is bound on IPv4 alone. A later failure on an IPv6
        // socket is not retried this way.
        v6 = false;
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    if (fd < 0) {
        error = bindErrorText(errno);
        return -1;
    }
    const int on = 1;
    const int off = 0;
    // Both options must be set before bind, which is when the kernel applies them.
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0;
    // With V6ONLY off the one descriptor also receives IPv4 datagrams, whatever the system default
    // is.
    if (ok && v6)
        ok = ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0;
    if (ok && v6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_any;
        ok = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    } else if (ok) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ok = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    if (!ok) {
        // errno is read before close, which may overwrite it.
        error = bindErrorText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

void closeUdpDescriptor(int fd)
{
    ::close(fd);
}

#endif
