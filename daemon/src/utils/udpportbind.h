#ifndef UDPPORTBIND_H
#define UDPPORTBIND_H

#include <QString>
#include <QtGlobal>

// Binds a UDP port on every address, IPv4 and IPv6, so that it is shared only with sockets of
// this process's own account: on Linux through SO_REUSEPORT alone, whose sharers the kernel
// holds to one effective user, so that a program started again beside one that is still ending
// binds at once. A socket's own ShareAddress would set SO_REUSEADDR, beside which a process of
// any account binds the port and takes its datagrams.

#ifdef Q_OS_LINUX
// The bound descriptor (close-on-exec), or -1 with the reason in error, worded as the socket's
// own bind words it.
int bindOwnUdpPort(quint16 port, QString &error);
void closeUdpDescriptor(int fd);
#endif

// Binds socket (a QUdpSocket) to the port as above; on other systems through the socket's own
// bind, the port not shared. False with the reason in error.
template<typename UdpSocket>
bool bindOwnUdpSocket(UdpSocket *socket, quint16 port, QString &error)
{
#ifdef Q_OS_LINUX
    const int fd = bindOwnUdpPort(port, error);
    if (fd < 0)
        return false;
    if (!socket->setSocketDescriptor(fd, UdpSocket::BoundState)) {
        error = socket->errorString();
        closeUdpDescriptor(fd);
        return false;
    }
    return true;
#else
    const bool bound = socket->bind(port, UdpSocket::DontShareAddress);
    if (!bound)
        error = socket->errorString();
    return bound;
#endif
}

#endif // UDPPORTBIND_H
