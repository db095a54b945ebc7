#include "fs/fscorrectioncounters.h"

#include "fs/fscounters.h"
#include "fs/fsshortoperationcounters.h"
#include "utils/formatutils.h"

#include <QStringList>

namespace {

const QString KEY_COUNT = QStringLiteral("count");
const QString KEY_DEBIT = QStringLiteral("debit");
const QString KEY_DEBIT_REFUND = QStringLiteral("debitRefund");
const QString KEY_CREDIT = QStringLiteral("credit");
const QString KEY_CREDIT_REFUND = QStringLiteral("creditRefund");

constexpr int COUNT_SIZE = 4;

} // namespace

FsCorrectionCounters::FsCorrectionCounters() = default;

bool FsCorrectionCounters::operator==(const FsCorrectionCounters &other) const
{
    return count_ == other.count_ && debit_ == other.debit_ && debitRefund_ == other.debitRefund_
           && credit_ == other.credit_ && creditRefund_ == other.creditRefund_;
}

void FsCorrectionCounters::clear()
{
    count_ = 0;
    debit_.clear();
    debitRefund_.clear();
    credit_.clear();
    creditRefund_.clear();
}

bool FsCorrectionCounters::setRawData(const QByteArray &data)
{
    clear();
    if (data.size() != RAW_SIZE)
        return false;
    constexpr int block = FsCorrectionOperationCounters::RAW_SIZE;
    count_ = FormatUtils::bytesToUInt32(data.left(COUNT_SIZE));
    // The blocks cannot fail at these sizes.
    debit_.setRawData(data.mid(COUNT_SIZE, block));
    debitRefund_.setRawData(data.mid(COUNT_SIZE + block, block));
    credit_.setRawData(data.mid(COUNT_SIZE + 2 * block, block));
    creditRefund_.setRawData(data.mid(COUNT_SIZE + 3 * block, block));
    return true;
}

QVariantMap FsCorrectionCounters::toMap() const
{
    return {
        {KEY_COUNT, count_},
        {KEY_DEBIT, debit_.toMap()},
        {KEY_DEBIT_REFUND, debitRefund_.toMap()},
        {KEY_CREDIT, credit_.toMap()},
        {KEY_CREDIT_REFUND, creditRefund_.toMap()},
    };
}

QVariantMap FsCorrectionCounters::toExternalMap() const
{
    return {
        {KEY_COUNT, count_},
        {KEY_DEBIT, debit_.toExternalMap()},
        {KEY_DEBIT_REFUND, debitRefund_.toExternalMap()},
        {KEY_CREDIT, credit_.toExternalMap()},
        {KEY_CREDIT_REFUND, creditRefund_.toExternalMap()},
    };
}

void FsCorrectionCounters::parseMap(const QVariantMap &map)
{
    count_ = map.value(KEY_COUNT).toUInt();
    debit_.parseMap(map.value(KEY_DEBIT).toMap());
    debitRefund_.parseMap(map.value(KEY_DEBIT_REFUND).toMap());
    credit_.parseMap(map.value(KEY_CREDIT).toMap());
    creditRefund_.parseMap(map.value(KEY_CREDIT_REFUND).toMap());
}

QString FsCorrectionCounters::toHtml() const
{
    QStringList rows{
        FsCounters::headingRow(QStringLiteral("ЧЕКИ КОРРЕКЦИИ")),
        FsShortOperationCounters::htmlRow(QStringLiteral("ВСЕГО ЧЕКОВ"), QString::number(count_)),
    };
    if (count_ != 0)
        rows << FsCounters::signSections(
            {debit_.toHtml(), debitRefund_.toHtml(), credit_.toHtml(), creditRefund_.toHtml()});
    return rows.join(QLatin1Char('\n'));
}
