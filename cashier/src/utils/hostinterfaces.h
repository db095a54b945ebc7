#ifndef HOSTINTERFACES_H
#define HOSTINTERFACES_H

#include <QList>
#include <QNetworkInterface>
#include <QString>

#include <functional>

// What the self-test page reads of one network interface of the computer.
struct HostInterface
{
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    QNetworkInterface::InterfaceFlags flags;
    QString name;
    QString humanReadableName;
    QString hardwareAddress;
};

// The computer's network interfaces in the system's order: by default from
// QNetworkInterface::allInterfaces(); tests put a list of their own in its place.
class HostInterfaces
{
public:
    using Provider = std::function<QList<HostInterface>()>;

    static QList<HostInterface> all();
    // An empty provider restores the system's list.
    static void setProvider(const Provider &provider);
    static QList<HostInterface> systemInterfaces();
};

#endif // HOSTINTERFACES_H
