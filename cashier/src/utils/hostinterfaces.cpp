/*
 * Serves the interface list from a replaceable provider or, while none is set, from Qt, with one
 * mutex guarding the provider slot.
 */
#include "utils/hostinterfaces.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &providerMutex()
{
    static QMutex mutex;
    return mutex;
}

HostInterfaces::Provider &provider()
{
    static HostInterfaces::Provider current;
    return current;
}

} // namespace

QList<HostInterface> HostInterfaces::all()
{
    Provider current;
    {
        // Only the copy is made under the lock. The provider runs after its release, so one that
        // calls setProvider() itself does not deadlock on this non-recursive mutex.
        QMutexLocker locker(&providerMutex());
        current = provider();
    }
    return current ? current() : systemInterfaces();
}

void HostInterfaces::setProvider(const Provider &value)
{
    QMutexLocker locker(&providerMutex());
    provider() = value;
}

QList<HostInterface> HostInterfaces::systemInterfaces()
{
    QList<HostInterface> list;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        HostInterface info;
        info.type = iface.type();
        info.flags = iface.flags();
        info.name = iface.name();
        info.humanReadableName = iface.humanReadableName();
        info.hardwareAddress = iface.hardwareAddress();
        list << info;
    }
    return list;
}
