#ifndef SIMPLERECEIPTOPERATION_H
#define SIMPLERECEIPTOPERATION_H

#include "data/agentdata.h"
#include "data/coreapiconst.h"
#include "data/fdfconstants.h"
#include "data/productcode.h"
#include "fs/tlv.h"
#include "utils/fixedmath.h"
#include "utils/fixnumber.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One item (subject of calculation) of a receipt or correction receipt: what is sold, how much
// and at which price, its VAT, payment method, agent and supplier requisites, excise, origin,
// measure unit, product code and industry requisites. The fiscal storage gets it as the
// structured record 1059.
//
// Money is held at multiplier 100, the quantity at multiplier 100000. Optional fields are
// either absent or set; the map forms write only what is set.
//
// The class calls its own virtual operations through the object, so that the marked item that
// derives from it takes part with its overrides: isValid() runs isValid(code, message), which
// runs the check* steps; checkSums uses hasPrice and price; calcCost, priceVat, toTlv and
// toExternalMap use price; toMap and toExternalMap use unit; parseTlvList uses clean and
// parseChildTlv.
//
// A sum key that a request map carries but that cannot be read as a sum (a JSON number, a text
// that is not a number) is remembered: the field holds 0.00 as the reader gives it, and the
// item stays invalid (code 2) until the field is set again.
class SimpleReceiptOperation
{
public:
    // Tag of the item's structured record.
    static constexpr quint16 TAG = 1059;
    // Multipliers of money and of quantities.
    static constexpr quint32 MONEY_MULTIPLIER = fixedmath::MONEY_MULTIPLIER;
    static constexpr quint32 QUANTITY_MULTIPLIER = fixedmath::QUANTITY_MULTIPLIER;

    SimpleReceiptOperation();
    // The defaults, then this class's parseMap without an error pointer.
    explicit SimpleReceiptOperation(const QVariantMap &map);
    SimpleReceiptOperation(const SimpleReceiptOperation &other) = default;
    SimpleReceiptOperation(SimpleReceiptOperation &&other) noexcept = default;
    SimpleReceiptOperation &operator=(const SimpleReceiptOperation &other) = default;
    SimpleReceiptOperation &operator=(SimpleReceiptOperation &&other) noexcept = default;
    virtual ~SimpleReceiptOperation();

    // Every field with its counterpart, and the remembered unreadable sum keys.
    bool operator==(const SimpleReceiptOperation &other) const;
    bool operator!=(const SimpleReceiptOperation &other) const;

    // ---- Validation

    virtual bool isValid() const;
    // Stops at the first failed check with its result code and message; code 0 and an empty
    // message when every check passes.
    virtual bool isValid(CoreApiConst::ErrorCode &code, QString &message) const;

    // ---- Price

    virtual bool hasPrice() const;
    // The price when set, else 0 at multiplier 100.
    virtual FixNumber price() const;
    // Stored as it is; an empty value clears the price.
    virtual void setPrice(const std::optional<FixNumber> &price);
    // Kept only at multiplier 100 and not negative; any other number clears the price.
    virtual void setPrice(const FixNumber &price);

    virtual fdf::ItemUnit unit() const;

    // ---- Map forms

    // Sums as FixNumber maps; only what is set and valid.
    virtual QVariantMap toMap() const;
    // Sums as decimal texts, the computed ones included.
    virtual QVariantMap toExternalMap() const;
    // Cleans, then reads every key; never stops early. The error, when given, ends as 2 when a
    // sum could not be read, else 0.
    virtual void parseMap(const QVariantMap &map, CoreApiConst::ErrorCode *error = nullptr);

    // ---- Fiscal record

    virtual Tlv toTlv() const;
    // Cleans, then reads each child record of a record 1059 in order.
    virtual void parseTlvList(const Tlv::Stlv &list);

    // Quantity 0 at multiplier 100000, payment method 4, everything else empty.
    virtual void clean();

    // ---- Quantity steps

    // One whole unit more. False, with the quantity unchanged, when the result would not fit
    // 64 bits.
    virtual bool incQuantity();
    // One whole unit less, only while the quantity stays above zero. False, with the quantity
    // unchanged, when no step was made.
    virtual bool decQuantity();

    // ---- Steps of isValid; each sets the code and the message only when it fails.

    virtual bool checkSums(CoreApiConst::ErrorCode &code, QString &message) const;
    virtual bool checkAgentData(CoreApiConst::ErrorCode &code, QString &message) const;
    virtual bool checkOrigin(CoreApiConst::ErrorCode &code, QString &message) const;
    virtual bool checkIndustryProperties(CoreApiConst::ErrorCode &code, QString &message) const;

    // Reads one child record of a record 1059; an unknown tag is logged and skipped.
    virtual void parseChildTlv(const Tlv &tlv);

    // ---- Sums

    // price times quantity, exact, then rounded once to multiplier 100 (half to even on the
    // whole remainder). ok (may be null) is false when the cost does not fit 64 bits; the cost
    // is then 0.
    FixNumber calcCost(bool *ok = nullptr) const;
    // The cost when set, else calcCost.
    FixNumber cost() const;
    // Stored as it is; an empty value clears the cost.
    void setCost(const std::optional<FixNumber> &cost);
    // Kept only at multiplier 100 and not negative; any other number clears the cost.
    void setCost(const FixNumber &cost);
    // The VAT of the price when given, else computed from the price at the item's rate.
    FixNumber priceVat() const;
    void setPriceVat(const std::optional<FixNumber> &priceVat);
    // The VAT of the cost when given, else computed from the cost at the item's rate.
    FixNumber costVat() const;
    void setCostVat(const std::optional<FixNumber> &costVat);
    // costVat with "." and all decimals; empty for 0% and without VAT.
    QString costVatText() const;

    // ---- Accessors

    const FixNumber &quantity() const { return quantity_; }
    void setQuantity(const FixNumber &quantity);
    QString name() const { return name_; }
    void setName(const QString &name) { name_ = name; }
    QString additionalParam() const { return additionalParam_; }
    void setAdditionalParam(const QString &param) { additionalParam_ = param; }
    fdf::VatRate vatRate() const { return vatRate_; }
    void setVatRate(fdf::VatRate rate) { vatRate_ = rate; }
    fdf::ReceiptOperationType type() const { return type_; }
    void setType(fdf::ReceiptOperationType type) { type_ = type; }
    fdf::ItemPaymentType paymentType() const { return paymentType_; }
    void setPaymentType(fdf::ItemPaymentType type) { paymentType_ = type; }
    fdf::ItemPayAgentFlag agentFlag() const { return agentFlag_; }
    void setAgentFlag(fdf::ItemPayAgentFlag flag) { agentFlag_ = flag; }
    std::optional<AgentData> agentData() const { return agentData_; }
    void setAgentData(const std::optional<AgentData> &data) { agentData_ = data; }
    std::optional<ProviderData> providerData() const { return providerData_; }
    void setProviderData(const std::optional<ProviderData> &data) { providerData_ = data; }
    QString providerInn() const { return providerInn_; }
    void setProviderInn(const QString &inn) { providerInn_ = inn; }
    std::optional<FixNumber> exciseTax() const { return exciseTax_; }
    void setExciseTax(const std::optional<FixNumber> &tax);
    QString countryCode() const { return countryCode_; }
    void setCountryCode(const QString &code) { countryCode_ = code; }
    QString declarationNumber() const { return declarationNumber_; }
    void setDeclarationNumber(const QString &number) { declarationNumber_ = number; }
    void setUnit(fdf::ItemUnit unit) { unit_ = unit; }
    std::optional<ProductCode> productCode() const { return productCode_; }
    void setCode(const std::optional<ProductCode> &code) { productCode_ = code; }
    QList<IndustryProperty> industryProperties() const { return industryProperties_; }
    void setIndustryProperties(const QList<IndustryProperty> &properties)
    {
        industryProperties_ = properties;
    }

    // The sum keys of the last map read whose values could not be read as sums, in reading
    // order; a setter of the field takes its key off the list.
    const QStringList &badSumKeys() const { return badSumKeys_; }

    static bool isValidType(fdf::ReceiptOperationType type);
    static bool isValidPaymentType(fdf::ItemPaymentType type);
    static bool isValidVatRate(fdf::VatRate rate);

protected:
    // A sum of the map by FormatUtils::parseSumm. A value that the key holds but that cannot be
    // read is remembered under its key; ok becomes false on any error, a missing key included.
    FixNumber readSum(const QVariantMap &map, const QString &key, quint32 digits, bool &ok);
    // readSum into an optional field, only when the map carries the key.
    void readOptionalSum(const QVariantMap &map, const QString &key, quint32 digits,
                         std::optional<FixNumber> &field, bool &ok);
    void forgetBadSum(const QString &key);

private:
    FixNumber quantity_;
    QString name_;
    std::optional<FixNumber> cost_;
    std::optional<FixNumber> price_;
    QString additionalParam_;
    std::optional<FixNumber> priceVat_;
    fdf::VatRate vatRate_ = fdf::VatRate::None;
    std::optional<FixNumber> costVat_;
    fdf::ReceiptOperationType type_ = fdf::ReceiptOperationType::None;
    fdf::ItemPaymentType paymentType_ = fdf::ItemPaymentType::FullPayment;
    fdf::ItemPayAgentFlag agentFlag_ = fdf::ItemPayAgentFlag::NoAgent;
    std::optional<AgentData> agentData_;
    std::optional<ProviderData> providerData_;
    QString providerInn_;
    std::optional<FixNumber> exciseTax_;
    QString countryCode_;
    QString declarationNumber_;
    fdf::ItemUnit unit_ = fdf::ItemUnit::Piece;
    std::optional<ProductCode> productCode_;
    QList<IndustryProperty> industryProperties_;

    QStringList badSumKeys_;
    // The first one-byte key of the last map read whose value was no byte (a fraction, or
    // outside 0 to 255); empty when there was none.
    QString badByteKey_;
};

#endif // SIMPLERECEIPTOPERATION_H
