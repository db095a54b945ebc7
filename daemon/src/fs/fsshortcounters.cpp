#include "fs/fsshortcounters.h"

namespace {

const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_COUNT = QStringLiteral("count");
const QString KEY_DEBIT = QStringLiteral("debit");
const QString KEY_DEBIT_REFUND = QStringLiteral("debitRefund");
const QString KEY_CREDIT = QStringLiteral("credit");
const QString KEY_CREDIT_REFUND = QStringLiteral("creditRefund");

constexpr quint16 TAG_COUNT = 1144;
constexpr quint16 TAG_DEBIT = 1145;
constexpr quint16 TAG_CREDIT = 1146;
constexpr quint16 TAG_DEBIT_REFUND = 1232;
constexpr quint16 TAG_CREDIT_REFUND = 1233;

} // namespace

FsShortCounters::FsShortCounters() = default;

bool FsShortCounters::operator==(const FsShortCounters &other) const
{
    return type_ == other.type_ && count_ == other.count_ && debit_ == other.debit_
           && debitRefund_ == other.debitRefund_ && credit_ == other.credit_
           && creditRefund_ == other.creditRefund_;
}

QString FsShortCounters::typeName() const
{
    switch (type_) {
    case TYPE_NOT_SENT:
        return QStringLiteral("НЕПЕРЕДАНО");
    case TYPE_CORRECTIONS:
        return QStringLiteral("ЧЕКИ (БСО) КОРРЕКЦИИ");
    default:
        return QString();
    }
}

void FsShortCounters::clear()
{
    type_ = TYPE_NONE;
    count_ = 0;
    debit_.clear();
    debitRefund_.clear();
    credit_.clear();
    creditRefund_.clear();
}

bool FsShortCounters::parseTlv(const Tlv &tlv)
{
    clear();
    switch (tlv.tag()) {
    case TAG_NOT_SENT:
        type_ = TYPE_NOT_SENT;
        break;
    case TAG_CORRECTIONS:
        type_ = TYPE_CORRECTIONS;
        break;
    default:
        return false;
    }
    const QMap<quint16, Tlv> children = tlv.toStlvMap();
    if (children.contains(TAG_COUNT))
        count_ = children.value(TAG_COUNT).toUInt32();
    const std::pair<quint16, FsShortOperationCounters *> blocks[] = {
        {TAG_DEBIT, &debit_},
        {TAG_CREDIT, &credit_},
        {TAG_DEBIT_REFUND, &debitRefund_},
        {TAG_CREDIT_REFUND, &creditRefund_},
    };
    for (const auto &[tag, block] : blocks) {
        if (children.contains(tag))
            block->parseTlv(children.value(tag).toStlvMap());
    }
    return true;
}

QVariantMap FsShortCounters::countersMap(bool external) const
{
    const auto form = [external](const FsShortOperationCounters &c) {
        return external ? c.toExternalMap() : c.toMap();
    };
    return {
        {KEY_COUNT, count_},
        {KEY_DEBIT, form(debit_)},
        {KEY_DEBIT_REFUND, form(debitRefund_)},
        {KEY_CREDIT, form(credit_)},
        {KEY_CREDIT_REFUND, form(creditRefund_)},
    };
}

QVariantMap FsShortCounters::toMap() const
{
    QVariantMap map = countersMap(false);
    map.insert(KEY_TYPE, int(type_));
    return map;
}

QVariantMap FsShortCounters::toExternalMap() const
{
    return countersMap(true);
}

void FsShortCounters::parseMap(const QVariantMap &map)
{
    clear();
    type_ = quint8(map.value(KEY_TYPE).toInt());
    count_ = map.value(KEY_COUNT).toUInt();
    debit_.parseMap(map.value(KEY_DEBIT).toMap());
    debitRefund_.parseMap(map.value(KEY_DEBIT_REFUND).toMap());
    credit_.parseMap(map.value(KEY_CREDIT).toMap());
    creditRefund_.parseMap(map.value(KEY_CREDIT_REFUND).toMap());
}
