/*
 * Splits the correction part of the counters reply into a receipt count and four per-sign blocks,
 * and converts them to and from maps and into table rows. Each block decodes its own slice of the
 * bytes, and the maps and rows of the four go through the shared sign holder. The total count
 * comes from its own field and is not computed from the blocks.
 */
#include "fs/fscorrectioncounters.h"

#include "fs/fsshortoperationcounters.h"
#include "utils/formatutils.h"

#include <QStringList>

namespace {

const QString KEY_COUNT = QStringLiteral("count");

constexpr int COUNT_SIZE = 4;

} // namespace

FsCorrectionCounters::FsCorrectionCounters() = default;

bool FsCorrectionCounters::operator==(const FsCorrectionCounters &other) const
{
    return count_ == other.count_ && blocks_ == other.blocks_;
}

void FsCorrectionCounters::clear()
{
    count_ = 0;
    blocks_.clear();
}

bool FsCorrectionCounters::setRawData(const QByteArray &data)
{
    clear();
    // The clear above has already run, so a reply of the wrong size leaves zeroed counters, not
    // the previous ones.
    if (data.size() != RAW_SIZE)
        return false;
    // With 10-byte blocks after the 4-byte count, the slices start at 4, 14, 24 and 34 and end at
    // 44, which is RAW_SIZE.
    constexpr int block = FsCorrectionOperationCounters::RAW_SIZE;
    count_ = FormatUtils::bytesToUInt32(data.left(COUNT_SIZE));
    // The blocks cannot fail at these sizes.
    blocks_.debit.setRawData(data.mid(COUNT_SIZE, block));
    blocks_.debitRefund.setRawData(data.mid(COUNT_SIZE + block, block));
    blocks_.credit.setRawData(data.mid(COUNT_SIZE + 2 * block, block));
    blocks_.creditRefund.setRawData(data.mid(COUNT_SIZE + 3 * block, block));
    return true;
}

QVariantMap FsCorrectionCounters::toMap() const
{
    QVariantMap map{{KEY_COUNT, count_}};
    blocks_.insertMaps(map, false);
    return map;
}

QVariantMap FsCorrectionCounters::toExternalMap() const
{
    QVariantMap map{{KEY_COUNT, count_}};
    blocks_.insertMaps(map, true);
    return map;
}

void FsCorrectionCounters::parseMap(const QVariantMap &map)
{
    count_ = map.value(KEY_COUNT).toUInt();
    // The blocks are read from the same map that holds "count", where toMap put them.
    blocks_.parseMap(map);
}

QString FsCorrectionCounters::toHtml() const
{
    QStringList rows{
        blocks_.headingRow(QStringLiteral("ЧЕКИ КОРРЕКЦИИ")),
        FsShortOperationCounters::htmlRow(QStringLiteral("ВСЕГО ЧЕКОВ"), QString::number(count_)),
    };
    // A zero total hides the sections of all four signs, whatever the blocks hold.
    if (count_ != 0)
        rows << blocks_.htmlSections();
    return rows.join(QLatin1Char('\n'));
}
