/*
 * Reads a marking-code check request from a variant map, validates it and turns it into tagged
 * records. Parsing refuses nothing: parseMap() starts from defaults and stores what it finds, and
 * a quantity with too many decimals is only marked. The verdict comes from isValid(), which
 * toTlv() and statusAlternatives() run themselves, returning nothing for a refused request.
 * LabelCheckItem holds the part that the check result also carries, so both records read and write
 * those map keys through the same code.
 */
#include "data/labelcheckdata.h"

#include "data/recordhelpers.h"
#include "utils/formatutils.h"
#include "utils/productcodecreator.h"

#include <QSet>

#include <utility>

namespace {

using record::lowByte;

const QChar GROUP_SEPARATOR(0x1D);

// Decimal digits of a quantity in the map form.
constexpr quint32 QUANTITY_DIGITS = 5;
// With a fractional quantity the quantity, when given, is either 0 or exactly one.
constexpr qint64 FRACTION_QUANTITY = 100000;

// These spellings are the map's contract, "excpectedStatus" included: a respelled key would no
// longer match existing maps, and contains() would treat the value as absent without any error.
const QString KEY_RAW_LABEL = QStringLiteral("rawLabel");
const QString KEY_LABEL = QStringLiteral("label");
const QString KEY_STATUS = QStringLiteral("excpectedStatus");
const QString KEY_MODE = QStringLiteral("mode");
const QString KEY_QUANTITY = QStringLiteral("quantity");
const QString KEY_UNIT = QStringLiteral("unit");
const QString KEY_FRACTION = QStringLiteral("fraction");
const QString KEY_CHECK_FLAGS = QStringLiteral("checkFlags");

// The range test leans on the numeric order of the enumerators: whatever lies between LpsPieceSold
// and LpsReserved6 passes, while LpsUndefined is admitted by name.
bool isAcceptedStatus(fdf::LabelProductStatus status)
{
    return (status >= fdf::LpsPieceSold && status <= fdf::LpsReserved6)
           || status == fdf::LpsUndefined;
}

bool isAcceptedUnit(fdf::ItemUnit unit)
{
    // The accepted codes have gaps (12 passes, 13 does not), so a range test would not do. Zero is
    // a real unit here, distinct from an unset one.
    static const QSet<quint8> accepted = {0,  10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41,
                                          42, 50, 51, 70, 71, 72, 73, 80, 81, 82, 83, 255};
    return accepted.contains(quint8(unit));
}

// A moved-from std::optional still counts as holding a value; exchanging it with nullopt is what
// leaves the source really empty.
template<typename T>
std::optional<T> takeOptional(std::optional<T> &source)
{
    return std::exchange(source, std::nullopt);
}

} // namespace

// ---- LabelCheckItem

LabelCheckItem::LabelCheckItem(LabelCheckItem &&other) noexcept
    : label(takeOptional(other.label)),
      mode(other.mode),
      quantity(takeOptional(other.quantity)),
      unit(takeOptional(other.unit)),
      fraction(takeOptional(other.fraction)),
      badQuantity(other.badQuantity)
{}

// After a = std::move(b), b holds the former optionals of a, so b must be reset before it can
// serve as a blank item.
LabelCheckItem &LabelCheckItem::operator=(LabelCheckItem &&other) noexcept
{
    if (this != &other) {
        label.swap(other.label);
        mode = other.mode;
        quantity.swap(other.quantity);
        unit.swap(other.unit);
        fraction.swap(other.fraction);
        badQuantity = other.badQuantity;
    }
    return *this;
}

// Optionals compare presence first: an unset quantity differs from a quantity of 0, and two unset
// ones are equal.
bool LabelCheckItem::operator==(const LabelCheckItem &other) const
{
    return label == other.label && mode == other.mode && quantity == other.quantity
           && unit == other.unit && fraction == other.fraction && badQuantity == other.badQuantity;
}

bool LabelCheckItem::operator!=(const LabelCheckItem &other) const
{
    return !(*this == other);
}

LabelCode LabelCheckItem::labelCode() const
{
    return label.value_or(LabelCode());
}

void LabelCheckItem::setLabelText(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        label.reset();
        return;
    }
    label = ProductCodeCreator(nullptr).create(text);
}

QString LabelCheckItem::labelTextOf(const QVariantMap &map)
{
    QString text;
    // The presence of the key decides, not its content: an empty "rawLabel" hides a filled
    // "label".
    if (map.contains(KEY_RAW_LABEL))
        text = map.value(KEY_RAW_LABEL).toString();
    else if (map.contains(KEY_LABEL))
        text = map.value(KEY_LABEL).toString();
    return FormatUtils::removeLeadingGs(text);
}

// Fields whose keys are absent keep their old values, so the item has to be cleared beforehand.
// The label is not read here; callers set it from labelTextOf().
void LabelCheckItem::readMap(const QVariantMap &map)
{
    if (map.contains(KEY_MODE))
        mode = lowByte(map.value(KEY_MODE));
    if (map.contains(KEY_QUANTITY)) {
        // An unreadable quantity reads as 0.00, which the check of tag 1023 refuses; a readable
        // one with more decimals that are not zeros is refused as a sum, never rounded.
        CoreApiConst::ErrorCode readable = CoreApiConst::Ok;
        // Two passes tell two refusals apart. With 1.234567 the first pass succeeds and the strict
        // second one fails, which sets badQuantity; with 1.500000 both succeed; with unreadable
        // text the second pass is skipped and badQuantity stays false.
        quantity = FormatUtils::parseSumm(KEY_QUANTITY, map, QUANTITY_DIGITS, &readable);
        CoreApiConst::ErrorCode exact = CoreApiConst::Ok;
        if (readable == CoreApiConst::Ok)
            FormatUtils::parseSumm(KEY_QUANTITY, map, QUANTITY_DIGITS, &exact,
                                   FormatUtils::DroppedRefused);
        badQuantity = exact != CoreApiConst::Ok;
    }
    if (map.contains(KEY_UNIT))
        unit = fdf::ItemUnit(lowByte(map.value(KEY_UNIT)));
    if (map.contains(KEY_FRACTION))
        fraction = QuantityFraction(map.value(KEY_FRACTION).toMap());
}

// A left-out key stands for the default: mode 0 is not written and comes back as 0 when the map is
// read into a cleared item.
void LabelCheckItem::writeMap(QVariantMap &map, bool quantityAsText) const
{
    if (label && label->isValid())
        map.insert(KEY_RAW_LABEL, FormatUtils::rawLabelText(label->tradeMark()));
    if (mode != 0)
        map.insert(KEY_MODE, int(mode));
    if (quantity) {
        if (quantityAsText)
            map.insert(KEY_QUANTITY, quantity->toString(QLatin1Char('.'), QChar()));
        else
            map.insert(KEY_QUANTITY, quantity->toMap());
    }
    if (unit)
        map.insert(KEY_UNIT, int(*unit));
    if (fraction)
        map.insert(KEY_FRACTION, fraction->toMap());
}

// ---- LabelCheckData

LabelCheckData::LabelCheckData() = default;

// Status and flags also stay in the source, but with its code gone the source fails isValid() with
// ErrNoLabel.
LabelCheckData::LabelCheckData(LabelCheckData &&other) noexcept
    : item_(std::move(other.item_)),
      excpectedStatus_(other.excpectedStatus_),
      checkFlags_(other.checkFlags_)
{}

LabelCheckData::LabelCheckData(const LabelCheckData &other, fdf::LabelProductStatus status)
    : LabelCheckData(other)
{
    excpectedStatus_ = status;
}

LabelCheckData::LabelCheckData(const QVariantMap &map)
{
    parseMap(map);
}

LabelCheckData &LabelCheckData::operator=(LabelCheckData &&other) noexcept
{
    item_ = std::move(other.item_);
    excpectedStatus_ = other.excpectedStatus_;
    checkFlags_ = other.checkFlags_;
    return *this;
}

bool LabelCheckData::operator==(const LabelCheckData &other) const
{
    return item_ == other.item_ && excpectedStatus_ == other.excpectedStatus_
           && checkFlags_ == other.checkFlags_;
}

bool LabelCheckData::operator!=(const LabelCheckData &other) const
{
    return !(*this == other);
}

// Move assignment swaps the old optionals into the temporary, which destroys them at the end of
// the statement.
void LabelCheckData::clean()
{
    *this = LabelCheckData();
}

void LabelCheckData::setRawLabel(const QString &text)
{
    // The separator has to go before the blank test in setLabelText(): a text made of one
    // separator alone becomes empty here and so removes the code.
    item_.setLabelText(text.startsWith(GROUP_SEPARATOR) ? text.mid(1) : text);
}

// The checks stop at the first failure, so their order decides what the caller sees: a request
// with neither code nor unit reports only the missing code. Both outputs are reset first, so
// success leaves Ok and an empty message, whatever they held before.
bool LabelCheckData::isValid(CoreApiConst::ErrorCode &code, QString &message) const
{
    code = CoreApiConst::Ok;
    message.clear();

    auto fail = [&code, &message](CoreApiConst::ErrorCode c, const QString &m) {
        code = c;
        message = m;
        return false;
    };

    if (!item_.label || !item_.label->isCheckReady())
        return fail(CoreApiConst::ErrNoLabel, QStringLiteral("В запросе нет марки"));
    if (!isAcceptedStatus(excpectedStatus_)) {
        return fail(CoreApiConst::ErrFsBadTag,
                    QStringLiteral("Реквизит 2003 (планируемый статус товара) отсутствует или "
                                   "имеет некорректное значение"));
    }
    if (!item_.unit || !isAcceptedUnit(*item_.unit)) {
        return fail(CoreApiConst::ErrFsBadTag,
                    QStringLiteral("Реквизит 2108 ( мера количества предмета расчета) "
                                   "отсутствует или имеет некорректное значение"));
    }
    // Has to precede the test of the value: a quantity with too many decimals still holds a
    // number, and 1.234567 would otherwise pass as a positive quantity.
    if (item_.badQuantity) {
        return fail(CoreApiConst::ErrBadSumFormat,
                    QStringLiteral("Некорректный формат суммы: ") + KEY_QUANTITY);
    }
    if (item_.fraction) {
        const bool quantityFits = !item_.quantity || item_.quantity->value() == 0
                                  || item_.quantity->value() == FRACTION_QUANTITY;
        if (!item_.fraction->isValid() || !quantityFits) {
            return fail(CoreApiConst::ErrFsBadTag,
                        QStringLiteral("Реквизит 1291 ( дробное количество маркированного "
                                       "товара)  имеет некорректное значение"));
        }
    }
    if (!item_.quantity || item_.quantity->value() <= 0) {
        return fail(CoreApiConst::ErrFsBadTag,
                    QStringLiteral("Реквизит 1023 (количество предмета расчета) отсутствует "
                                   "или имеет некорректное значение"));
    }
    return true;
}

bool LabelCheckData::isValid() const
{
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    return isValid(code, message);
}

QVariantMap LabelCheckData::toMap() const
{
    QVariantMap map;
    item_.writeMap(map, false);
    map.insert(KEY_STATUS, int(excpectedStatus_));
    map.insert(KEY_CHECK_FLAGS, int(checkFlags_.toInt()));
    return map;
}

void LabelCheckData::parseMap(const QVariantMap &map)
{
    // Without this reset a reused object would keep values of the previous request for keys the
    // new map lacks.
    clean();
    setRawLabel(LabelCheckItem::labelTextOf(map));
    if (map.contains(KEY_STATUS))
        excpectedStatus_ = fdf::LabelProductStatus(lowByte(map.value(KEY_STATUS)));
    item_.readMap(map);
    // An absent key converts to 0, which means that no failure is passed over.
    checkFlags_ = LabelCheckFlags::fromInt(uint(map.value(KEY_CHECK_FLAGS).toInt()));
}

Stlv LabelCheckData::toTlv() const
{
    // This gate guarantees that unit and quantity are set; without it the dereferences below could
    // hit empty optionals. The code and the check flags get no record here.
    if (!isValid())
        return {};

    Stlv records{Tlv::fromUInt8(TAG_STATUS, excpectedStatus_), Tlv::fromUInt8(TAG_MODE, item_.mode),
                 Tlv::fromUInt8(TAG_UNIT, quint8(*item_.unit))};
    if (item_.fraction && item_.fraction->isValid())
        records << item_.fraction->toTlv();
    else
        records << Tlv::fromFvln(TAG_QUANTITY, *item_.quantity);
    return records;
}

QList<LabelCheckData> LabelCheckData::statusAlternatives() const
{
    QList<LabelCheckData> result;
    if (!isValid())
        return result;

    QList<fdf::LabelProductStatus> statuses;
    // A sale is only swapped for the other kind of sale and a return for the other kind of return,
    // each followed by the undefined status. An undefined status itself is tried as all four.
    switch (excpectedStatus_) {
    case fdf::LpsPieceSold:
        statuses = {fdf::LpsMeasuredSold, fdf::LpsUndefined};
        break;
    case fdf::LpsMeasuredSold:
        statuses = {fdf::LpsPieceSold, fdf::LpsUndefined};
        break;
    case fdf::LpsPieceReturned:
        statuses = {fdf::LpsMeasuredReturned, fdf::LpsUndefined};
        break;
    case fdf::LpsMeasuredReturned:
        statuses = {fdf::LpsPieceReturned, fdf::LpsUndefined};
        break;
    case fdf::LpsUndefined:
        statuses = {fdf::LpsPieceSold, fdf::LpsMeasuredSold, fdf::LpsPieceReturned,
                    fdf::LpsMeasuredReturned};
        break;
    // Other accepted statuses, such as LpsReserved6, have no counterpart, so the list stays empty.
    default:
        break;
    }
    for (const fdf::LabelProductStatus status : statuses)
        result << LabelCheckData(*this, status);
    return result;
}
