/*
 * Reads a tagged record of short per-sign totals and converts it to and from maps and to table
 * rows. The record's tag fixes the type, and its children give the overall count and the four sign
 * blocks. The per-sign work of each conversion is handed to blocks_, which leaves the type, the
 * count and the row order to this code.
 */
#include "fs/fsshortcounters.h"

namespace {

const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_COUNT = QStringLiteral("count");

constexpr quint16 TAG_COUNT = 1144;

// Tags of the blocks among the children.
const SignCounters<FsShortOperationCounters>::Tags BLOCK_TAGS{1145, 1232, 1146, 1233};

} // namespace

FsShortCounters::FsShortCounters() = default;

bool FsShortCounters::operator==(const FsShortCounters &other) const
{
    return type_ == other.type_ && count_ == other.count_ && blocks_ == other.blocks_;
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
    blocks_.clear();
}

bool FsShortCounters::parseTlv(const Tlv &tlv)
{
    // Clearing before the tag check means a refused record also drops the earlier count and
    // blocks.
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
    // Without this child the count stays 0, and toHtml() then prints no sign sections.
    if (children.contains(TAG_COUNT))
        count_ = children.value(TAG_COUNT).toUInt32();
    blocks_.parseTlv(children, BLOCK_TAGS);
    return true;
}

QString FsShortCounters::toHtml() const
{
    QStringList rows{
        blocks_.headingRow(typeName()),
        FsShortOperationCounters::htmlRow(QStringLiteral("ВСЕГО ЧЕКОВ"), QString::number(count_)),
    };
    if (count_ != 0)
        rows << blocks_.htmlSections();
    return rows.join(QLatin1Char('\n'));
}

QVariantMap FsShortCounters::toMap() const
{
    QVariantMap map{{KEY_TYPE, int(type_)}, {KEY_COUNT, count_}};
    blocks_.insertMaps(map, false);
    return map;
}

QVariantMap FsShortCounters::toExternalMap() const
{
    QVariantMap map{{KEY_COUNT, count_}};
    blocks_.insertMaps(map, true);
    return map;
}

void FsShortCounters::parseMap(const QVariantMap &map)
{
    clear();
    // Numbers outside the enum are kept too: 5 stays 5, and typeName() then gives an empty text.
    type_ = quint8(map.value(KEY_TYPE).toInt());
    count_ = map.value(KEY_COUNT).toUInt();
    blocks_.parseMap(map);
}
