/*
 * Keeps a fraction as two integers and converts it to text, to an item quantity, to a variant map
 * and to record 1291. Reading accepts any numbers and turns what it cannot read into 0. Writing
 * goes through isValid first, so an improper fraction yields an empty result instead of a wrong
 * one.
 */
#include "data/quantityfraction.h"

#include "fs/tlv.h"
#include "utils/fixedmath.h"

namespace {

const QString KEY_NOMINATOR = QStringLiteral("nominator");
const QString KEY_DENOMINATOR = QStringLiteral("denominator");

// Values above this go into the map as decimal text, so that clients that read numbers as
// 32-bit integers or doubles do not lose them.
constexpr qint64 MAX_MAP_INT = 2147483646;

using fixedmath::QUANTITY_MULTIPLIER;

// Text is accepted because toMap writes large numbers that way. Anything unreadable, such as "12x"
// or a missing key, gives 0, which makes the fraction invalid.
qint64 readInt64(const QVariant &value)
{
    bool ok = false;
    qint64 result = 0;
    if (value.typeId() == QMetaType::QString)
        result = value.toString().toLongLong(&ok, 10);
    else
        result = value.toLongLong(&ok);
    return ok ? result : 0;
}

} // namespace

QuantityFraction::QuantityFraction() = default;

QuantityFraction::QuantityFraction(const QVariantMap &map)
{
    parseMap(map);
}

bool QuantityFraction::operator==(const QuantityFraction &other) const
{
    return nominator_ == other.nominator_ && denominator_ == other.denominator_;
}

bool QuantityFraction::operator!=(const QuantityFraction &other) const
{
    return !(*this == other);
}

bool QuantityFraction::isValid() const
{
    return denominator_ > 0 && nominator_ > 0 && nominator_ < denominator_;
}

// Both outputs are overwritten even on success, so an earlier error does not linger in them.
bool QuantityFraction::isValid(CoreApiConst::ErrorCode &err, QString &msg) const
{
    err = CoreApiConst::Ok;
    msg.clear();
    if (isValid())
        return true;
    err = CoreApiConst::ErrFsBadTag;
    msg = QStringLiteral("Некорректное значение дробного количества маркированного товара (1291)");
    return false;
}

// 1/1 is not a proper fraction, so whenever this is true isValid is false, and toString, toMap and
// toTlv give nothing.
bool QuantityFraction::isOne() const
{
    return nominator_ == 1 && denominator_ == 1;
}

QString QuantityFraction::toString() const
{
    if (!isValid())
        return QString();
    return QStringLiteral("%1/%2").arg(nominator_).arg(denominator_);
}

FixNumber QuantityFraction::toQuantity() const
{
    if (!isValid())
        return FixNumber();
    // The division has to be done in doubles: 1/4 gives 0.25, where integers would give 0.
    return FixNumber(QUANTITY_MULTIPLIER, double(nominator_) / double(denominator_));
}

void QuantityFraction::parseMap(const QVariantMap &map)
{
    nominator_ = readInt64(map.value(KEY_NOMINATOR));
    denominator_ = readInt64(map.value(KEY_DENOMINATOR));
}

QVariantMap QuantityFraction::toMap() const
{
    QVariantMap map;
    if (!isValid())
        return map;
    // Both parts take the same form: 1/3000000000 is written as two texts, although the 1 would
    // fit. The bound is one below the largest 32-bit integer, so 2147483647 is already text.
    if (nominator_ <= MAX_MAP_INT && denominator_ <= MAX_MAP_INT) {
        map.insert(KEY_NOMINATOR, int(nominator_));
        map.insert(KEY_DENOMINATOR, int(denominator_));
    } else {
        map.insert(KEY_NOMINATOR, QString::number(nominator_));
        map.insert(KEY_DENOMINATOR, QString::number(denominator_));
    }
    return map;
}

Tlv QuantityFraction::toTlv() const
{
    if (!isValid())
        return Tlv();
    return Tlv::fromStlv(TAG, {Tlv::fromVln(TAG_NOMINATOR, nominator_),
                               Tlv::fromVln(TAG_DENOMINATOR, denominator_)});
}

void QuantityFraction::parseTlv(const Tlv &tlv)
{
    // Cleared first, so a record with another tag or without one of the children leaves a 0 behind
    // and the fraction invalid.
    nominator_ = 0;
    denominator_ = 0;
    if (tlv.tag() != TAG)
        return;
    const auto children = tlv.toStlvMap();
    if (children.contains(TAG_NOMINATOR))
        nominator_ = qint64(children.value(TAG_NOMINATOR).toVln());
    if (children.contains(TAG_DENOMINATOR))
        denominator_ = qint64(children.value(TAG_DENOMINATOR).toVln());
}
