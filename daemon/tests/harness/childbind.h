#ifndef CHILDBIND_H
#define CHILDBIND_H

#include <QHostAddress>
#include <QString>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The account a process of another user runs as: nobody. Switching to it needs a test run as
// root.
constexpr uid_t OTHER_ACCOUNT = 65534;

// What a child that tries to bind a UDP port ends with.
enum BindOutcome {
    Bound = 0,
    PortInUse = 1,
    OtherFailure = 2,
    AccountNotTaken = 3
};

// In a child process, of the other account or of this one, binds a UDP socket to the port on
// the address with the options given; the outcome (-1 when the child could not be run). The
// address is made before the fork: the child only makes system calls.
inline int bindInChild(quint16 port, bool otherAccount, const QString &address, bool reuseAddress,
                       bool reusePort)
{
    sockaddr_storage storage{};
    socklen_t size = 0;
    const QHostAddress host(address);
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        memcpy(&v6->sin6_addr, bytes.c, sizeof bytes.c);
        size = sizeof *v6;
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(host.toIPv4Address());
        size = sizeof *v4;
    }
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (otherAccount
            && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(OTHER_ACCOUNT)) != 0
                || ::setuid(OTHER_ACCOUNT) != 0 || ::geteuid() != OTHER_ACCOUNT))
            ::_exit(AccountNotTaken);
        const int fd = ::socket(storage.ss_family, SOCK_DGRAM, 0);
        const int on = 1;
        if (fd < 0
            || (reuseAddress && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
            || (reusePort && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0))
            ::_exit(OtherFailure);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&storage), size) == 0)
            ::_exit(Bound);
        ::_exit(errno == EADDRINUSE ? PortInUse : OtherFailure);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace testsupport

#endif // CHILDBIND_H
