/*
 * Decodes the whole counters reply, a shift's or the storage's totals, and presents it as maps or
 * as an HTML page. The reply is cut at fixed offsets into a short head, four sign blocks and the
 * correction part, and each part decodes its own slice. The type is not in the bytes: the caller
 * supplies it, and it selects the titles and the external type text.
 */
#include "fs/fscounters.h"

#include "utils/formatutils.h"

namespace {

const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_CYCLE = QStringLiteral("cycle");
const QString KEY_COUNT = QStringLiteral("count");
const QString KEY_CORRECTIONS = QStringLiteral("corrections");

constexpr int CYCLE_SIZE = 2;
constexpr int COUNT_SIZE = 4;
constexpr int BLOCKS_OFFSET = CYCLE_SIZE + COUNT_SIZE;
// The head is 2 + 4 = 6 bytes and the four 76-byte blocks take 304, so the corrections start at
// 310 and their 44 bytes end at 354, which is RAW_SIZE.
constexpr int CORRECTIONS_OFFSET = BLOCKS_OFFSET + 4 * FsOperationCounters::RAW_SIZE;

} // namespace

FsCounters::FsCounters() = default;

bool FsCounters::operator==(const FsCounters &other) const
{
    return type_ == other.type_ && cycle_ == other.cycle_ && count_ == other.count_
           && blocks_ == other.blocks_ && corrections_ == other.corrections_;
}

QString FsCounters::typeTitle(quint8 type)
{
    return type != 0 ? QStringLiteral("Счетчики итогов ФН")
                     : QStringLiteral("Счетчики итогов смены");
}

void FsCounters::clear()
{
    type_ = 0;
    cycle_ = 0;
    count_ = 0;
    blocks_.clear();
    corrections_.clear();
}

bool FsCounters::setRawData(const QByteArray &data, quint8 type)
{
    // The type is stored before the size test, so after a failure it is already the new one while
    // the counters are still the old ones. Callers must check the result.
    type_ = type;
    if (data.size() != RAW_SIZE)
        return false;
    // The sign blocks start at 6, 82, 158 and 234.
    constexpr int block = FsOperationCounters::RAW_SIZE;
    cycle_ = FormatUtils::bytesToUInt16(data.left(CYCLE_SIZE));
    count_ = FormatUtils::bytesToUInt32(data.mid(CYCLE_SIZE, COUNT_SIZE));
    // The parts cannot fail at these sizes.
    blocks_.debit.setRawData(data.mid(BLOCKS_OFFSET, block));
    blocks_.debitRefund.setRawData(data.mid(BLOCKS_OFFSET + block, block));
    blocks_.credit.setRawData(data.mid(BLOCKS_OFFSET + 2 * block, block));
    blocks_.creditRefund.setRawData(data.mid(BLOCKS_OFFSET + 3 * block, block));
    corrections_.setRawData(data.mid(CORRECTIONS_OFFSET, FsCorrectionCounters::RAW_SIZE));
    return true;
}

QVariantMap FsCounters::toMap() const
{
    QVariantMap map{
        {KEY_TYPE, int(type_)},
        {KEY_CYCLE, int(cycle_)},
        {KEY_COUNT, count_},
        {KEY_CORRECTIONS, corrections_.toMap()},
    };
    // The sign blocks are added to this same map beside the head fields, whereas the corrections
    // have a nested map of their own, which keeps the two "count" values apart.
    blocks_.insertMaps(map, false);
    return map;
}

QVariantMap FsCounters::toExternalMap() const
{
    QVariantMap map{
        {KEY_TYPE, type_ != 0 ? QStringLiteral("fs") : QStringLiteral("cycle")},
        {KEY_CYCLE, int(cycle_)},
        {KEY_COUNT, count_},
        {KEY_CORRECTIONS, corrections_.toExternalMap()},
    };
    blocks_.insertMaps(map, true);
    return map;
}

QVariantMap FsCounters::toCycleMap() const
{
    return toExternalMap();
}

void FsCounters::parseMap(const QVariantMap &map)
{
    // The type is read as the number that toMap writes, not as the text of the external map.
    type_ = quint8(map.value(KEY_TYPE).toInt());
    cycle_ = quint16(map.value(KEY_CYCLE).toUInt());
    count_ = map.value(KEY_COUNT).toUInt();
    blocks_.parseMap(map);
    // Without the key an empty map is parsed, which sets the correction count to 0.
    corrections_.parseMap(map.value(KEY_CORRECTIONS).toMap());
}

QString FsCounters::toHtml() const
{
    QStringList lines{
        QStringLiteral("<p align=\"center\"><i><b>%1</b></i></p>").arg(typeName()),
        QStringLiteral("<table align=\"center\" width=100%><tbody>"),
        FsShortOperationCounters::htmlRow(type_ != 0 ? QStringLiteral("ВСЕГО СМЕН")
                                                     : QStringLiteral("СМЕНА"),
                                          QString::number(cycle_)),
        FsShortOperationCounters::htmlRow(QStringLiteral("ВСЕГО ЧЕКОВ"), QString::number(count_)),
    };
    // Only the sign sections depend on the receipt count. The correction rows are added in any
    // case, since they have a count of their own.
    if (count_ != 0)
        lines << blocks_.htmlSections();
    lines << corrections_.toHtml() << QStringLiteral("</tbody></table><hr>");
    return lines.join(QLatin1Char('\n'));
}
