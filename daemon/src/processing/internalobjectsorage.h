#ifndef INTERNALOBJECTSORAGE_H
#define INTERNALOBJECTSORAGE_H

#include "data/cashier.h"
#include "data/devicestatus.h"
#include "data/modeldata.h"
#include "data/ofdsettings.h"
#include "data/regdata.h"
#include "fs/fsfullstatus.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>

#include <optional>

// The process-wide cache of what the register thread learns from the register and other
// threads need too. Every operation takes the one mutex, copies one object in or out and lets
// the mutex go; nothing is kept on disk.
class InternalObjectSorage
{
public:
    InternalObjectSorage() = delete;

    static bool hasCashiers();
    static QMap<qint32, Cashier> getCashiers();
    static void setCashiers(const QMap<qint32, Cashier> &map);
    static void setCashiers(const QList<Cashier> &list);
    static void clearCashiers();
    // The cashier whose login and password both equal the given ones, exactly.
    static bool getCashier(const QString &login, const QString &password, Cashier &cashier);
    static bool getCashier(qint32 id, Cashier &cashier);

    static ModelData getModelData();
    static void setModelData(const ModelData &modelData);
    static void resetModelData();

    static DeviceStatus getDeviceStatus();
    static void setDeviceStatus(const DeviceStatus &deviceStatus);
    static void resetDeviceStatus();

    static RegData getRegData();
    static void setRegData(const RegData &regData);
    static void resetRegData();

    static FsFullStatus getFsFullStatus();
    static void setFsFullStatus(const FsFullStatus &status);
    // FsFullStatus::reset with the mask on the cached status.
    static void resetFsFullStatus(qint32 mask);

    static OfdSettings getOfdSettings();
    static void setOfdSettings(const OfdSettings &settings);
    static void resetOfdSettings();

    static std::optional<qint32> getPrinterStatus();
    static void setPrinterStatus(qint32 value);
    static void resetPrinterStatus();

private:
    // Login and password as a pair: the same characters split elsewhere are another key.
    using LoginKey = QPair<QString, QString>;

    static QMutex mutex;
    static QMap<qint32, Cashier> cashiers;
    static QHash<LoginKey, qint32> cashierIndex;
    static ModelData modelData;
    static DeviceStatus deviceStatus;
    static RegData regData;
    static FsFullStatus fsFullStatus;
    static OfdSettings ofdSettings;
    static std::optional<qint32> printerStatus;
};

#endif // INTERNALOBJECTSORAGE_H
