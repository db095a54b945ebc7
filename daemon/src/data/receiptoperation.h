#ifndef RECEIPTOPERATION_H
#define RECEIPTOPERATION_H

#include "data/labelcheckresult.h"
#include "data/quantityfraction.h"
#include "data/simplereceiptoperation.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// A receipt item of marked goods: the plain item with the outcome of the marking-code check, an
// optional fraction of a pack with the pack or part price the item's price follows from, the
// check flags (tag 2106) and the control code of the marking code (tag 2115).
//
// Price: a price given outright wins; otherwise, with a valid fraction n/d, the price of n/d of
// the pack, or else n times the part price. The derived price is worked out exactly and rounded
// once to kopecks (above one half up, below down, exactly one half to the even neighbour); a
// price beyond the 64-bit range makes the item invalid.
class ReceiptOperation : public SimpleReceiptOperation
{
public:
    static constexpr quint16 TAG_LABEL_DATA = 2007;
    static constexpr quint16 TAG_LABEL_BYTES = 2000;
    static constexpr quint16 TAG_CONTROL_CODE = 2115;

    ReceiptOperation();
    explicit ReceiptOperation(const QVariantMap &map);
    ReceiptOperation(const ReceiptOperation &other);
    // Leaves the source's optional fields empty.
    ReceiptOperation(ReceiptOperation &&other) noexcept;
    ReceiptOperation &operator=(const ReceiptOperation &other);
    // Exchanges the optional fields and the control code with the source.
    ReceiptOperation &operator=(ReceiptOperation &&other) noexcept;
    ~ReceiptOperation() override;

    // skipB takes no part.
    bool operator==(const ReceiptOperation &other) const;
    bool operator!=(const ReceiptOperation &other) const;

    using SimpleReceiptOperation::isValid;
    bool isValid(CoreApiConst::ErrorCode &code, QString &text) const override;
    bool hasPrice() const override;
    FixNumber price() const override;
    // The check result's unit when it is a valid one, else the item's own.
    fdf::ItemUnit unit() const override;
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    void parseMap(const QVariantMap &map, CoreApiConst::ErrorCode *err = nullptr) override;
    Tlv toTlv() const override;
    void clean() override;
    // No quantity check here: isValid asks for a positive quantity itself.
    bool checkSums(CoreApiConst::ErrorCode &code, QString &text) const override;
    void parseChildTlv(const Tlv &tlv) override;

    // 0.00 when unset.
    FixNumber priceForPack() const;
    void setPriceForPack(const std::optional<FixNumber> &price);
    // Kept only at two decimals and not negative; anything else clears the pack price.
    void setPriceForPack(const FixNumber &price);
    // The price of one part of the pack.
    std::optional<FixNumber> priceForUnit() const { return priceForPart_; }
    void setPriceForUnit(const std::optional<FixNumber> &price);
    std::optional<QuantityFraction> fraction() const { return fraction_; }
    void setFraction(const std::optional<QuantityFraction> &fraction) { fraction_ = fraction; }

    std::optional<LabelCheckResult> labelCheckResult() const { return labelCheckResult_; }
    // A result also sets the quantity (1 when it has none), the unit (0 when it has none), the
    // fraction and the flags from it; an empty one only clears the result.
    void setLabelCheckResult(const std::optional<LabelCheckResult> &result);
    // A held check result and a valid marking code inside it.
    bool hasLabelCheckResult() const;
    // hasLabelCheckResult, or else a valid product code.
    bool isLabled() const;

    // The check result's flags while one is held, else the item's own.
    CheckLabelFlags checkLabelFlags() const;
    void setCheckLabelFlags(const CheckLabelFlags &flags) { checkLabelFlags_ = flags; }
    const QString &controlCode() const { return controlCode_; }
    void setControlCode(const QString &code) { controlCode_ = code; }
    bool skipB() const { return skipB_; }
    void setSkipB(bool skip) { skipB_ = skip; }

    // Marked-goods data, STLV 2007: the code bytes (2000), its type (2100), the product id
    // (2101) and the planned status (2110). An empty record without a valid check result.
    Tlv labelDataTlv() const;
    // The check result's records 2114, 2106, 2109, 2105, 2005; none without a result.
    Tlv::Stlv labelCheckResultTlvs() const;

private:
    // The fraction when it is set and valid.
    std::optional<QuantityFraction> validFraction() const;
    // The price that follows from the fraction; empty without a valid fraction and a pack or
    // part price. fits (may be null) is false when the price does not fit 64 bits; the price
    // is then 0.00.
    std::optional<FixNumber> derivedPrice(bool *fits) const;
    // price(), with fits as for derivedPrice.
    FixNumber itemPrice(bool *fits) const;
    void addMarkedKeys(QVariantMap &map, bool external) const;
    void appendMarkingTlvs(Tlv::Stlv &list) const;

    std::optional<FixNumber> priceForPack_;
    std::optional<FixNumber> priceForPart_;
    std::optional<LabelCheckResult> labelCheckResult_;
    std::optional<QuantityFraction> fraction_;
    CheckLabelFlags checkLabelFlags_;
    QString controlCode_;
    bool skipB_ = false;
};

#endif // RECEIPTOPERATION_H
