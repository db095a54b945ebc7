/*
 * Reads the shift or storage totals of a fiscal document and converts them to and from maps and to
 * a complete HTML table. The outer tag selects the type, blocks_ takes the sign blocks from the
 * children, and corrections_ reads its own nested record. Each conversion follows the same split,
 * with the type and count handled here.
 */
#include "fs/fstotalcounters.h"

#include "fs/fscounters.h"

namespace {

const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_COUNT = QStringLiteral("count");
const QString KEY_CORRECTIONS = QStringLiteral("corrections");

constexpr quint16 TAG_COUNT = 1134;

// Tags of the blocks among the children.
const SignCounters<FsOperationCounters>::Tags BLOCK_TAGS{1129, 1130, 1131, 1132};

} // namespace

FsTotalCounters::FsTotalCounters() = default;

bool FsTotalCounters::operator==(const FsTotalCounters &other) const
{
    return type_ == other.type_ && count_ == other.count_ && blocks_ == other.blocks_
           && corrections_ == other.corrections_;
}

QString FsTotalCounters::typeName() const
{
    // The title comes from FsCounters, so both classes name a type alike.
    return FsCounters::typeTitle(type_);
}

void FsTotalCounters::clear()
{
    // Type 0 also means shift totals, so a cleared object has the type of a shift. After
    // parseTlv() only the returned value tells a refused record from an empty shift record.
    type_ = 0;
    count_ = 0;
    blocks_.clear();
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
    blocks_.parseTlv(children, BLOCK_TAGS);
    // The whole child is passed on, not its contents, because FsShortCounters::parseTlv() checks
    // the tag itself and takes its type from it. Without this child the corrections stay empty
    // with type 0.
    if (children.contains(FsShortCounters::TAG_CORRECTIONS))
        corrections_.parseTlv(children.value(FsShortCounters::TAG_CORRECTIONS));
    return true;
}

QString FsTotalCounters::toHtml() const
{
    QStringList lines{
        QStringLiteral("<p align=\"center\"><i><b>%1</b></i></p>").arg(typeName()),
        QStringLiteral("<table align=\"center\" width=100%><tbody>"),
        FsShortOperationCounters::htmlRow(QStringLiteral("ВСЕГО ЧЕКОВ"), QString::number(count_)),
    };
    // The count governs only the sign sections; the corrections' rows below are added even when it
    // is 0.
    if (count_ != 0)
        lines << blocks_.htmlSections();
    // The totals' corrections are titled as such, whatever type their map gave.
    FsShortCounters corrections = corrections_;
    // The type is changed on a copy, so the stored one still reaches toMap() and comparisons. Left
    // at type 0, the heading would be empty.
    corrections.setType(FsShortCounters::TYPE_CORRECTIONS);
    lines << corrections.toHtml() << QStringLiteral("</tbody></table><hr>");
    return lines.join(QLatin1Char('\n'));
}

QVariantMap FsTotalCounters::toMap() const
{
    QVariantMap map{
        {KEY_TYPE, int(type_)},
        {KEY_COUNT, count_},
        {KEY_CORRECTIONS, corrections_.toMap()},
    };
    blocks_.insertMaps(map, false);
    return map;
}

QVariantMap FsTotalCounters::toExternalMap() const
{
    // The corrections are in their external form too, so "type" is absent at both levels.
    QVariantMap map{
        {KEY_COUNT, count_},
        {KEY_CORRECTIONS, corrections_.toExternalMap()},
    };
    blocks_.insertMaps(map, true);
    return map;
}

void FsTotalCounters::parseMap(const QVariantMap &map)
{
    clear();
    type_ = quint8(map.value(KEY_TYPE).toInt());
    count_ = map.value(KEY_COUNT).toUInt();
    blocks_.parseMap(map);
    // A missing key gives an empty map, which leaves the corrections with type 0 and count 0.
    corrections_.parseMap(map.value(KEY_CORRECTIONS).toMap());
}
