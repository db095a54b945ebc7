/*
 * Decodes one 10-byte block of correction totals into a count and a sum, and writes the pair as a
 * map or as table rows. The map with the nested amount is for reading back with parseMap, while
 * the external one carries the amount as plain text.
 */
#include "fs/fscorrectionoperationcounters.h"

#include "fs/fsshortoperationcounters.h"
#include "utils/fixedmath.h"
#include "utils/formatutils.h"

#include <QStringList>

namespace {

const QString KEY_COUNT = QStringLiteral("count");
const QString KEY_AMOUNT = QStringLiteral("amount");

constexpr int COUNT_SIZE = 4;
constexpr int AMOUNT_SIZE = 6;

} // namespace

FsCorrectionOperationCounters::FsCorrectionOperationCounters() = default;

bool FsCorrectionOperationCounters::operator==(const FsCorrectionOperationCounters &other) const
{
    return count_ == other.count_ && amount_ == other.amount_;
}

void FsCorrectionOperationCounters::clear()
{
    count_ = 0;
    // Only the value is set to zero; the amount object itself is not replaced by a new one.
    amount_.setValue(0);
}

QVariantMap FsCorrectionOperationCounters::toMap() const
{
    return {{KEY_COUNT, count_}, {KEY_AMOUNT, amount_.toMap()}};
}

QVariantMap FsCorrectionOperationCounters::toExternalMap() const
{
    return {{KEY_COUNT, count_}, {KEY_AMOUNT, amount_.toString()}};
}

QString FsCorrectionOperationCounters::toHtml() const
{
    QStringList rows{
        FsShortOperationCounters::htmlRow(QStringLiteral("ЧЕКОВ"), QString::number(count_))};
    // With no receipts the sum row is left out and the result is the count row alone.
    if (count_ != 0)
        rows << FsShortOperationCounters::htmlRow(QStringLiteral("НА СУММУ"), amount_.toString());
    return rows.join(QLatin1Char('\n'));
}

void FsCorrectionOperationCounters::parseMap(const QVariantMap &map)
{
    // A missing key gives 0, so the old count does not survive.
    count_ = map.value(KEY_COUNT).toUInt();
    amount_ = FormatUtils::parseSumm(KEY_AMOUNT, map, fixedmath::MONEY_DIGITS, nullptr);
}

bool FsCorrectionOperationCounters::setRawData(const QByteArray &data)
{
    clear();
    // A wrong size returns after the clear, so the caller is left with zeros.
    if (data.size() != RAW_SIZE)
        return false;
    count_ = FormatUtils::bytesToUInt32(data.left(COUNT_SIZE));
    // The sum takes bytes 4 to 9. For example, 10 27 00 00 00 00 is 10000 kopecks.
    amount_ = FormatUtils::bytesToFixNumber(data.mid(COUNT_SIZE, AMOUNT_SIZE),
                                            fixedmath::MONEY_MULTIPLIER);
    return true;
}
