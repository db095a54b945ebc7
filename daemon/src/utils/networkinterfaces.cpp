/*
 * Lists the host's network interfaces from a replaceable source: a provider, when one is set, else
 * Qt's list copied into plain records. The provider is shared by the whole process and guarded by
 * a mutex.
 */
#include "utils/networkinterfaces.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex providerMutex;

NetworkInterfaces::Provider &provider()
{
    static NetworkInterfaces::Provider current;
    return current;
}
} // namespace

QList<NetworkInterfaceInfo> NetworkInterfaces::all()
{
    // The provider is copied under the lock and called after its release, so one that itself calls
    // all() or setProvider() does not deadlock on the non-recursive mutex.
    NetworkInterfaces::Provider current;
    {
        const QMutexLocker locker(&providerMutex);
        current = provider();
    }
    return current ? current() : systemInterfaces();
}

void NetworkInterfaces::setProvider(const Provider &newProvider)
{
    const QMutexLocker locker(&providerMutex);
    provider() = newProvider;
}

QList<NetworkInterfaceInfo> NetworkInterfaces::systemInterfaces()
{
    QList<NetworkInterfaceInfo> result;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        NetworkInterfaceInfo info;
        info.name = iface.name();
        info.humanReadableName = iface.humanReadableName();
        info.type = iface.type();
        info.up = iface.flags().testFlag(QNetworkInterface::IsUp);
        info.loopback = iface.flags().testFlag(QNetworkInterface::IsLoopBack);
        info.addresses = iface.addressEntries();
        result.append(info);
    }
    return result;
}
