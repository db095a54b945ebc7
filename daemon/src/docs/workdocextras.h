#ifndef WORKDOCEXTRAS_H
#define WORKDOCEXTRAS_H

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "fs/tlv.h"

class BaseWorkDoc;
class BaseWorkIncoming;

// The request's texts that a shift or storage report keeps: the cashier's name and INN (where
// the report has a cashier) and the report's additional requisite and data, which each report
// type sends under tags of its own. Every form of the report reads and writes them the same
// way: plain texts and hexadecimal bytes in the internal map and the saved rows, null for an
// empty one in the external map, trimmed texts from the storage's records.
class WorkDocExtras
{
public:
    WorkDocExtras(quint16 paramTag, quint16 dataTag, bool withCashier);

    const QString &cashier() const { return cashier_; }
    void setCashier(const QString &cashier) { cashier_ = cashier; }
    const QString &cashierInn() const { return cashierInn_; }
    void setCashierInn(const QString &cashierInn) { cashierInn_ = cashierInn; }
    const QString &additionalParam() const { return additionalParam_; }
    void setAdditionalParam(const QString &param) { additionalParam_ = param; }
    const QByteArray &additionalData() const { return additionalData_; }
    void setAdditionalData(const QByteArray &data) { additionalData_ = data; }

    // Null texts and no bytes.
    void clean();
    // The request's header and footer always; its values of these fields and its user's name,
    // address and place where overwrite is set or the report has none.
    void takeIncoming(BaseWorkDoc &doc, const BaseWorkIncoming &incoming, bool overwrite);

    void insertInto(QVariantMap &map) const;
    void insertExternalInto(QVariantMap &map) const;
    // A missing key gives an empty value.
    void parseMap(const QVariantMap &map);
    // "additionalParam", "additionalData", "cashier", "cashierInn", each only when not empty.
    void appendRows(QVariantList &rows) const;
    // False for a name that is not one of these fields.
    bool setSavedField(const QString &name, const QString &value);
    // False for a tag that is not one of these fields.
    bool parseFromTlv(const Tlv &tlv);

private:
    quint16 paramTag_;
    quint16 dataTag_;
    bool withCashier_;
    QString cashier_;
    QString cashierInn_;
    QString additionalParam_;
    QByteArray additionalData_;
};

#endif // WORKDOCEXTRAS_H
