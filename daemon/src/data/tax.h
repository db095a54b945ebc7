#ifndef TAX_H
#define TAX_H

#include "data/coreapiconst.h"
#include "data/fdfconstants.h"
#include "fs/tlv.h"
#include "utils/fixnumber.h"

#include <QString>

#include <array>
#include <optional>

// One VAT rate with what receipts and items need of it: percentage, the tags of its sums,
// its printable name and the VAT contained in an amount paid at that rate. Anything outside
// 1 to 12 is held as 0, no rate.
class Vat
{
public:
    Vat(fdf::VatRate rate = fdf::VatRate::None);
    Vat(const Vat &other) = default;
    Vat(Vat &&other) noexcept = default;
    Vat &operator=(const Vat &other) = default;
    Vat &operator=(Vat &&other) noexcept = default;
    ~Vat() = default;

    // The rate whose sum the record carries: either tag set of rates 1 to 6, or a 1119
    // record of rates 7 to 12. Any other record gives no rate.
    void parseTlv(const Tlv &tlv);

    fdf::VatRate rate() const { return rate_; }
    bool isValid() const;

    // Two values without a rate are never equal.
    bool operator==(const Vat &other) const;
    bool operator!=(const Vat &other) const;

    // In hundredths of a percent: 2000 is 20.00 %.
    quint32 percent() const;
    // The tag of the receipt's sum of this rate (1119 for rates 7 to 12), 0 for no rate.
    quint16 receiptTag() const;
    // The tag of the totals' sum of this rate; only rates 1 to 6 have one.
    quint16 totalsTag() const;
    // Empty for no VAT and for no rate.
    QString name() const;

    // The receipt's sum record of this rate; a null amount writes 0. No rate gives an empty
    // record, and so does a negative amount of rates 7 to 12.
    Tlv toTlv(const FixNumber *amount) const;
    // The same under the totals tag; empty for every rate but 1 to 6.
    Tlv toTotalsTlv(const FixNumber *amount) const;

    // The VAT contained in an amount paid at this rate, in kopecks (multiplier 100). Rates 0%
    // and without VAT give the amount itself, as receipts carry the paid sum for them. A
    // negative amount, or no rate, gives -0.01, the mark of an amount without a VAT sum; a zero
    // amount gives 0 at any rate.
    FixNumber vatOf(const FixNumber &amount) const;

private:
    fdf::VatRate rate_;
};

// The VAT sum of one of the rates 7 to 12, carried as record 1119 (rate 1199, sum 1120).
class ReceiptsVatAmount
{
public:
    ReceiptsVatAmount();
    ReceiptsVatAmount(quint8 rate, const FixNumber &amount);
    // The rate by the request-map key of its sum ("vat5", "vat7_107", ...); 0 for another key.
    ReceiptsVatAmount(const QString &key, const FixNumber &amount);
    ReceiptsVatAmount(const ReceiptsVatAmount &other) = default;
    ReceiptsVatAmount(ReceiptsVatAmount &&other) noexcept = default;
    ReceiptsVatAmount &operator=(const ReceiptsVatAmount &other) = default;
    ReceiptsVatAmount &operator=(ReceiptsVatAmount &&other) noexcept = default;
    ~ReceiptsVatAmount() = default;

    quint8 rate() const { return rate_; }
    // Stored as it is.
    void setRate(quint8 rate);
    // Stores the rate when it is 7 to 12, else 0; returns what it stored.
    fdf::VatRate setRate(fdf::VatRate rate);
    // Empty outside rates 7 to 12.
    QString rateKey() const;
    // The rate that a request-map key names; 0 for an unknown key.
    static quint8 rateOfKey(const QString &key);

    FixNumber amount() const { return amount_; }
    void setAmount(const FixNumber &amount);
    // A held amount of 0 or less is replaced whole. A positive one keeps its multiplier: the
    // given amount is rescaled to it (2.50 into 1.000 at multiplier 1000 gives 2.500).
    void updateAmount(const FixNumber &amount);

    // Rate 7 to 12 and an amount of 0 or more.
    bool isValid() const;
    bool isValid(CoreApiConst::ErrorCode &code, QString &message) const;
    void clean();

    bool operator==(const ReceiptsVatAmount &other) const;
    bool operator!=(const ReceiptsVatAmount &other) const;

    // Record 1119 for a valid entry, else an empty record.
    Tlv toTlv() const;
    void parseTlv(const Tlv &tlv);

private:
    quint8 rate_;
    FixNumber amount_;
};

// The six optional VAT sums of rates 7 to 12 of one receipt, carried as record 1115 with one
// record 1119 per filled slot.
class ReceiptsVatAmounts
{
public:
    using Slot = std::optional<ReceiptsVatAmount>;

    ReceiptsVatAmounts() = default;
    ReceiptsVatAmounts(const ReceiptsVatAmounts &other) = default;
    ReceiptsVatAmounts(ReceiptsVatAmounts &&other) noexcept = default;
    ReceiptsVatAmounts &operator=(const ReceiptsVatAmounts &other) = default;
    ReceiptsVatAmounts &operator=(ReceiptsVatAmounts &&other) noexcept = default;
    ~ReceiptsVatAmounts() = default;

    bool isEmpty() const;
    // At least one filled slot, and every filled slot valid.
    bool isValid() const;

    Slot vat5() const { return slots_[0]; }
    Slot vat7() const { return slots_[1]; }
    Slot vat5_105() const { return slots_[2]; }
    Slot vat7_107() const { return slots_[3]; }
    Slot vat22() const { return slots_[4]; }
    Slot vat22_122() const { return slots_[5]; }
    void setVat5(const Slot &value) { slots_[0] = value; }
    void setVat7(const Slot &value) { slots_[1] = value; }
    void setVat5_105(const Slot &value) { slots_[2] = value; }
    void setVat7_107(const Slot &value) { slots_[3] = value; }
    void setVat22(const Slot &value) { slots_[4] = value; }
    void setVat22_122(const Slot &value) { slots_[5] = value; }

    // Rates 7 to 12 only: a filled slot is updated (ReceiptsVatAmount::updateAmount), an empty
    // one filled.
    void setAmount(quint8 rate, const FixNumber &amount);
    void clean();

    bool operator==(const ReceiptsVatAmounts &other) const;
    bool operator!=(const ReceiptsVatAmounts &other) const;

    // Record 1115 when valid, else an empty record.
    Tlv toTlv() const;
    // Empties every slot, then reads a 1115 record; invalid entries are dropped, a later entry
    // of a rate replaces an earlier one.
    void parseTlv(const Tlv &tlv);

private:
    static int slotOf(quint8 rate);

    std::array<Slot, 6> slots_;
};

#endif // TAX_H
