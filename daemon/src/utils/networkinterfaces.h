#ifndef NETWORKINTERFACES_H
#define NETWORKINTERFACES_H

#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QString>

#include <functional>

// What the daemon reads of one network interface of the host.
struct NetworkInterfaceInfo
{
    QString name;
    QString humanReadableName;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    bool up = false;
    bool loopback = false;
    QList<QNetworkAddressEntry> addresses;
};

// The host's network interfaces, in the system's order. By default they come from
// QNetworkInterface::allInterfaces(); tests put a list of their own in its place.
class NetworkInterfaces
{
public:
    using Provider = std::function<QList<NetworkInterfaceInfo>()>;

    static QList<NetworkInterfaceInfo> all();
    // An empty provider restores the system's list.
    static void setProvider(const Provider &provider);

    static QList<NetworkInterfaceInfo> systemInterfaces();
};

#endif // NETWORKINTERFACES_H
