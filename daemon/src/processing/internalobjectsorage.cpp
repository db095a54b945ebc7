/*
 * Holds the latest register objects in static fields and hands out copies, so what a caller got
 * does not change when another thread stores a newer one. The cashier map and the login index
 * describe the same list and change together under one lock; a login look-up goes through the
 * index to an id and then to the map. The mutex is not recursive, so a method holding it must not
 * call another one of this class.
 */
#include "processing/internalobjectsorage.h"

#include "utils/logsafe.h"

#include <QDebug>
#include <QMutexLocker>

QMutex InternalObjectSorage::mutex;
QMap<qint32, Cashier> InternalObjectSorage::cashiers;
// Leads from a login and password pair to a cashier id. It must be rebuilt with each change of the
// map, or an old password would still find a cashier.
QHash<InternalObjectSorage::LoginKey, qint32> InternalObjectSorage::cashierIndex;
ModelData InternalObjectSorage::modelData;
DeviceStatus InternalObjectSorage::deviceStatus;
RegData InternalObjectSorage::regData;
FsFullStatus InternalObjectSorage::fsFullStatus;
OfdSettings InternalObjectSorage::ofdSettings;
// Empty until a value is set and again after a reset, so a status of 0 differs from no known
// status.
std::optional<qint32> InternalObjectSorage::printerStatus;

bool InternalObjectSorage::hasCashiers()
{
    QMutexLocker lock(&mutex);
    return !cashiers.isEmpty();
}

QMap<qint32, Cashier> InternalObjectSorage::getCashiers()
{
    QMutexLocker lock(&mutex);
    // The copy shares its data with the cache until one side changes, so it is cheap, and the
    // caller can walk it after the lock is gone.
    return cashiers;
}

void InternalObjectSorage::setCashiers(const QMap<qint32, Cashier> &map)
{
    QMutexLocker lock(&mutex);
    // A map that already shares the cache's data needs no assignment; the index is rebuilt either
    // way.
    if (!cashiers.isSharedWith(map))
        cashiers = map;
    cashierIndex.clear();
    // Ascending ids: of two cashiers with the same login and password the higher id stays.
    for (auto it = cashiers.cbegin(); it != cashiers.cend(); ++it)
        cashierIndex.insert(LoginKey(it->login(), it->password()), it.key());
}

void InternalObjectSorage::setCashiers(const QList<Cashier> &list)
{
    QMutexLocker lock(&mutex);
    cashiers.clear();
    cashierIndex.clear();
    // A later cashier of the same id replaces the earlier one, and so does its pair in the
    // index: the replaced cashier's login and password must not open the new one.
    QHash<qint32, int> last;
    // Notes the last position of each id: ids 5, 7, 5 give position 2 for 5 and 1 for 7, so the
    // next loop skips position 0.
    for (int i = 0; i < list.size(); ++i)
        last.insert(list.at(i).id(), i);
    for (int i = 0; i < list.size(); ++i) {
        const Cashier &cashier = list.at(i);
        if (last.value(cashier.id()) != i)
            continue;
        cashiers.insert(cashier.id(), cashier);
        // Follows the list order: of two different ids with the same login and password the later
        // one in the list stays, not the higher id as with the map overload.
        cashierIndex.insert(LoginKey(cashier.login(), cashier.password()), cashier.id());
    }
}

void InternalObjectSorage::clearCashiers()
{
    QMutexLocker lock(&mutex);
    cashiers.clear();
    cashierIndex.clear();
}

bool InternalObjectSorage::getCashier(const QString &login, const QString &password,
                                      Cashier &cashier)
{
    // Before the lock: a failed look-up always leaves a default cashier.
    cashier = Cashier();
    QMutexLocker lock(&mutex);
    // The login only: the password and the index keys, which hold passwords, stay out.
    qWarning().noquote() << "Cashier look-up for login" << logInput(login);
    const auto found = cashierIndex.constFind(LoginKey(login, password));
    if (found == cashierIndex.cend())
        return false;
    const auto it = cashiers.constFind(found.value());
    if (it == cashiers.cend())
        return false;
    cashier = it.value();
    return true;
}

bool InternalObjectSorage::getCashier(qint32 id, Cashier &cashier)
{
    // Cleared first here too, so an unknown id cannot leave the caller with the cashier of an
    // earlier look-up.
    cashier = Cashier();
    QMutexLocker lock(&mutex);
    const auto it = cashiers.constFind(id);
    if (it == cashiers.cend())
        return false;
    cashier = it.value();
    return true;
}

ModelData InternalObjectSorage::getModelData()
{
    QMutexLocker lock(&mutex);
    return modelData;
}

void InternalObjectSorage::setModelData(const ModelData &data)
{
    QMutexLocker lock(&mutex);
    modelData = data;
}

void InternalObjectSorage::resetModelData()
{
    QMutexLocker lock(&mutex);
    modelData = ModelData();
}

DeviceStatus InternalObjectSorage::getDeviceStatus()
{
    QMutexLocker lock(&mutex);
    return deviceStatus;
}

void InternalObjectSorage::setDeviceStatus(const DeviceStatus &status)
{
    QMutexLocker lock(&mutex);
    deviceStatus = status;
}

void InternalObjectSorage::resetDeviceStatus()
{
    QMutexLocker lock(&mutex);
    deviceStatus = DeviceStatus();
}

RegData InternalObjectSorage::getRegData()
{
    QMutexLocker lock(&mutex);
    return regData;
}

void InternalObjectSorage::setRegData(const RegData &data)
{
    QMutexLocker lock(&mutex);
    regData = data;
}

void InternalObjectSorage::resetRegData()
{
    QMutexLocker lock(&mutex);
    regData = RegData();
}

FsFullStatus InternalObjectSorage::getFsFullStatus()
{
    QMutexLocker lock(&mutex);
    return fsFullStatus;
}

void InternalObjectSorage::setFsFullStatus(const FsFullStatus &status)
{
    QMutexLocker lock(&mutex);
    fsFullStatus = status;
}

void InternalObjectSorage::resetFsFullStatus(qint32 mask)
{
    QMutexLocker lock(&mutex);
    // Changes the cached status in place under the lock; a get, a change and a set would overwrite
    // what another thread stored in between.
    fsFullStatus.reset(mask);
}

OfdSettings InternalObjectSorage::getOfdSettings()
{
    QMutexLocker lock(&mutex);
    return ofdSettings;
}

void InternalObjectSorage::setOfdSettings(const OfdSettings &settings)
{
    QMutexLocker lock(&mutex);
    ofdSettings = settings;
}

void InternalObjectSorage::resetOfdSettings()
{
    QMutexLocker lock(&mutex);
    ofdSettings = OfdSettings();
}

std::optional<qint32> InternalObjectSorage::getPrinterStatus()
{
    QMutexLocker lock(&mutex);
    return printerStatus;
}

void InternalObjectSorage::setPrinterStatus(qint32 value)
{
    QMutexLocker lock(&mutex);
    printerStatus = value;
}

void InternalObjectSorage::resetPrinterStatus()
{
    QMutexLocker lock(&mutex);
    printerStatus.reset();
}
