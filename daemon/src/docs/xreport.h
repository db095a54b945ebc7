#ifndef XREPORT_H
#define XREPORT_H

#include "data/cashstatusdata.h"
#include "data/fdfconstants.h"
#include "data/modeldata.h"
#include "data/regdata.h"
#include "fs/fscounters.h"
#include "fs/fsfullstatus.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

// The statistics of the current shift (X-report) or of the whole fiscal storage: the counters
// read from the storage with the register's model, registration, storage status and cash
// totals and the request's texts. It is no fiscal document: the storage signs nothing.
class XReport : public QObject
{
    Q_OBJECT

public:
    // The report types; any other document type is kept as it is given.
    static constexpr int TYPE_CYCLE = fdf::DocCycleStatistics;
    static constexpr int TYPE_FS = fdf::DocFsStatistics;
    static constexpr int TYPE_UNSET = 255;

    // Type not set, default counters.
    explicit XReport(QObject *parent = nullptr);
    // Storage statistics for the storage's totals (a counters type other than 0), else shift
    // statistics.
    explicit XReport(const FsCounters &counters, QObject *parent = nullptr);
    explicit XReport(const fdf::DocType &type, QObject *parent = nullptr);
    ~XReport() override;

    int type() const { return type_; }

    const QDateTime &dt() const { return dt_; }
    void setDt(const QDateTime &dt) { dt_ = dt; }
    const ModelData &model() const { return model_; }
    void setModel(const ModelData &model) { model_ = model; }
    const RegData &regData() const { return regData_; }
    void setRegData(const RegData &regData) { regData_ = regData; }
    const QString &externalId() const { return externalId_; }
    void setExternalId(const QString &externalId) { externalId_ = externalId; }
    const QString &clientId() const { return clientId_; }
    void setClientId(const QString &clientId) { clientId_ = clientId; }
    const QString &header() const { return header_; }
    void setHeader(const QString &header) { header_ = header; }
    const QString &footer() const { return footer_; }
    void setFooter(const QString &footer) { footer_ = footer; }
    const FsCounters &counters() const { return counters_; }
    void setCounters(const FsCounters &counters) { counters_ = counters; }
    const FsFullStatus &status() const { return status_; }
    void setStatus(const FsFullStatus &status) { status_ = status; }
    const QString &cashier() const { return cashier_; }
    void setCashier(const QString &cashier) { cashier_ = cashier; }
    const QString &cashierInn() const { return cashierInn_; }
    void setCashierInn(const QString &cashierInn) { cashierInn_ = cashierInn; }
    const QString &address() const { return address_; }
    void setAddress(const QString &address) { address_ = address; }
    const QString &place() const { return place_; }
    void setPlace(const QString &place) { place_ = place; }
    CashStatusData cashStatus() const { return cashStatus_; }
    void setCashStatus(const CashStatusData &cashStatus) { cashStatus_ = cashStatus; }

    // "Статистика за смену" for shift statistics, "Статистика ФН" for any other type.
    QString title() const;

    // Type not set, the current date-time, default records and empty texts; the storage
    // status stays.
    void clean();

    QVariantMap toMap() const;
    // The storage's warnings and figures as keys of their own, empty cashier texts as null.
    QVariantMap toExternalMap() const;
    // A whole HTML page: model, registration, title, date, counters and cash totals.
    QString toHtml() const;
    // Reads the internal map of a shift or storage statistics report; a map of any other type
    // changes nothing. Nothing is cleared first.
    void parseMap(const QVariantMap &map);

private:
    int type_ = TYPE_UNSET;
    QDateTime dt_;
    ModelData model_;
    RegData regData_;
    QString externalId_;
    QString clientId_;
    QString header_;
    QString footer_;
    FsCounters counters_;
    FsFullStatus status_;
    QString cashier_;
    QString cashierInn_;
    QString address_;
    QString place_;
    CashStatusData cashStatus_;
};

#endif // XREPORT_H
