#include "fs/fstotalcounters.h"

#include "fs/fscounters.h"

namespace {

const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_COUNT = QStringLiteral("count");
const QString KEY_DEBIT = QStringLiteral("debit");
const QString KEY_DEBIT_REFUND = QStringLiteral("debitRefund");
const QString KEY_CREDIT = QStringLiteral("credit");
const QString KEY_CREDIT_REFUND = QStringLiteral("creditRefund");
const QString KEY_CORRECTIONS = QStringLiteral("corrections");

constexpr quint16 TAG_COUNT = 1134;
constexpr quint16 TAG_DEBIT = 1129;
constexpr quint16 TAG_DEBIT_REFUND = 1130;
constexpr quint16 TAG_CREDIT = 1131;
constexpr quint16 TAG_CREDIT_REFUND = 1132;

} // namespace

FsTotalCounters::FsTotalCounters() = default;

bool FsTotalCounters::operator==(const FsTotalCounters &other) const
{
    return type_ == other.type_ && count_ == other.count_ && debit_ == other.debit_
           && debitRefund_ == other.debitRefund_ && credit_ == other.credit_
           && creditRefund_ == other.creditRefund_ && corrections_ == other.corrections_;
}

QString FsTotalCounters::typeName() const
{
    return FsCounters::typeTitle(type_);
}

void FsTotalCounters::clear()
{
    type_ = 0;
    count_ = 0;
    debit_.clear();
    debitRefund_.clear();
    credit_.clear();
    creditRefund_.clear();
    corrections_.clear();
}

bool FsTotalCounters::parseTlv(const Tlv &tlv)
{
    clear();
    switch (tlv.tag()) {
    case TAG_FS_TOTALS:
        type_ = 1;
        break;
    case TAG_CYCLE_TOTALS:
        type_ = 0;
        break;
    default:
        return false;
    }
    const QMap<quint16, Tlv> children = tlv.toStlvMap();
    if (children.contains(TAG_COUNT))
        count_ = children.value(TAG_COUNT).toUInt32();
    const std::pair<quint16, FsOperationCounters *> blocks[] = {
        {TAG_DEBIT, &debit_},
        {TAG_CREDIT, &credit_},
        {TAG_DEBIT_REFUND, &debitRefund_},
        {TAG_CREDIT_REFUND, &creditRefund_},
    };
    for (const auto &[tag, block] : blocks) {
        if (children.contains(tag))
            block->parseTlv(children.value(tag).toStlvMap());
    }
    if (children.contains(FsShortCounters::TAG_CORRECTIONS))
        corrections_.parseTlv(children.value(FsShortCounters::TAG_CORRECTIONS));
    return true;
}

QVariantMap FsTotalCounters::toMap() const
{
    return {
        {KEY_TYPE, int(type_)},
        {KEY_COUNT, count_},
        {KEY_DEBIT, debit_.toMap()},
        {KEY_DEBIT_REFUND, debitRefund_.toMap()},
        {KEY_CREDIT, credit_.toMap()},
        {KEY_CREDIT_REFUND, creditRefund_.toMap()},
        {KEY_CORRECTIONS, corrections_.toMap()},
    };
}

QVariantMap FsTotalCounters::toExternalMap() const
{
    return {
        {KEY_COUNT, count_},
        {KEY_DEBIT, debit_.toExternalMap()},
        {KEY_DEBIT_REFUND, debitRefund_.toExternalMap()},
        {KEY_CREDIT, credit_.toExternalMap()},
        {KEY_CREDIT_REFUND, creditRefund_.toExternalMap()},
        {KEY_CORRECTIONS, corrections_.toExternalMap()},
    };
}

void FsTotalCounters::parseMap(const QVariantMap &map)
{
    clear();
    type_ = quint8(map.value(KEY_TYPE).toInt());
    count_ = map.value(KEY_COUNT).toUInt();
    debit_.parseMap(map.value(KEY_DEBIT).toMap());
    debitRefund_.parseMap(map.value(KEY_DEBIT_REFUND).toMap());
    credit_.parseMap(map.value(KEY_CREDIT).toMap());
    creditRefund_.parseMap(map.value(KEY_CREDIT_REFUND).toMap());
    corrections_.parseMap(map.value(KEY_CORRECTIONS).toMap());
}
