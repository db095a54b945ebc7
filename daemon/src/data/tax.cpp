/*
 * Converts VAT rates and VAT sums to and from fiscal records, and computes the VAT contained in an
 * amount. One table indexed by rate number supplies tags, names and keys. Rates 1 to 6 have a flat
 * record of their own, while rates 7 to 12 share record 1119, which nests the rate beside the sum,
 * so Vat hands those to ReceiptsVatAmount. ReceiptsVatAmounts keeps one slot for each of these six
 * rates and wraps the filled ones in a single outer record. Both of these classes write an empty
 * record while they are invalid, and their parsers clean before reading.
 */
#include "data/tax.h"

#include "data/recordhelpers.h"
#include "utils/fixedmath.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

using fdf::TAG_VAT_AMOUNTS;
constexpr quint16 TAG_VAT_AMOUNT = 1119;
using fdf::TAG_VAT_RATE;
constexpr quint16 TAG_VAT_SUM = 1120;

struct RateInfo
{
    const char *name;
    // In hundredths of a percent: 2000 is 20%. A calculated rate such as 20/120 carries the same
    // number, so this value alone does not tell the two kinds apart.
    quint32 percent;
    quint16 receiptTag;
    // 0 where the rate has no flat totals record; toTotalsTlv then returns an empty one.
    quint16 totalsTag;
    const char *key;
};

// Indexed by rate; entry 0 is no rate.
const RateInfo RATES[] = {
    {"", 0, 0, 0, ""},
    {"НДС 20%", 2000, 1102, 1139, ""},
    {"НДС 10%", 1000, 1103, 1140, ""},
    {"НДС 20/120", 2000, 1106, 1141, ""},
    {"НДС 10/110", 1000, 1107, 1142, ""},
    {"НДС 0%", 0, 1104, 1143, ""},
    {"", 0, 1105, 1183, ""},
    {"НДС 5%", 500, TAG_VAT_AMOUNT, 0, "vat5"},
    {"НДС 7%", 700, TAG_VAT_AMOUNT, 0, "vat7"},
    {"НДС 5/105", 500, TAG_VAT_AMOUNT, 0, "vat5_105"},
    {"НДС 7/107", 700, TAG_VAT_AMOUNT, 0, "vat7_107"},
    {"НДС 22%", 2200, TAG_VAT_AMOUNT, 0, "vat22"},
    {"НДС 22/122", 2200, TAG_VAT_AMOUNT, 0, "vat22_122"},
};

constexpr quint8 FIRST_RATE = 1;
constexpr quint8 FIRST_STRUCTURED_RATE = 7;
// These bounds guard every index into RATES and must move together with the table. The slot index
// and the switch in vatOf depend on the same numbering.
constexpr quint8 LAST_RATE = 12;

bool isRate(quint8 rate)
{
    return rate >= FIRST_RATE && rate <= LAST_RATE;
}

bool isStructuredRate(quint8 rate)
{
    return rate >= FIRST_STRUCTURED_RATE && rate <= LAST_RATE;
}

// A number outside 1 to 12 falls back to entry 0, whose zero tags make the record builders return
// an empty Tlv.
const RateInfo &infoOf(fdf::VatRate rate)
{
    const quint8 r = static_cast<quint8>(rate);
    return RATES[isRate(r) ? r : 0];
}

// Only the raw value is written, without its multiplier, so the amount has to be at the multiplier
// the reader assumes. A null amount writes 0.
Tlv vlnRecord(quint16 tag, const FixNumber *amount)
{
    return Tlv::fromVln(tag, amount ? amount->value() : 0);
}

} // namespace

// ---- Vat ----

Vat::Vat(fdf::VatRate rate)
    : rate_(isRate(static_cast<quint8>(rate)) ? rate : fdf::VatRate::None)
{}

void Vat::parseTlv(const Tlv &tlv)
{
    rate_ = fdf::VatRate::None;
    const quint16 tag = tlv.tag();
    if (tag == 0)
        return;
    // Six rates share this tag, so the rate has to be read from inside the record. An unreadable
    // one comes back as 0, which the Vat constructor turns into None.
    if (tag == TAG_VAT_AMOUNT) {
        ReceiptsVatAmount entry;
        entry.parseTlv(tlv);
        rate_ = Vat(static_cast<fdf::VatRate>(entry.rate())).rate();
        return;
    }
    // Either tag identifies the rate: 1102 and 1139 both give rate 1. An unknown tag leaves the
    // None set above.
    for (quint8 r = FIRST_RATE; r < FIRST_STRUCTURED_RATE; ++r) {
        if (RATES[r].receiptTag == tag || RATES[r].totalsTag == tag) {
            rate_ = static_cast<fdf::VatRate>(r);
            return;
        }
    }
}

bool Vat::isValid() const
{
    return isRate(static_cast<quint8>(rate_));
}

bool Vat::operator==(const Vat &other) const
{
    // Without a valid rate the result is false even against itself, so two None values compare as
    // different.
    return isValid() && rate_ == other.rate_;
}

bool Vat::operator!=(const Vat &other) const
{
    return !(*this == other);
}

quint32 Vat::percent() const
{
    return infoOf(rate_).percent;
}

quint16 Vat::receiptTag() const
{
    return infoOf(rate_).receiptTag;
}

quint16 Vat::totalsTag() const
{
    return infoOf(rate_).totalsTag;
}

QString Vat::name() const
{
    return QString::fromUtf8(infoOf(rate_).name);
}

Tlv Vat::toTlv(const FixNumber *amount) const
{
    const quint16 tag = receiptTag();
    if (tag == 0)
        return Tlv();
    // On this path a negative amount yields an empty record, because ReceiptsVatAmount checks
    // itself; the flat path below writes the value unchecked.
    if (tag == TAG_VAT_AMOUNT)
        return ReceiptsVatAmount(static_cast<quint8>(rate_), amount ? *amount : FixNumber())
            .toTlv();
    return vlnRecord(tag, amount);
}

Tlv Vat::toTotalsTlv(const FixNumber *amount) const
{
    const quint16 tag = totalsTag();
    return tag == 0 ? Tlv() : vlnRecord(tag, amount);
}

FixNumber Vat::vatOf(const FixNumber &amount) const
{
    FixNumber result = fixedmath::money(0);
    // Tested before the rate, so a zero amount gives 0 even when no rate is set.
    if (amount.value() == 0)
        return result;
    if (amount.value() < 0 || !isValid()) {
        // The raw value -1 marks a failure; callers have to tell it from a real sum by its sign.
        result.setValue(-1);
        return result;
    }
    // Through doubles on purpose: the single factors are the doubles of 1 - 100/(100 + p) and the
    // calculated rates multiply first and divide second, so that the VAT sum is, to the kopeck,
    // the one the register's other programs compute for the same amount.
    const double d = amount.toDouble();
    double vat = 0.0;
    switch (rate_) {
    case fdf::VatRate::Vat0:
    case fdf::VatRate::NoVat:
        // For these two rates the result is the whole amount, not 0.
        return amount;
    case fdf::VatRate::Vat20:
        vat = d * 0.16666666666666663;
        break;
    case fdf::VatRate::Vat10:
        vat = d * 0.09090909090909094;
        break;
    case fdf::VatRate::Vat20_120:
        // Evaluated left to right in doubles: 120.00 gives 2400 / 120 = 20. Parentheses around 20
        // / 120 would make it an integer division and the VAT 0.
        vat = d * 20 / 120;
        break;
    case fdf::VatRate::Vat10_110:
        vat = d * 10 / 110;
        break;
    case fdf::VatRate::Vat5:
        vat = d * 0.04761904761904767;
        break;
    case fdf::VatRate::Vat7:
        vat = d * 0.06542056074766356;
        break;
    case fdf::VatRate::Vat5_105:
        vat = d * 5 / 105;
        break;
    case fdf::VatRate::Vat7_107:
        vat = d * 7 / 107;
        break;
    case fdf::VatRate::Vat22:
        vat = d * 0.180327868852459;
        break;
    case fdf::VatRate::Vat22_122:
        vat = d * 22 / 122;
        break;
    case fdf::VatRate::None:
        break;
    }
    result.setDouble(vat);
    return result;
}

// ---- ReceiptsVatAmount ----

ReceiptsVatAmount::ReceiptsVatAmount()
    : rate_(0)
{}

ReceiptsVatAmount::ReceiptsVatAmount(quint8 rate, const FixNumber &amount)
    : rate_(rate),
      amount_(amount)
{}

ReceiptsVatAmount::ReceiptsVatAmount(const QString &key, const FixNumber &amount)
    : rate_(rateOfKey(key)),
      amount_(amount)
{}

void ReceiptsVatAmount::setRate(quint8 rate)
{
    // Stored unchecked, unlike the overload below, which turns a rate outside 7 to 12 into 0 and
    // returns what it kept. isValid catches a bad number later.
    rate_ = rate;
}

fdf::VatRate ReceiptsVatAmount::setRate(fdf::VatRate rate)
{
    const quint8 r = static_cast<quint8>(rate);
    rate_ = isStructuredRate(r) ? r : 0;
    return static_cast<fdf::VatRate>(rate_);
}

QString ReceiptsVatAmount::rateKey() const
{
    return isStructuredRate(rate_) ? QString::fromLatin1(RATES[rate_].key) : QString();
}

// Exact, case-sensitive match: "vat22" gives 11, and an unknown key gives 0, which leaves the
// entry invalid.
quint8 ReceiptsVatAmount::rateOfKey(const QString &key)
{
    if (key.isEmpty())
        return 0;
    for (quint8 r = FIRST_STRUCTURED_RATE; r <= LAST_RATE; ++r) {
        if (key == QLatin1String(RATES[r].key))
            return r;
    }
    return 0;
}

void ReceiptsVatAmount::setAmount(const FixNumber &amount)
{
    amount_ = amount;
}

// Replaces the amount, never adds to it. A positive amount already held fixes the multiplier, and
// the new one is rescaled to it.
void ReceiptsVatAmount::updateAmount(const FixNumber &amount)
{
    if (amount_.value() <= 0 || amount_.multiplier() == 0)
        amount_ = amount;
    else
        amount_ = amount.rescaled(amount_.multiplier());
}

bool ReceiptsVatAmount::isValid() const
{
    return isStructuredRate(rate_) && amount_.value() >= 0;
}

bool ReceiptsVatAmount::isValid(CoreApiConst::ErrorCode &code, QString &message) const
{
    code = CoreApiConst::Ok;
    message.clear();
    // The rate is checked first, so an entry with both faults reports the rate. A sum of 0 passes.
    if (!isStructuredRate(rate_))
        return record::fail(
            code, message, CoreApiConst::ErrBadVatRate,
            record::tr("Значение реквизита 1199 в составе 1119 может быть 7, 8, 9, 10, 11 или 12"));
    if (amount_.value() < 0)
        return record::fail(code, message, CoreApiConst::ErrBadSumFormat,
                            record::tr("Значение реквизита 1120 не может быть меньше 0"));
    return true;
}

void ReceiptsVatAmount::clean()
{
    rate_ = 0;
    amount_ = FixNumber();
}

bool ReceiptsVatAmount::operator==(const ReceiptsVatAmount &other) const
{
    return rate_ == other.rate_ && amount_ == other.amount_;
}

bool ReceiptsVatAmount::operator!=(const ReceiptsVatAmount &other) const
{
    return !(*this == other);
}

Tlv ReceiptsVatAmount::toTlv() const
{
    if (!isValid())
        return Tlv();
    return Tlv::fromStlv(TAG_VAT_AMOUNT, {Tlv::fromUInt8(TAG_VAT_RATE, rate_),
                                          Tlv::fromVln(TAG_VAT_SUM, amount_.value())});
}

void ReceiptsVatAmount::parseTlv(const Tlv &tlv)
{
    clean();
    if (tlv.tag() != TAG_VAT_AMOUNT)
        return;
    const Tlv::Stlv children = tlv.toStlv();
    for (const Tlv &child : children) {
        switch (child.tag()) {
        case TAG_VAT_RATE: {
            const quint8 r = child.toUInt8();
            // Rates 1 to 6 are refused here too, since they have flat records.
            rate_ = isStructuredRate(r) ? r : 0;
            break;
        }
        case TAG_VAT_SUM:
            amount_ = fixedmath::money(child.toVln());
            break;
        default:
            qWarning().noquote() << "UNSUPPORTED TAG " + QString::number(child.tag());
            break;
        }
        qWarning().noquote() << "VAT amount child" << child.tag() << "length" << child.length()
                             << (isValid() ? "true" : "false");
    }
}

// ---- ReceiptsVatAmounts ----

int ReceiptsVatAmounts::slotOf(quint8 rate)
{
    // Rate 7 maps to slot 0 and rate 12 to slot 5; -1 must be ruled out before indexing.
    return isStructuredRate(rate) ? rate - FIRST_STRUCTURED_RATE : -1;
}

bool ReceiptsVatAmounts::isEmpty() const
{
    for (const Slot &slot : slots_) {
        if (slot)
            return false;
    }
    return true;
}

// At least one slot must be filled and each filled one valid. A single bad entry therefore keeps
// toTlv from writing any of them.
bool ReceiptsVatAmounts::isValid() const
{
    bool filled = false;
    for (const Slot &slot : slots_) {
        if (!slot)
            continue;
        if (!slot->isValid())
            return false;
        filled = true;
    }
    return filled;
}

void ReceiptsVatAmounts::setAmount(quint8 rate, const FixNumber &amount)
{
    const int index = slotOf(rate);
    // A rate outside 7 to 12 is dropped silently.
    if (index < 0)
        return;
    Slot &slot = slots_[index];
    if (slot)
        slot->updateAmount(amount);
    else
        slot = ReceiptsVatAmount(rate, amount);
}

void ReceiptsVatAmounts::clean()
{
    for (Slot &slot : slots_)
        slot.reset();
}

bool ReceiptsVatAmounts::operator==(const ReceiptsVatAmounts &other) const
{
    return slots_ == other.slots_;
}

bool ReceiptsVatAmounts::operator!=(const ReceiptsVatAmounts &other) const
{
    return !(*this == other);
}

Tlv ReceiptsVatAmounts::toTlv() const
{
    if (!isValid())
        return Tlv();
    Tlv::Stlv children;
    // Children come out in ascending rate order, whatever the order they were set in.
    for (const Slot &slot : slots_) {
        if (slot)
            children.append(slot->toTlv());
    }
    return Tlv::fromStlv(TAG_VAT_AMOUNTS, children);
}

void ReceiptsVatAmounts::parseTlv(const Tlv &tlv)
{
    clean();
    if (tlv.tag() != TAG_VAT_AMOUNTS)
        return;
    const Tlv::Stlv children = tlv.toStlv();
    for (const Tlv &child : children) {
        qWarning().noquote() << "VAT amounts child" << child.tag() << "length" << child.length();
        ReceiptsVatAmount entry;
        entry.parseTlv(child);
        // The validity check also keeps slotOf from returning -1. Invalid children are skipped,
        // and of two for the same rate the later one wins.
        if (entry.isValid())
            slots_[slotOf(entry.rate())] = entry;
    }
}
