#ifndef CASHBOXSTATUS_H
#define CASHBOXSTATUS_H

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include "data/cashstatusdata.h"
#include "data/devicestatus.h"
#include "data/modeldata.h"
#include "data/regdata.h"
#include "fs/fsfullstatus.h"

// The register's whole status as the status operation answers it: the model identity, the
// registration data, the device state, the fiscal storage's full status, the cash totals,
// whether a document waits whose printing did not finish, and when it was put together.
class CashboxStatus
{
public:
    CashboxStatus();
    // The defaults, then parseMap.
    explicit CashboxStatus(const QVariantMap &map);
    CashboxStatus(const CashboxStatus &other) = default;
    // Takes the date-time over and copies the rest: the source keeps its records.
    CashboxStatus(CashboxStatus &&other) noexcept;
    CashboxStatus &operator=(const CashboxStatus &other) = default;
    CashboxStatus &operator=(CashboxStatus &&other) noexcept;
    ~CashboxStatus() = default;

    bool operator==(const CashboxStatus &other) const;
    bool operator!=(const CashboxStatus &other) const { return !(*this == other); }

    ModelData modelData() const { return modelData_; }
    void setModelData(const ModelData &modelData) { modelData_ = modelData; }
    RegData regData() const { return regData_; }
    void setRegData(const RegData &regData) { regData_ = regData; }
    DeviceStatus dev() const { return dev_; }
    void setDev(const DeviceStatus &dev) { dev_ = dev; }
    FsFullStatus fs() const { return fs_; }
    void setFs(const FsFullStatus &fs) { fs_ = fs; }
    CashStatusData cash() const { return cash_; }
    void setCash(const CashStatusData &cash) { cash_ = cash; }
    bool hasNotPrinted() const { return hasNotPrinted_; }
    void setHasNotPrinted(bool hasNotPrinted) { hasNotPrinted_ = hasNotPrinted; }
    QDateTime dt() const { return dt_; }
    void setDt(const QDateTime &dt) { dt_ = dt; }

    // The storage is fiscalised and its registration names this register: the model serial
    // and the storage's register serial are equal once trimmed. A storage fiscalised under
    // another register's serial counts as not fiscalised.
    bool isFiscalized() const;
    bool isNotFiscalized() const { return !isFiscalized(); }
    bool cycleIsOpen() const;
    // Reads the current time at each call.
    bool cycleIsOver() const;

    // "reg" is null unless fiscalised; "hasNotPrinted" (as 1) and "dt" only when set.
    QVariantMap toMap() const;
    // Every key always present: "reg" and an invalid "dt" as null, the flag as a boolean.
    QVariantMap toExtMap() const;
    // Reads either map form; a missing or null member key gives that member an empty map.
    void parseMap(const QVariantMap &map);
    // The status page. The registration part shows for a fiscalised storage, whichever
    // register's serial it holds.
    QString toHtml() const;

private:
    ModelData modelData_;
    RegData regData_;
    DeviceStatus dev_;
    FsFullStatus fs_;
    CashStatusData cash_;
    bool hasNotPrinted_ = false;
    QDateTime dt_;
};

#endif // CASHBOXSTATUS_H
