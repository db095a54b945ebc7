#include "fs/fscounters.h"

#include "utils/formatutils.h"

namespace {

const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_CYCLE = QStringLiteral("cycle");
const QString KEY_COUNT = QStringLiteral("count");
const QString KEY_DEBIT = QStringLiteral("debit");
const QString KEY_DEBIT_REFUND = QStringLiteral("debitRefund");
const QString KEY_CREDIT = QStringLiteral("credit");
const QString KEY_CREDIT_REFUND = QStringLiteral("creditRefund");
const QString KEY_CORRECTIONS = QStringLiteral("corrections");

constexpr int CYCLE_SIZE = 2;
constexpr int COUNT_SIZE = 4;
constexpr int BLOCKS_OFFSET = CYCLE_SIZE + COUNT_SIZE;
constexpr int CORRECTIONS_OFFSET = BLOCKS_OFFSET + 4 * FsOperationCounters::RAW_SIZE;

} // namespace

FsCounters::FsCounters() = default;

bool FsCounters::operator==(const FsCounters &other) const
{
    return type_ == other.type_ && cycle_ == other.cycle_ && count_ == other.count_
           && debit_ == other.debit_ && debitRefund_ == other.debitRefund_
           && credit_ == other.credit_ && creditRefund_ == other.creditRefund_
           && corrections_ == other.corrections_;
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
    debit_.clear();
    debitRefund_.clear();
    credit_.clear();
    creditRefund_.clear();
    corrections_.clear();
}

bool FsCounters::setRawData(const QByteArray &data, quint8 type)
{
    type_ = type;
    if (data.size() != RAW_SIZE)
        return false;
    constexpr int block = FsOperationCounters::RAW_SIZE;
    cycle_ = FormatUtils::bytesToUInt16(data.left(CYCLE_SIZE));
    count_ = FormatUtils::bytesToUInt32(data.mid(CYCLE_SIZE, COUNT_SIZE));
    // The parts cannot fail at these sizes.
    debit_.setRawData(data.mid(BLOCKS_OFFSET, block));
    debitRefund_.setRawData(data.mid(BLOCKS_OFFSET + block, block));
    credit_.setRawData(data.mid(BLOCKS_OFFSET + 2 * block, block));
    creditRefund_.setRawData(data.mid(BLOCKS_OFFSET + 3 * block, block));
    corrections_.setRawData(data.mid(CORRECTIONS_OFFSET, FsCorrectionCounters::RAW_SIZE));
    return true;
}

QVariantMap FsCounters::toMap() const
{
    return {
        {KEY_TYPE, int(type_)},
        {KEY_CYCLE, int(cycle_)},
        {KEY_COUNT, count_},
        {KEY_DEBIT, debit_.toMap()},
        {KEY_DEBIT_REFUND, debitRefund_.toMap()},
        {KEY_CREDIT, credit_.toMap()},
        {KEY_CREDIT_REFUND, creditRefund_.toMap()},
        {KEY_CORRECTIONS, corrections_.toMap()},
    };
}

QVariantMap FsCounters::toExternalMap() const
{
    return {
        {KEY_TYPE, type_ != 0 ? QStringLiteral("fs") : QStringLiteral("cycle")},
        {KEY_CYCLE, int(cycle_)},
        {KEY_COUNT, count_},
        {KEY_DEBIT, debit_.toExternalMap()},
        {KEY_DEBIT_REFUND, debitRefund_.toExternalMap()},
        {KEY_CREDIT, credit_.toExternalMap()},
        {KEY_CREDIT_REFUND, creditRefund_.toExternalMap()},
        {KEY_CORRECTIONS, corrections_.toExternalMap()},
    };
}

QVariantMap FsCounters::toCycleMap() const
{
    return toExternalMap();
}

void FsCounters::parseMap(const QVariantMap &map)
{
    type_ = quint8(map.value(KEY_TYPE).toInt());
    cycle_ = quint16(map.value(KEY_CYCLE).toUInt());
    count_ = map.value(KEY_COUNT).toUInt();
    debit_.parseMap(map.value(KEY_DEBIT).toMap());
    debitRefund_.parseMap(map.value(KEY_DEBIT_REFUND).toMap());
    credit_.parseMap(map.value(KEY_CREDIT).toMap());
    creditRefund_.parseMap(map.value(KEY_CREDIT_REFUND).toMap());
    corrections_.parseMap(map.value(KEY_CORRECTIONS).toMap());
}

QString FsCounters::headingRow(const QString &title)
{
    return QStringLiteral("<tr><td align=\"center\" colspan=2>%1</td></tr>").arg(title);
}

QStringList FsCounters::signSections(const QStringList &blocks)
{
    static const QString headings[] = {
        QStringLiteral("ПРИХОД"),
        QStringLiteral("ВОЗВРАТ ПРИХОДА"),
        QStringLiteral("РАСХОД"),
        // The register's own heading, kept as it prints it.
        QStringLiteral("ВОЗВРАТ ВОЗВРАТ РАСХОДА"),
    };
    QStringList rows;
    for (int i = 0; i < blocks.size() && i < int(std::size(headings)); ++i)
        rows << headingRow(headings[i]) << blocks.at(i);
    return rows;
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
    if (count_ != 0)
        lines << signSections(
            {debit_.toHtml(), debitRefund_.toHtml(), credit_.toHtml(), creditRefund_.toHtml()});
    lines << corrections_.toHtml() << QStringLiteral("</tbody></table><hr>");
    return lines.join(QLatin1Char('\n'));
}
