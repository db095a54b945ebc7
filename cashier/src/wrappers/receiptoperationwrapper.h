#ifndef RECEIPTOPERATIONWRAPPER_H
#define RECEIPTOPERATIONWRAPPER_H

#include "data/agentdata.h"
#include "data/receiptoperation.h"
#include "handlers/basecorehandler.h"
#include "utils/fixnumber.h"
#include "utils/labelcode.h"
#include "wrappers/receiptitemtables.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class CashboxStatusWrapper;

// The property face of one receipt position of marked goods for the labelled position dialog:
// the item with its marking code, the code's check result, an optional fraction of a pack and
// an optional price per part. It is a request handler because it sends the marking-code check
// (operation 0x2018) itself; the answer is stored in the position, which is then saved again.
//
// The plain position's wrapper shares its enumerations and lists (ReceiptItemTables); the item
// types offered here are the marked ones that the registration allows.
class ReceiptOperationWrapper : public BaseCoreHandler
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(QVariantList opTypeModel READ opTypeModel NOTIFY opTypeModelChanged)
    Q_PROPERTY(QVariantList itemUnitModel READ itemUnitModel NOTIFY itemUnitModelChanged)
    Q_PROPERTY(QVariantList vatModel READ vatModel NOTIFY vatModelChanged)
    Q_PROPERTY(QVariantList payTypeModel READ payTypeModel NOTIFY payTypeModelChanged)
    Q_PROPERTY(bool isExcise READ isExcise NOTIFY isExciseChanged)
    Q_PROPERTY(ROperationType opType READ opType WRITE setOpType NOTIFY opTypeChanged)
    Q_PROPERTY(int opTypeIndex READ opTypeIndex WRITE setOpTypeIndex NOTIFY opTypeIndexChanged)
    Q_PROPERTY(int itemUnit READ itemUnit WRITE setItemUnit NOTIFY itemUnitChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(VatRate vatRate READ vatRate WRITE setVatRate NOTIFY vatRateChanged)
    Q_PROPERTY(ItemPaymentType payType READ payType WRITE setPayType NOTIFY payTypeChanged)
    Q_PROPERTY(QString priceStr READ priceStr WRITE setPriceStr NOTIFY priceChanged)
    Q_PROPERTY(QString priceForUnitStr READ priceForUnitStr WRITE setPriceForUnitStr NOTIFY
                   priceForUnitChanged)
    Q_PROPERTY(QString quantityStr READ quantityStr WRITE setQuantityStr NOTIFY quantityChanged)
    Q_PROPERTY(QString additionalParam READ additionalParam WRITE setAdditionalParam NOTIFY
                   additionalParamChanged)
    Q_PROPERTY(QString exciseTaxStr READ exciseTaxStr WRITE setExciseTaxStr NOTIFY exciseTaxChanged)
    Q_PROPERTY(QString countryCode READ countryCode WRITE setCountryCode NOTIFY countryCodeChanged)
    Q_PROPERTY(QString declarationNumber READ declarationNumber WRITE setDeclarationNumber NOTIFY
                   declarationNumberChanged)
    Q_PROPERTY(QVariantList industryPropsList READ industryPropsList WRITE setIndustryProps NOTIFY
                   industryPropsChanged)
    Q_PROPERTY(bool isSale READ isSale WRITE setIsSale NOTIFY isSaleChanged)
    Q_PROPERTY(int promisStatus READ promisStatus WRITE setPromisStatus NOTIFY promisStatusChanged)
    Q_PROPERTY(bool hasFractial READ hasFractial WRITE setHasFractial NOTIFY hasFractialChanged)
    Q_PROPERTY(int nominator READ nominator WRITE setNominator NOTIFY nominatorChanged)
    Q_PROPERTY(int denominator READ denominator WRITE setDenominator NOTIFY denominatorChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(bool canSkipB5 READ canSkipB5 NOTIFY canSkipB5Changed FINAL)
public:
    // The plain position's enumerations, registered for this class's properties.
    RECEIPT_ITEM_ENUMS

    // The planned-status class of the goods; it chooses the status the check expects.
    enum PromisStatus {
        Piece = 0,
        Measured = 1,
        OtherPromisStatus = 2
    };
    Q_ENUM(PromisStatus)

    explicit ReceiptOperationWrapper(QObject *parent = nullptr);
    ~ReceiptOperationWrapper() override;

    QVariantMap data() const;
    int index() const;
    QVariantList opTypeModel() const;
    QVariantList itemUnitModel() const;
    QVariantList vatModel() const;
    QVariantList payTypeModel() const;
    bool isExcise() const;
    ROperationType opType() const;
    int opTypeIndex() const;
    int itemUnit() const;
    QString name() const;
    VatRate vatRate() const;
    ItemPaymentType payType() const;
    QString priceStr() const;
    QString priceForUnitStr() const;
    QString quantityStr() const;
    QString additionalParam() const;
    QString exciseTaxStr() const;
    QString countryCode() const;
    QString declarationNumber() const;
    QVariantList industryPropsList() const;
    bool isSale() const;
    int promisStatus() const;
    bool hasFractial() const;
    int nominator() const;
    int denominator() const;
    QString label() const;
    bool canSkipB5() const;

    // The typed face for the dialog.
    ReceiptOperation operation() const;
    // Replaces the position; emits nothing and keeps the marking code, the planned status, the
    // sale flag and the row.
    void setOperation(const ReceiptOperation &operation);
    FixNumber price() const;
    // A price and a price per part exclude each other: setting one removes the other.
    void setPrice(const FixNumber &price);
    FixNumber priceForUnit() const;
    void setPriceForUnit(const FixNumber &price);
    FixNumber quantity() const;
    // Kept at three decimals and stored at the item's quantity multiplier.
    void setQuantity(const FixNumber &quantity);
    FixNumber exciseTax() const;
    // 0 removes the excise.
    void setExciseTax(const FixNumber &excise);
    QList<IndustryProperty> industryProperties() const;

    Q_INVOKABLE QVariantMap agentData() const;
    // The code's kind, a line feed and its product code.
    Q_INVOKABLE QString labelText() const;

    void processResult(const CoreTransaction &transaction, const CoreApiResult &result) override;

    // The planned status (tag 2003) a check expects for the class and the sale flag; 0 for an
    // unknown class.
    static fdf::LabelProductStatus expectedStatus(int promisStatus, bool isSale);
    // The class of a checked status (1 or 3 piece, 2 or 4 measured, 255 other); any other
    // status gives the current class.
    static int promisStatusOf(fdf::LabelProductStatus actual, int current);

public slots:
    void setData(const QVariantMap &data);
    void setIndex(int index);
    void setOpType(ROperationType type);
    void setOpTypeIndex(int row);
    void setItemUnit(int row);
    void setName(const QString &name);
    void setVatRate(VatRate rate);
    void setPayType(ItemPaymentType type);
    void setPriceStr(const QString &text);
    void setPriceForUnitStr(const QString &text);
    void setQuantityStr(const QString &text);
    void setAdditionalParam(const QString &param);
    void setExciseTaxStr(const QString &text);
    void setCountryCode(const QString &code);
    void setDeclarationNumber(const QString &number);
    void setIsSale(bool sale);
    void setPromisStatus(int status);
    void setHasFractial(bool fractial);
    void setNominator(int nominator);
    void setDenominator(int denominator);
    void setLabel(const QString &text);

    void parseBarcode(const QString &code);
    bool save();
    void setAgentData(const QVariantMap &map);
    void setIndustryProps(const QVariantList &props);
    void setIndustryProps(const QList<IndustryProperty> &props);
    void checkLabel(int flags);

signals:
    void finish();
    void saveData(int index, const QVariantMap &data);
    void indexChanged();
    void dataChanged();
    void opTypeModelChanged();
    void vatModelChanged();
    void payTypeModelChanged();
    void opTypeChanged();
    void opTypeIndexChanged();
    void nameChanged();
    void vatRateChanged();
    void payTypeChanged();
    void priceChanged();
    void priceForUnitChanged();
    void quantityChanged();
    void industryPropsChanged();
    void additionalParamChanged();
    void exciseTaxChanged();
    void countryCodeChanged();
    void declarationNumberChanged();
    void isExciseChanged();
    void isSaleChanged();
    void promisStatusChanged();
    void itemUnitModelChanged();
    void itemUnitChanged();
    void hasFractialChanged();
    void nominatorChanged();
    void denominatorChanged();
    void labelChanged();
    void needCheckLabel();
    void canSkipB5Changed();

private:
    void fillOpTypeModel();
    void fillItemUnitModel();
    // The code's product code into the position, for a code the register does not check.
    void takeProductCode();

    int index_ = -1;
    QVariantList opTypeModel_;
    QVariantList itemUnitModel_;
    ReceiptOperation operation_;
    CashboxStatusWrapper *status_ = nullptr;
    bool isSale_ = true;
    int promisStatus_ = Piece;
    LabelCode labelCode_;
};

#endif // RECEIPTOPERATIONWRAPPER_H
