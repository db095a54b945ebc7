/*
 * Keeps a product code as a kind and a text, and converts it between a variant map and record
 * 1163. Both readers first reset the object, so nothing of an earlier code survives a failed read.
 * They do not reject unknown kinds; callers find those with isValid afterwards.
 */
#include "data/productcode.h"

#include "fs/tlv.h"
#include "utils/formatutils.h"

#include <QSet>

namespace {

const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_DATA = QStringLiteral("data");

// The accepted kinds, looked up by the low 16 bits of a type.
const QSet<quint16> &validTypes()
{
    // Built once, on first use. The two loops cover 1300 to 1309 and 1320 to 1325, so the gap from
    // 1310 to 1319 is not accepted.
    static const QSet<quint16> types = [] {
        QSet<quint16> s;
        for (int t = ProductCode::Unrecognized; t <= ProductCode::Egais30; ++t)
            s.insert(quint16(t));
        for (int t = ProductCode::F1; t <= ProductCode::F6; ++t)
            s.insert(quint16(t));
        return s;
    }();
    return types;
}

} // namespace

ProductCode::ProductCode() = default;

// Stores the text as given; only setData cuts it to the code page.
ProductCode::ProductCode(int type, const QString &data)
    : type_(type),
      data_(data)
{}

ProductCode::ProductCode(const QVariantMap &map)
{
    parseMap(map);
}

bool ProductCode::operator==(const ProductCode &other) const
{
    return type_ == other.type_ && data_ == other.data_;
}

bool ProductCode::operator!=(const ProductCode &other) const
{
    return !(*this == other);
}

void ProductCode::setData(const QString &data)
{
    data_ = FormatUtils::toCp866Text(data);
}

void ProductCode::clean()
{
    type_ = Unrecognized;
    data_.clear();
}

// Compares the whole number, whereas isValid looks at the low 16 bits alone.
bool ProductCode::isGsType() const
{
    return type_ == Gs10 || type_ == Gs1M || type_ == ShortCode;
}

bool ProductCode::isMarkingType() const
{
    return type_ == Gs1M || type_ == ShortCode;
}

bool ProductCode::isValid() const
{
    // Matches the cut toTlv makes when it writes the tag: 66836 is 65536 + 1300, so it passes as
    // 1300.
    return validTypes().contains(quint16(quint32(type_) & 0xFFFFu));
}

bool ProductCode::isValid(CoreApiConst::ErrorCode &err, QString &msg) const
{
    err = CoreApiConst::Ok;
    msg.clear();
    if (isValid())
        return true;
    err = CoreApiConst::ErrFsBadTag;
    msg = QStringLiteral("Некорректный тип кода товара");
    return false;
}

void ProductCode::parseMap(const QVariantMap &map)
{
    clean();
    bool ok = false;
    const int type = map.value(KEY_TYPE).toInt(&ok);
    // A missing or unreadable type becomes 0, not Unrecognized, so isValid then fails.
    type_ = ok ? type : 0;
    setData(map.value(KEY_DATA).toString().trimmed());
}

QVariantMap ProductCode::toMap() const
{
    QVariantMap map;
    // Without a text the kind is dropped too, and the map is empty.
    if (data_.isEmpty())
        return map;
    map.insert(KEY_TYPE, type_);
    map.insert(KEY_DATA, data_);
    return map;
}

Tlv ProductCode::toTlv() const
{
    return Tlv::fromStlv(TAG, {Tlv::fromString(quint16(type_), data_)});
}

void ProductCode::parseTlv(const Tlv &tlv)
{
    clean();
    if (tlv.tag() != TAG)
        return;
    const Tlv::Stlv children = tlv.toStlv();
    if (children.isEmpty())
        return;
    // Only the first child counts; its tag becomes the kind unchecked.
    type_ = children.first().tag();
    data_ = children.first().toString().trimmed();
}
