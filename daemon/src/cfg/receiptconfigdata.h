#ifndef RECEIPTCONFIGDATA_H
#define RECEIPTCONFIGDATA_H

#include "cfg/basecoreconfigdata.h"
#include "utils/fixnumber.h"

// The section "RECEIPT" of "core.conf": the largest total a receipt may have, in hundredths
// in the file and the maps. 0 or less means no limit.
class ReceiptConfigData : public BaseCoreConfigData
{
public:
    ReceiptConfigData();
    ReceiptConfigData(const ReceiptConfigData &other);
    ~ReceiptConfigData() override;

    ReceiptConfigData &operator=(const ReceiptConfigData &other);
    bool operator==(const ReceiptConfigData &other) const;
    bool operator!=(const ReceiptConfigData &other) const;
    void swap(ReceiptConfigData &other) noexcept;

    FixNumber maxAmount() const;
    // Kept as given, multiplier included.
    void setMaxAmount(const FixNumber &maxAmount);

    QString sectionName() const override;
    QStringList keys() const override;
    QMap<QString, QString> toStringMap() const override;
    void fromStringMap(const QMap<QString, QString> &map) override;
    QVariantMap toMap() const override;
    void parseMap(const QVariantMap &map) override;

private:
    FixNumber maxAmount_;
};

#endif // RECEIPTCONFIGDATA_H
