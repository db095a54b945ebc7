/*
 * Holds the state of a cycle, read from a map and written back as a map or as HTML table rows. A
 * negative cycle number means that none is known, and it decides how toMap writes both numbers.
 */
#include "fs/cyclestatus.h"

#include "fs/statushtml.h"

namespace {

const QString KEY_OPENED = QStringLiteral("opened");
const QString KEY_CYCLE = QStringLiteral("cycle");
const QString KEY_RECEIPT = QStringLiteral("receipt");

// Gives -1 for a missing key; a present value that does not convert to a number gives 0.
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
    // The receipt number follows the cycle: with cycle -1 both are null, even if a receipt number
    // is stored.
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

QStringList CycleStatus::toHtml() const
{
    using namespace statushtml;
    QStringList html{
        SHIFT_TITLE, TABLE_HEAD, row(QStringLiteral("Смена:"), QString::number(cycle_)),
        row(QStringLiteral("Открыта:"), opened_ ? QStringLiteral("Да") : QStringLiteral("Нет"))};
    // The receipt row appears only for an open cycle, and the table is closed after it in either
    // case.
    if (opened_)
        html << row(QStringLiteral("Номер чека:"), QString::number(receipt_));
    html << TABLE_END;
    return html;
}
