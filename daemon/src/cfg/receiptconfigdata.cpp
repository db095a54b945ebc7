/*
 * Holds the one value of the receipt section, an amount in fixed-point hundredths, and converts it
 * to and from two kinds of map. The string map carries the number's text form and the variant map
 * its raw count of hundredths, so one cannot stand in for the other. Both readers start from zero,
 * so no earlier amount survives a read.
 */
#include "cfg/receiptconfigdata.h"

#include "utils/fixedmath.h"

#include <cmath>
#include <utility>

namespace {

const QString SECTION_NAME = QStringLiteral("RECEIPT");
const QString KEY_MAX_AMOUNT = QStringLiteral("maxAmount");

// The value as whole hundredths; 0 for anything that is not a whole number. A number with a
// fraction is refused like a text with a decimal point.
qint64 hundredthsOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // toLongLong() would round a fraction and report success, so 10.5 is turned into 0 here
        // while 1050.0 passes. Infinity equals its own truncation, hence the separate isfinite()
        // test.
        if (!std::isfinite(d) || d != std::trunc(d))
            return 0;
    }
    bool ok = false;
    // The text "1050" gives 1050; "10.50" does not parse as an integer and gives 0.
    const qint64 result = value.toLongLong(&ok);
    return ok ? result : 0;
}

} // namespace

ReceiptConfigData::ReceiptConfigData()
    : maxAmount_(fixedmath::MONEY_MULTIPLIER, qint64(0))
{}

// The base part is built afresh, not copied; assignment, comparison and swap likewise deal with
// maxAmount_ alone.
ReceiptConfigData::ReceiptConfigData(const ReceiptConfigData &other)
    : BaseCoreConfigData(),
      maxAmount_(other.maxAmount_)
{}

ReceiptConfigData::~ReceiptConfigData() = default;

ReceiptConfigData &ReceiptConfigData::operator=(const ReceiptConfigData &other)
{
    maxAmount_ = other.maxAmount_;
    return *this;
}

bool ReceiptConfigData::operator==(const ReceiptConfigData &other) const
{
    return maxAmount_ == other.maxAmount_;
}

bool ReceiptConfigData::operator!=(const ReceiptConfigData &other) const
{
    return !(*this == other);
}

void ReceiptConfigData::swap(ReceiptConfigData &other) noexcept
{
    std::swap(maxAmount_, other.maxAmount_);
}

FixNumber ReceiptConfigData::maxAmount() const
{
    return maxAmount_;
}

void ReceiptConfigData::setMaxAmount(const FixNumber &maxAmount)
{
    maxAmount_ = maxAmount;
}

QString ReceiptConfigData::sectionName() const
{
    return SECTION_NAME;
}

QStringList ReceiptConfigData::keys() const
{
    return {KEY_MAX_AMOUNT};
}

QMap<QString, QString> ReceiptConfigData::toStringMap() const
{
    QMap<QString, QString> map;
    map.insert(KEY_MAX_AMOUNT, maxAmount_.toString());
    return map;
}

void ReceiptConfigData::fromStringMap(const QMap<QString, QString> &map)
{
    maxAmount_ = FixNumber(fixedmath::MONEY_MULTIPLIER, qint64(0));
    if (map.contains(KEY_MAX_AMOUNT))
        maxAmount_.fromString(map.value(KEY_MAX_AMOUNT));
}

QVariantMap ReceiptConfigData::toMap() const
{
    QVariantMap map;
    // The raw count goes out, so 10.50 is written as 1050, which parseMap() hands back to
    // setValue() unscaled.
    map.insert(KEY_MAX_AMOUNT, QVariant(static_cast<qlonglong>(maxAmount_.value())));
    return map;
}

void ReceiptConfigData::parseMap(const QVariantMap &map)
{
    maxAmount_ = FixNumber(fixedmath::MONEY_MULTIPLIER, qint64(0));
    if (map.contains(KEY_MAX_AMOUNT))
        maxAmount_.setValue(hundredthsOf(map.value(KEY_MAX_AMOUNT)));
}
