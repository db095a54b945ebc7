/*
 * Keeps the outcome of a label check and converts it between the storage's records, the variant
 * map and the records of a receipt item. A result usually starts from the request, whose item and
 * planned status it copies; parseB6() then lays the storage's answer over it. Code type and
 * product id are optional: while unset, their getters fall back on the code itself. Both map forms
 * come from buildMap() and differ only in how the quantity is written.
 */
#include "data/labelcheckresult.h"

#include "data/recordhelpers.h"
#include "fs/fscodecname.h"
#include "utils/formatutils.h"
#include "utils/loghelpers.h"

#include <QDebug>
#include <QStringList>

#include <utility>

namespace {

using record::lowByte;

const QString KEY_ACTUAL_STATUS = QStringLiteral("actualStatus");
const QString KEY_LCT = QStringLiteral("lct2100");
const QString KEY_PRODUCT_ID = QStringLiteral("productId");
const QString KEY_FLAGS = QStringLiteral("clFlags");
const QString KEY_REQ_DT = QStringLiteral("reqDt");
// Not the KEY_STATUS of the request, which names the planned status; the planned status is kept
// here under "actualStatus".
const QString KEY_STATUS = QStringLiteral("st2109");
const QString KEY_REQ_CODE = QStringLiteral("reqCode2105");
const QString KEY_REQ_RESULT = QStringLiteral("reqResult");

} // namespace

LabelCheckResult::LabelCheckResult() = default;

LabelCheckResult::LabelCheckResult(const LabelCheckData &request)
    : item_(request.item()),
      actualStatus_(request.excpectedStatus())
{
    // Replaces a missing code with an empty one, so the label is set from here on and only its
    // content tells whether there was a code.
    item_.label = request.labelCode();
}

LabelCheckResult::LabelCheckResult(const QVariantMap &map)
{
    parseMap(map);
}

// The source is left with an invalid request time, so its map no longer has "reqDt".
LabelCheckResult::LabelCheckResult(LabelCheckResult &&other) noexcept
    : item_(std::move(other.item_)),
      actualStatus_(other.actualStatus_),
      lct2100_(std::exchange(other.lct2100_, std::nullopt)),
      productId_(std::exchange(other.productId_, std::nullopt)),
      clFlags_(other.clFlags_),
      reqDt_(std::exchange(other.reqDt_, QDateTime())),
      st2109_(other.st2109_),
      reqCode2105_(other.reqCode2105_),
      reqResult_(other.reqResult_)
{}

LabelCheckResult &LabelCheckResult::operator=(LabelCheckResult &&other) noexcept
{
    if (this != &other) {
        item_ = std::move(other.item_);
        actualStatus_ = other.actualStatus_;
        lct2100_.swap(other.lct2100_);
        productId_.swap(other.productId_);
        clFlags_ = other.clFlags_;
        reqDt_.swap(other.reqDt_);
        st2109_ = other.st2109_;
        reqCode2105_ = other.reqCode2105_;
        reqResult_ = other.reqResult_;
    }
    return *this;
}

bool LabelCheckResult::operator==(const LabelCheckResult &other) const
{
    return item_ == other.item_ && actualStatus_ == other.actualStatus_
           && lct2100_ == other.lct2100_ && productId_ == other.productId_
           && clFlags_ == other.clFlags_ && reqDt_ == other.reqDt_ && st2109_ == other.st2109_
           && reqCode2105_ == other.reqCode2105_ && reqResult_ == other.reqResult_;
}

bool LabelCheckResult::operator!=(const LabelCheckResult &other) const
{
    return !(*this == other);
}

void LabelCheckResult::clean()
{
    *this = LabelCheckResult();
}

fdf::LabelCodeType LabelCheckResult::lct2100() const
{
    // A stored type wins even when it is LctUnrecognized; the code is consulted only while nothing
    // is stored.
    if (lct2100_)
        return *lct2100_;
    if (item_.label)
        return item_.label->lct2100();
    return fdf::LctUnrecognized;
}

QString LabelCheckResult::productId() const
{
    // A stored empty id also counts as present and suppresses the fallback.
    if (productId_)
        return *productId_;
    if (item_.label && item_.label->hasProductId())
        return item_.label->productCode().data();
    return QString();
}

void LabelCheckResult::parseB6(const CheckLabelFlags &flags, const Stlv &records)
{
    // The answer is logged before any record is interpreted, one line per record with the value in
    // hex: tag 2005 holding the byte 5 gives "2005: 05".
    QStringList lines;
    lines.reserve(records.size());
    for (const Tlv &tlv : records)
        lines << QStringLiteral("%1: %2").arg(tlv.tag()).arg(
            QString::fromLatin1(tlv.value().toHex()));
    qWarning().noquote() << loglist(lines);

    // Nothing is cleared first: a field whose tag is absent keeps its earlier value, and of two
    // records with the same tag the last one wins. The mode from the answer replaces the one taken
    // from the request.
    for (const Tlv &tlv : records) {
        switch (tlv.tag()) {
        case TAG_REQ_RESULT:
            reqResult_ = tlv.toUInt8();
            break;
        case TAG_LCT:
            lct2100_ = fdf::LabelCodeType(tlv.toUInt8());
            break;
        case TAG_PRODUCT_ID:
            productId_ = tlv.toString();
            break;
        case TAG_MODE:
            item_.mode = tlv.toUInt8();
            break;
        case TAG_REQ_CODE:
            reqCode2105_ = tlv.toUInt8();
            break;
        case TAG_STATUS:
            st2109_ = tlv.toUInt8();
            break;
        case TAG_REQ_DT:
            reqDt_ = tlv.toDateTime();
            break;
        // Tag 2106 would land here too, because the verdict flags arrive through the parameter and
        // not as a record.
        default:
            qWarning().noquote().nospace() << "UNKNOWN TAG: " << tlv.tag() << logtab
                                           << logbinary(tlv.value(), FsCodecName.constData());
            break;
        }
    }
    clFlags_ = flags;
}

// Flags and request result are wider in memory than their one-byte records, so only the low eight
// bits are sent. The named flags end at 0x08 and parseB6() reads the result from a single byte, so
// both fit.
Stlv LabelCheckResult::toTlv() const
{
    return {Tlv::fromDateTime(TAG_REQ_DT, reqDt_),
            Tlv::fromUInt8(TAG_FLAGS, quint8(clFlags_.toInt())),
            Tlv::fromUInt8(TAG_STATUS, st2109_), Tlv::fromUInt8(TAG_REQ_CODE, reqCode2105_),
            Tlv::fromUInt8(TAG_REQ_RESULT, quint8(reqResult_))};
}

QVariantMap LabelCheckResult::toMap() const
{
    return buildMap(false);
}

QVariantMap LabelCheckResult::toExternalMap() const
{
    return buildMap(true);
}

QVariantMap LabelCheckResult::buildMap(bool quantityAsText) const
{
    QVariantMap map;
    item_.writeMap(map, quantityAsText);
    map.insert(KEY_ACTUAL_STATUS, int(actualStatus_));
    // Only a stored type or id is written, not the value the getter derives from the code, so a
    // record read back still falls back on its code.
    if (lct2100_)
        map.insert(KEY_LCT, int(*lct2100_));
    if (productId_)
        map.insert(KEY_PRODUCT_ID, *productId_);
    // Written even when 0. A code checked and found valid, with its status unchecked, gives 0x01 +
    // 0x02 = 3.
    map.insert(KEY_FLAGS, int(clFlags_.toInt()));
    if (reqDt_.isValid())
        map.insert(KEY_REQ_DT, FormatUtils::dtToFullIsoStr(reqDt_));
    map.insert(KEY_STATUS, int(st2109_));
    map.insert(KEY_REQ_CODE, int(reqCode2105_));
    map.insert(KEY_REQ_RESULT, int(reqResult_));
    return map;
}

void LabelCheckResult::parseMap(const QVariantMap &map)
{
    // Needed because readMap() and the contains() tests below leave fields alone when their keys
    // are absent.
    clean();
    setRawLabel(LabelCheckItem::labelTextOf(map));
    if (map.contains(KEY_ACTUAL_STATUS))
        actualStatus_ = fdf::LabelProductStatus(lowByte(map.value(KEY_ACTUAL_STATUS)));
    item_.readMap(map);
    if (map.contains(KEY_LCT))
        lct2100_ = fdf::LabelCodeType(lowByte(map.value(KEY_LCT)));
    if (map.contains(KEY_PRODUCT_ID))
        productId_ = map.value(KEY_PRODUCT_ID).toString();

    // From here on the keys are read without a contains() test, so a map lacking "reqResult" gives
    // 0 and not the 5 that clean() sets.
    clFlags_ = CheckLabelFlags::fromInt(uint(map.value(KEY_FLAGS).toInt()));
    reqDt_ = FormatUtils::strToDt(map.value(KEY_REQ_DT).toString());
    st2109_ = lowByte(map.value(KEY_STATUS));
    reqCode2105_ = lowByte(map.value(KEY_REQ_CODE));
    reqResult_ = quint32(map.value(KEY_REQ_RESULT).toInt());
}
