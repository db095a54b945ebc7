/*
 * Adds marking data to a plain receipt item: pack and part prices, a quantity fraction and the
 * result of a label check. Where two sources exist, a fixed precedence applies: a price given
 * outright beats one derived from the fraction, and a valid unit from the check result beats the
 * item's own. Setting a check result also copies its quantity, unit, fraction and flags into the
 * item, whereas parseMap clears the item and stores the result without that copying. The map and
 * record writers take the base's output, strip what marking replaces and append their own values.
 */
#include "data/receiptoperation.h"

#include "data/fdfnames.h"
#include "data/recordhelpers.h"

#include <QCoreApplication>

#include <limits>
#include <utility>

namespace {

using fixedmath::Int128;
using fixedmath::money;

// addMarkedKeys writes these keys and parseMap reads them back, except "unit", which the base
// reads. A changed key has to suit both directions.
const QString KEY_PRICE_FOR_PACK = QStringLiteral("priceForPack");
const QString KEY_PRICE_FOR_PART = QStringLiteral("priceForPart");
const QString KEY_FRACTION = QStringLiteral("fraction");
const QString KEY_CHECK_LABEL_FLAGS = QStringLiteral("checkLabelFlags");
const QString KEY_UNIT = QStringLiteral("unit");
const QString KEY_CRC = QStringLiteral("crc");
const QString KEY_SKIP_B = QStringLiteral("skipB");
const QString KEY_LABEL_CHECK_RESULT = QStringLiteral("labelCheckResult");

using fdf::TAG_ITEM_UNIT;
constexpr quint16 TAG_PRODUCT_STATUS = 2110;

using fixedmath::MONEY_DIGITS;
using record::fail;
using record::tr;

} // namespace

ReceiptOperation::ReceiptOperation() = default;

// The null error pointer means that a badly written sum is not reported to whoever constructs from
// a map.
ReceiptOperation::ReceiptOperation(const QVariantMap &map)
{
    ReceiptOperation::parseMap(map, nullptr);
}

ReceiptOperation::ReceiptOperation(const ReceiptOperation &other) = default;

// std::move(other) hands over the base part, so the members below can still be taken from other. A
// moved-from optional would stay engaged; std::exchange leaves the source without prices, fraction
// or result.
ReceiptOperation::ReceiptOperation(ReceiptOperation &&other) noexcept
    : SimpleReceiptOperation(std::move(other)),
      priceForPack_(std::exchange(other.priceForPack_, std::nullopt)),
      priceForPart_(std::exchange(other.priceForPart_, std::nullopt)),
      labelCheckResult_(std::exchange(other.labelCheckResult_, std::nullopt)),
      fraction_(std::exchange(other.fraction_, std::nullopt)),
      checkLabelFlags_(other.checkLabelFlags_),
      controlCode_(std::move(other.controlCode_)),
      skipB_(other.skipB_)
{}

ReceiptOperation &ReceiptOperation::operator=(const ReceiptOperation &other) = default;

ReceiptOperation &ReceiptOperation::operator=(ReceiptOperation &&other) noexcept
{
    // Without this test the base would be moved into itself.
    if (this == &other)
        return *this;
    SimpleReceiptOperation::operator=(std::move(other));
    // The swaps leave this item's former values in the source, which is therefore not empty
    // afterwards, unlike after the move constructor.
    std::swap(priceForPack_, other.priceForPack_);
    std::swap(priceForPart_, other.priceForPart_);
    std::swap(labelCheckResult_, other.labelCheckResult_);
    std::swap(fraction_, other.fraction_);
    std::swap(controlCode_, other.controlCode_);
    checkLabelFlags_ = other.checkLabelFlags_;
    skipB_ = other.skipB_;
    return *this;
}

ReceiptOperation::~ReceiptOperation() = default;

// skipB_ takes no part: items that differ just in it are equal.
bool ReceiptOperation::operator==(const ReceiptOperation &other) const
{
    // The base compares the product code too.
    return SimpleReceiptOperation::operator==(other) && priceForPack_ == other.priceForPack_
           && priceForPart_ == other.priceForPart_ && labelCheckResult_ == other.labelCheckResult_
           && fraction_ == other.fraction_ && checkLabelFlags_ == other.checkLabelFlags_
           && controlCode_ == other.controlCode_;
}

bool ReceiptOperation::operator!=(const ReceiptOperation &other) const
{
    return !(*this == other);
}

// ---- Price

std::optional<QuantityFraction> ReceiptOperation::validFraction() const
{
    // An invalid fraction stays stored but counts as none for the price, the checks and the map.
    // Code here that needs a usable denominator goes through this method.
    if (fraction_ && fraction_->isValid())
        return fraction_;
    return std::nullopt;
}

// Has three outcomes: no value when there is no valid fraction or no pack or part price, zero with
// *fits false when the sum does not fit, otherwise the price. A pack at 120.00 and fraction 3/10
// give 12000 * 3 / 10 = 3600 kopecks, or 36.00; without a pack price, a part price of 5.00 gives 3
// * 5.00 = 15.00.
std::optional<FixNumber> ReceiptOperation::derivedPrice(bool *fits) const
{
    if (fits)
        *fits = true;
    const std::optional<QuantityFraction> fraction = validFraction();
    if (!fraction || (!priceForPack_ && !priceForPart_))
        return std::nullopt;
    bool ok = true;
    FixNumber result;
    // The pack price wins when both are set; the part price is then not looked at.
    if (priceForPack_) {
        // n/d of the pack price in kopecks, worked out exactly and rounded once.
        const FixNumber pack =
            fixedmath::exactProduct(*priceForPack_, FixNumber(1, qint64(1)), MONEY_MULTIPLIER, &ok);
        // The pack value is widened before the multiplication, so the product may exceed 64 bits
        // as long as the quotient fits again.
        const Int128 share = fixedmath::roundedQuotient(
            Int128(pack.value()) * fraction->nominator(), fraction->denominator());
        ok = ok && fixedmath::fitsInt64(share);
        result = FixNumber(MONEY_MULTIPLIER, ok ? qint64(share) : qint64(0));
    } else {
        // n parts at the part price, at the part price's multiplier.
        result = fixedmath::exactProduct(*priceForPart_, FixNumber(1, fraction->nominator()),
                                         priceForPart_->multiplier(), &ok);
    }
    // Returns zero and not an empty optional, so hasPrice stays true and checkSums reports a bad
    // price instead of a missing one.
    if (!ok) {
        if (fits)
            *fits = false;
        return money(0);
    }
    return result;
}

bool ReceiptOperation::hasPrice() const
{
    return SimpleReceiptOperation::hasPrice() || derivedPrice(nullptr).has_value();
}

// Zero with *fits true can mean a real zero or no price at all; hasPrice tells them apart.
FixNumber ReceiptOperation::itemPrice(bool *fits) const
{
    if (fits)
        *fits = true;
    // A price given outright wins over the one of the fraction.
    if (SimpleReceiptOperation::hasPrice())
        return SimpleReceiptOperation::price();
    return derivedPrice(fits).value_or(money(0));
}

// A derived price that does not fit shows as zero here. checkSums calls itemPrice directly to
// notice that case.
FixNumber ReceiptOperation::price() const
{
    return itemPrice(nullptr);
}

FixNumber ReceiptOperation::priceForPack() const
{
    return priceForPack_.value_or(money(0));
}

void ReceiptOperation::setPriceForPack(const std::optional<FixNumber> &price)
{
    priceForPack_ = price;
    forgetBadSum(KEY_PRICE_FOR_PACK);
}

// A negative amount or one at another multiplier clears the stored price instead of leaving the
// old one in place.
void ReceiptOperation::setPriceForPack(const FixNumber &price)
{
    // The explicit optional selects the other overload; passing the plain FixNumber would call
    // this method again without end.
    if (price.multiplier() == MONEY_MULTIPLIER && price.value() >= 0)
        setPriceForPack(std::optional<FixNumber>(price));
    else
        setPriceForPack(std::optional<FixNumber>());
}

// Takes the value as it is, with no test of sign or multiplier. derivedPrice keeps this multiplier
// in its result.
void ReceiptOperation::setPriceForUnit(const std::optional<FixNumber> &price)
{
    priceForPart_ = price;
    forgetBadSum(KEY_PRICE_FOR_PART);
}

// ---- Check result

fdf::ItemUnit ReceiptOperation::unit() const
{
    // A missing or invalid checked unit falls through to the item's own, so a result without a
    // unit does not hide one that was set.
    if (labelCheckResult_) {
        const std::optional<fdf::ItemUnit> checked = labelCheckResult_->unit();
        if (checked && fdf::isValidItemUnit(*checked))
            return *checked;
    }
    return SimpleReceiptOperation::unit();
}

void ReceiptOperation::setLabelCheckResult(const std::optional<LabelCheckResult> &result)
{
    labelCheckResult_ = result;
    // Removing the result does not undo the earlier copying: quantity, unit, fraction and flags
    // keep the values they were given.
    if (!result)
        return;
    // Without a checked quantity the item becomes exactly one: the multiplier as value over
    // itself. That is also the quantity isValid demands beside a fraction.
    setQuantity(
        result->quantity().value_or(FixNumber(QUANTITY_MULTIPLIER, qint64(QUANTITY_MULTIPLIER))));
    setUnit(result->unit().value_or(fdf::ItemUnit::Piece));
    // Overwrites the item's fraction even when the result has none, so an earlier fraction cannot
    // affect the price of the newly checked label.
    fraction_ = result->fraction();
    checkLabelFlags_ = result->clFlags();
}

// A result whose label code is invalid does not count, although unit and checkLabelFlags still
// consult it.
bool ReceiptOperation::hasLabelCheckResult() const
{
    return labelCheckResult_ && labelCheckResult_->labelCode().isValid();
}

bool ReceiptOperation::isLabled() const
{
    if (hasLabelCheckResult())
        return true;
    const std::optional<ProductCode> code = productCode();
    return code && code->isValid();
}

CheckLabelFlags ReceiptOperation::checkLabelFlags() const
{
    // The result's flags win even when none of them is set; the stored flags serve just when there
    // is no result.
    return labelCheckResult_ ? labelCheckResult_->clFlags() : checkLabelFlags_;
}

// parseMap relies on this reset, since it skips absent keys for the prices, the fraction and the
// check result. A new optional field has to be cleared here too, or it would leak from one parsed
// item into the next.
void ReceiptOperation::clean()
{
    SimpleReceiptOperation::clean();
    priceForPack_.reset();
    priceForPart_.reset();
    labelCheckResult_.reset();
    fraction_.reset();
    checkLabelFlags_ = CheckLabelFlags();
    controlCode_.clear();
    skipB_ = false;
}

// ---- Validation

bool ReceiptOperation::checkSums(CoreApiConst::ErrorCode &code, QString &text) const
{
    // Asked first because itemPrice returns zero for a missing price, which would otherwise pass
    // the sign test below.
    if (!hasPrice())
        return fail(code, text, CoreApiConst::ErrNoItemUnitPrice, tr("Не указана цена товара"));
    bool fits = true;
    // The left operand fills fits before the right one reads it, so the order of the two tests
    // matters.
    if (itemPrice(&fits).value() < 0 || !fits)
        return fail(code, text, CoreApiConst::ErrBadItemUnitPrice,
                    tr("Некорректное знаечение цены"));
    // cost() is calcCost when no cost is given, so only a given cost can differ. It may differ
    // by one kopeck of rounding.
    const FixNumber computed = calcCost(&fits);
    // The difference is taken in 128 bits, so values of opposite sign cannot overflow it. Against
    // a computed 100.00, a given cost of 100.01 passes and 100.02 fails.
    if (!fits || qAbs(Int128(cost().value()) - Int128(computed.value())) > 1)
        return fail(code, text, CoreApiConst::ErrBadItemUnitPrice,
                    tr("Некорректное стоимости предмета расчета "));
    return true;
}

// Stops at the first fault, so code and text describe that one. The base's check runs first,
// before anything about the marking.
bool ReceiptOperation::isValid(CoreApiConst::ErrorCode &code, QString &text) const
{
    code = CoreApiConst::Ok;
    text.clear();
    if (!SimpleReceiptOperation::isValid(code, text))
        return false;
    // checkSums leaves the quantity alone: a marked item still needs one above zero.
    if (quantity().multiplier() == 0 || quantity().value() <= 0)
        return fail(code, text, CoreApiConst::ErrBadItemQuantity,
                    tr("Не указано количество товара"));
    // A fraction describes part of a single marked piece, so half of one piece passes and half
    // with quantity 2 does not. Without a valid label result these two limits do not apply.
    if (hasLabelCheckResult() && validFraction()) {
        if (unit() != fdf::ItemUnit::Piece)
            return fail(code, text, CoreApiConst::ErrBadItemUnit,
                        tr("У казан некорректный код единицы измерения товара. для "
                           "дробного количества должен быть 0 (штуки)"));
        if (quantity().value() != qint64(QUANTITY_MULTIPLIER))
            return fail(code, text, CoreApiConst::ErrBadItemQuantity,
                        tr("Если задано дробное количетво, то количество должно быть равно "
                           "1"));
    }
    if (const std::optional<ProductCode> product = productCode()) {
        // Tested before the product code itself, so an unchecked marked item reports the missing
        // label and not a fault in its code.
        if (product->isMarkingType() && !labelCheckResult_)
            return fail(code, text, CoreApiConst::ErrNoLabel, tr("Не задана марка для проверки"));
        if (!product->isValid(code, text))
            return false;
    }
    // Catches a stored result without a usable label code, which the test for a present result
    // above lets through.
    if (labelCheckResult_ && !labelCheckResult_->labelCode().isValid())
        return fail(code, text, CoreApiConst::ErrNoLabel,
                    tr("Не задана марка для проверки или пришел некорректный результат "
                       "проверки"));
    if (!fdf::isValidItemUnit(unit()))
        return fail(code, text, CoreApiConst::ErrFsBadTag,
                    tr("Реквизит 2108 ( мера количества предмета расчета) отсутствует или "
                       "имеет некорректное значение"));
    return true;
}

// ---- Map forms

void ReceiptOperation::addMarkedKeys(QVariantMap &map, bool external) const
{
    // The base wrote its own unit; this item's unit may come from the check result.
    map.remove(KEY_UNIT);
    // The internal form keeps a sum as a nested map, the external one as plain text.
    const auto sum = [external](const FixNumber &amount) {
        return external ? QVariant(amount.toString()) : QVariant(amount.toMap());
    };
    if (priceForPack_)
        map.insert(KEY_PRICE_FOR_PACK, sum(*priceForPack_));
    if (priceForPart_)
        map.insert(KEY_PRICE_FOR_PART, sum(*priceForPart_));
    if (const std::optional<QuantityFraction> fraction = validFraction())
        map.insert(KEY_FRACTION, fraction->toMap());
    // Flags that are not set are left out; parseMap reads the missing key as 0, which restores the
    // same state.
    if (checkLabelFlags_)
        map.insert(KEY_CHECK_LABEL_FLAGS, checkLabelFlags_.toInt());
    const fdf::ItemUnit itemUnit = unit();
    if (fdf::isValidItemUnit(itemUnit))
        map.insert(KEY_UNIT, int(itemUnit));
    if (!controlCode_.isEmpty())
        map.insert(KEY_CRC, controlCode_);
    // Stays internal: the external map never carries it.
    if (skipB_ && !external)
        map.insert(KEY_SKIP_B, 1);
    if (labelCheckResult_) {
        map.insert(KEY_LABEL_CHECK_RESULT,
                   external ? labelCheckResult_->toExternalMap() : labelCheckResult_->toMap());
    }
}

QVariantMap ReceiptOperation::toMap() const
{
    // The base's map has to exist first, because addMarkedKeys removes and replaces the unit in
    // it.
    QVariantMap map = SimpleReceiptOperation::toMap();
    addMarkedKeys(map, false);
    return map;
}

QVariantMap ReceiptOperation::toExternalMap() const
{
    QVariantMap map = SimpleReceiptOperation::toExternalMap();
    addMarkedKeys(map, true);
    return map;
}

void ReceiptOperation::parseMap(const QVariantMap &map, CoreApiConst::ErrorCode *err)
{
    clean();
    // The base's errors are not reported here; it also reads "unit" into the own unit.
    SimpleReceiptOperation::parseMap(map, nullptr);
    // The pairs hold pointers to the members, so the loop writes straight into them although the
    // pairs are const.
    for (const auto &[key, field] : {std::pair(KEY_PRICE_FOR_PACK, &priceForPack_),
                                     std::pair(KEY_PRICE_FOR_PART, &priceForPart_)}) {
        if (!map.contains(key))
            continue;
        bool read = true;
        readOptionalSum(map, key, MONEY_DIGITS, *field, read);
        if (err)
            *err = read ? CoreApiConst::Ok : CoreApiConst::ErrBadSumFormat;
    }
    // Stored even if invalid; validFraction hides such a fraction from later use.
    if (map.contains(KEY_FRACTION))
        fraction_ = QuantityFraction(map.value(KEY_FRACTION).toMap());
    checkLabelFlags_ =
        CheckLabelFlags::fromInt(quint32(map.value(KEY_CHECK_LABEL_FLAGS).toLongLong()));
    controlCode_ = map.value(KEY_CRC).toString();
    skipB_ = map.contains(KEY_SKIP_B) && map.value(KEY_SKIP_B).toUInt() != 0;
    // Assigned directly and not through setLabelCheckResult, so the quantity, fraction and flags
    // read from the map are not overwritten by those of the result.
    if (map.contains(KEY_LABEL_CHECK_RESULT))
        labelCheckResult_ = LabelCheckResult(map.value(KEY_LABEL_CHECK_RESULT).toMap());
}

// ---- Fiscal records

void ReceiptOperation::appendMarkingTlvs(Tlv::Stlv &list) const
{
    // Used where no checked unit exists. An invalid unit is written as 0, so the record is present
    // in any case.
    const Tlv ownUnit =
        Tlv::fromUInt8(TAG_ITEM_UNIT, fdf::isValidItemUnit(unit()) ? quint8(unit()) : quint8(0));
    // An unchecked item gets no mode record. An absent product code goes through a default
    // ProductCode.
    if (!labelCheckResult_) {
        list << productCode().value_or(ProductCode()).toTlv() << ownUnit;
        return;
    }
    const Tlv mode = Tlv::fromUInt8(LabelCheckResult::TAG_MODE, labelCheckResult_->mode());
    const Tlv product = labelCheckResult_->labelCode().productCode().toTlv();
    const std::optional<fdf::ItemUnit> checkedUnit = labelCheckResult_->unit();
    // The unit comes last in this form but first when the check supplied it, and no fraction is
    // written here.
    if (!checkedUnit) {
        list << mode << product << ownUnit;
        return;
    }
    // The checked unit as it came, then the checked fraction.
    list << Tlv::fromUInt8(TAG_ITEM_UNIT, quint8(*checkedUnit));
    // Takes the result's fraction, not the item's own fraction_, which may have been parsed
    // separately.
    const std::optional<QuantityFraction> fraction = labelCheckResult_->fraction();
    if (fraction && fraction->isValid())
        list << fraction->toTlv();
    list << mode << product;
}

Tlv ReceiptOperation::toTlv() const
{
    // The plain item's records up to the origin; its unit, product code and industry records
    // give way to the marking records.
    Tlv::Stlv children;
    // The base's record is taken apart and rebuilt under the same tag. Without the filter the unit
    // and product code could appear twice.
    for (const Tlv &child : SimpleReceiptOperation::toTlv().toStlv()) {
        if (child.tag() != TAG_ITEM_UNIT && child.tag() != ProductCode::TAG
            && child.tag() != IndustryProperty::ITEM_TAG)
            children.append(child);
    }
    appendMarkingTlvs(children);
    return Tlv::fromStlv(TAG, children);
}

// Handles one child at a time and clears nothing, so values already in the item stay until a child
// replaces them.
void ReceiptOperation::parseChildTlv(const Tlv &tlv)
{
    switch (tlv.tag()) {
    case LabelCheckResult::TAG_FLAGS:
        checkLabelFlags_ = CheckLabelFlags::fromInt(tlv.toUInt8());
        break;
    case QuantityFraction::TAG: {
        QuantityFraction fraction;
        fraction.parseTlv(tlv);
        fraction_ = fraction;
        break;
    }
    case TAG_CONTROL_CODE:
        controlCode_ = tlv.toString();
        break;
    default:
        // The product code (1163) and the unit (2108) are the base's fields.
        SimpleReceiptOperation::parseChildTlv(tlv);
        break;
    }
}

Tlv ReceiptOperation::labelDataTlv() const
{
    // Guards the dereferences below: past this point the result exists and its label code is
    // valid.
    if (!hasLabelCheckResult())
        return Tlv();
    return Tlv::fromStlv(
        TAG_LABEL_DATA,
        {Tlv::fromBytes(TAG_LABEL_BYTES, labelCheckResult_->labelCode().rawBytes()),
         Tlv::fromUInt8(LabelCheckResult::TAG_LCT, labelCheckResult_->lct2100()),
         Tlv::fromString(LabelCheckResult::TAG_PRODUCT_ID, labelCheckResult_->productId()),
         Tlv::fromUInt8(TAG_PRODUCT_STATUS, quint8(labelCheckResult_->actualStatus()))});
}

Tlv::Stlv ReceiptOperation::labelCheckResultTlvs() const
{
    // Needs just a stored result, not a valid label code, so it can return records when
    // labelDataTlv gives an empty one.
    return labelCheckResult_ ? labelCheckResult_->toTlv() : Tlv::Stlv();
}
