#include "fs/cyclestatus.h"

namespace {

const QString KEY_OPENED = QStringLiteral("opened");
const QString KEY_CYCLE = QStringLiteral("cycle");
const QString KEY_RECEIPT = QStringLiteral("receipt");

qint32 numberOf(const QVariantMap &map, const QString &key)
{
    return map.contains(key) ? map.value(key).toInt() : -1;
}

} // namespace

CycleStatus::CycleStatus() = default;

CycleStatus::CycleStatus(const QVariantMap &map)
{
    parseMap(map);
}

bool CycleStatus::operator==(const CycleStatus &other) const
{
    return opened_ == other.opened_ && cycle_ == other.cycle_ && receipt_ == other.receipt_;
}

QVariantMap CycleStatus::toMap() const
{
    const bool hasCycle = cycle_ >= 0;
    return {
        {KEY_OPENED, opened_ ? 1 : 0},
        {KEY_CYCLE, hasCycle ? QVariant(cycle_) : QVariant()},
        {KEY_RECEIPT, hasCycle ? QVariant(receipt_) : QVariant()},
    };
}

void CycleStatus::parseMap(const QVariantMap &map)
{
    opened_ = map.contains(KEY_OPENED) && map.value(KEY_OPENED).toInt() != 0;
    cycle_ = numberOf(map, KEY_CYCLE);
    receipt_ = numberOf(map, KEY_RECEIPT);
}
