#ifndef SIMPLERECEIPTOPERATIONWRAPPER_H
#define SIMPLERECEIPTOPERATIONWRAPPER_H

#include "data/simplereceiptoperation.h"
#include "utils/labelcode.h"
#include "wrappers/receiptitemtables.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class CashboxStatusWrapper;

// One plain (unmarked) receipt item as properties for the position dialog: its fields with
// change signals, texts of the price, quantity and excise, the choice lists of the dialog's
// combo boxes (the item types the registration allows, units, VAT rates, payment methods), the
// agent and industry data in map form, the reading of a scanned barcode into the item's product
// code, and the final check that hands the item back by saveData() and finish().
//
// Quantities are taken at three decimals and held at the item's own multiplier (100000), as
// the item's checks require. A scanned marking code is refused: marked goods are sold through
// the labelled position screen.
class SimpleReceiptOperationWrapper : public QObject, public ReceiptItemTables
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(QVariantList opTypeModel READ opTypeModel NOTIFY opTypeModelChanged)
    Q_PROPERTY(QVariantList itemUnitModel READ itemUnitModel NOTIFY itemUnitModelChanged)
    Q_PROPERTY(QVariantList vatModel READ vatModel NOTIFY vatModelChanged)
    Q_PROPERTY(QVariantList payTypeModel READ payTypeModel NOTIFY payTypeModelChanged)
    Q_PROPERTY(ROperationType opType READ opType WRITE setOpType NOTIFY opTypeChanged)
    Q_PROPERTY(int opTypeIndex READ opTypeIndex WRITE setOpTypeIndex NOTIFY opTypeIndexChanged)
    Q_PROPERTY(int itemUnit READ itemUnit WRITE setItemUnit NOTIFY itemUnitChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(VatRate vatRate READ vatRate WRITE setVatRate NOTIFY vatRateChanged)
    Q_PROPERTY(ItemPaymentType payType READ payType WRITE setPayType NOTIFY payTypeChanged)
    Q_PROPERTY(QString priceStr READ priceStr WRITE setPriceStr NOTIFY priceChanged)
    Q_PROPERTY(QString quantityStr READ quantityStr WRITE setQuantityStr NOTIFY quantityChanged)
    Q_PROPERTY(QString additionalParam READ additionalParam WRITE setAdditionalParam NOTIFY
                   additionalParamChanged)
    Q_PROPERTY(QString exciseTaxStr READ exciseTaxStr WRITE setExciseTaxStr NOTIFY exciseTaxChanged)
    Q_PROPERTY(QString countryCode READ countryCode WRITE setCountryCode NOTIFY countryCodeChanged)
    Q_PROPERTY(QString declarationNumber READ declarationNumber WRITE setDeclarationNumber NOTIFY
                   declarationNumberChanged)
    Q_PROPERTY(QVariantList industryPropsList READ industryPropsList WRITE setIndustryProps NOTIFY
                   industryPropsChanged)
public:
    // The item type, VAT rate and payment method, registered for this class's properties.
    RECEIPT_ITEM_ENUMS

    explicit SimpleReceiptOperationWrapper(QObject *parent = nullptr);
    ~SimpleReceiptOperationWrapper() override;

    QVariantMap data() const;
    void setData(const QVariantMap &map);
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }
    QVariantList opTypeModel() const { return opTypeModel_; }
    QVariantList itemUnitModel() const { return itemUnitModel_; }
    QVariantList vatModel() const { return vatRows(); }
    QVariantList payTypeModel() const { return payTypeRows(); }

    ROperationType opType() const;
    void setOpType(ROperationType type);
    int opTypeIndex() const;
    void setOpTypeIndex(int row);
    int itemUnit() const;
    void setItemUnit(int row);
    QString name() const;
    void setName(const QString &name);
    VatRate vatRate() const;
    void setVatRate(VatRate rate);
    ItemPaymentType payType() const;
    void setPayType(ItemPaymentType type);
    QString priceStr() const;
    void setPriceStr(const QString &text);
    QString quantityStr() const;
    void setQuantityStr(const QString &text);
    QString additionalParam() const;
    void setAdditionalParam(const QString &param);
    QString exciseTaxStr() const;
    void setExciseTaxStr(const QString &text);
    QString countryCode() const;
    void setCountryCode(const QString &code);
    QString declarationNumber() const;
    void setDeclarationNumber(const QString &number);
    QVariantList industryPropsList() const;

    // The wrapped item; the dialog reads the position through it.
    SimpleReceiptOperation *operation() { return &op_; }
    const SimpleReceiptOperation *operation() const { return &op_; }
    // Replaces the whole item; emits nothing.
    void setOperation(const SimpleReceiptOperation &op);

    FixNumber quantity() const;
    // Rounded to three decimals, held at the item's multiplier; emits when the amount differs.
    void setQuantity(const FixNumber &quantity);
    FixNumber price() const;
    void setPrice(const FixNumber &price);
    // The excise, or 0 at multiplier 100 when the item has none.
    FixNumber exciseTax() const;
    // A scaled value of 1 or less removes the excise.
    void setExciseTax(const FixNumber &tax);
    QList<IndustryProperty> industryProperties() const;

    Q_INVOKABLE QVariantMap agentData() const;
    // The type name of the last code read, a line feed and the code's data.
    Q_INVOKABLE QString labelText() const;

signals:
    void finish();
    void error(const QString &msg);
    void showBusy(bool busy);
    void saveData(int index, const QVariantMap &data);
    void indexChanged();
    void dataChanged();
    void opTypeModelChanged();
    void vatModelChanged();
    void payTypeModelChanged();
    void itemUnitModelChanged();
    void itemUnitChanged();
    void opTypeChanged();
    void opTypeIndexChanged();
    void nameChanged();
    void vatRateChanged();
    void payTypeChanged();
    void priceChanged();
    void quantityChanged();
    void additionalParamChanged();
    void exciseTaxChanged();
    void countryCodeChanged();
    void declarationNumberChanged();
    void barcodeChanged();
    void industryPropsChanged();

public slots:
    void parseBarcode(QString code);
    bool save();
    void setAgentData(QVariantMap map);
    void setIndustryProps(QVariantList props);
    void setIndustryProps(QList<IndustryProperty> props);

private:
    void fillOpTypeModel();
    void fillItemUnitModel();

    int index_ = -1;
    QVariantList opTypeModel_;
    QVariantList itemUnitModel_;
    SimpleReceiptOperation op_;
    CashboxStatusWrapper *status_ = nullptr;
    LabelCode labelCode_;
};

#endif // SIMPLERECEIPTOPERATIONWRAPPER_H
