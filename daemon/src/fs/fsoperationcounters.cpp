/*
 * Extends the short operation counters with six VAT sums, leaving the count and payment sums to
 * the base class. State comes in from a map, from parsed TLV children or from a fixed-size raw
 * block, and goes out as an inner map, an external map or HTML rows. Each step that overrides a
 * base one calls it first or merges its result. A new sum has to be added to the comparison, to
 * clear, to the three outputs and to the three inputs.
 */
#include "fs/fsoperationcounters.h"

#include "utils/fixedmath.h"
#include "utils/formatutils.h"

#include <QStringList>

namespace {

const QString KEY_VAT20 = QStringLiteral("vat20");
const QString KEY_VAT10 = QStringLiteral("vat10");
const QString KEY_VAT0 = QStringLiteral("vat0");
const QString KEY_VAT_NONE = QStringLiteral("vatNone");
const QString KEY_VAT20_120 = QStringLiteral("vat20_120");
const QString KEY_VAT10_110 = QStringLiteral("vat10_110");

constexpr int COUNT_SIZE = 4;
constexpr int AMOUNT_SIZE = 6;

} // namespace

FsOperationCounters::FsOperationCounters() = default;

FsOperationCounters::~FsOperationCounters() = default;

bool FsOperationCounters::operator==(const FsOperationCounters &other) const
{
    // The base part is compared by a qualified call; an unqualified == on the two objects would
    // call this operator again without end.
    return FsShortOperationCounters::operator==(other) && vat20_ == other.vat20_
           && vat10_ == other.vat10_ && vat0_ == other.vat0_ && vatNone_ == other.vatNone_
           && vat20_120_ == other.vat20_120_ && vat10_110_ == other.vat10_110_;
}

void FsOperationCounters::clear()
{
    FsShortOperationCounters::clear();
    for (FixNumber *sum : {&vat20_, &vat10_, &vat0_, &vatNone_, &vat20_120_, &vat10_110_})
        sum->setValue(0);
}

QVariantMap FsOperationCounters::toMap() const
{
    // The sums are nested maps here, the form parseMap needs to rebuild a FixNumber.
    const QVariantMap vats{
        {KEY_VAT20, vat20_.toMap()},         {KEY_VAT10, vat10_.toMap()},
        {KEY_VAT0, vat0_.toMap()},           {KEY_VAT_NONE, vatNone_.toMap()},
        {KEY_VAT20_120, vat20_120_.toMap()}, {KEY_VAT10_110, vat10_110_.toMap()},
    };
    return FormatUtils::unitMaps(FsShortOperationCounters::toMap(), vats);
}

QVariantMap FsOperationCounters::toExternalMap() const
{
    // The sums are plain text here. parseMap cannot take them back, since toMap on a text value
    // gives an empty map.
    const QVariantMap vats{
        {KEY_VAT20, vat20_.toString()},         {KEY_VAT10, vat10_.toString()},
        {KEY_VAT0, vat0_.toString()},           {KEY_VAT_NONE, vatNone_.toString()},
        {KEY_VAT20_120, vat20_120_.toString()}, {KEY_VAT10_110, vat10_110_.toString()},
    };
    return FormatUtils::unitMaps(FsShortOperationCounters::toExternalMap(), vats);
}

QString FsOperationCounters::toHtml() const
{
    QStringList rows{FsShortOperationCounters::toHtml()};
    // With no operations the VAT rows are left out and the result is just the base class's HTML.
    if (count() != 0) {
        rows << htmlRow(QStringLiteral("НДС 20%"), vat20_.toString())
             << htmlRow(QStringLiteral("НДС 10%"), vat10_.toString())
             << htmlRow(QStringLiteral("НДС 0%"), vat0_.toString())
             << htmlRow(QStringLiteral("БЕЗ НДС"), vatNone_.toString())
             << htmlRow(QStringLiteral("НДС 20/120"), vat20_120_.toString())
             << htmlRow(QStringLiteral("НДС 10/110"), vat10_110_.toString());
    }
    return rows.join(QLatin1Char('\n'));
}

void FsOperationCounters::parseMap(const QVariantMap &map)
{
    clear();
    FsShortOperationCounters::parseMap(map);
    vat20_ = FixNumber(map.value(KEY_VAT20).toMap());
    vat10_ = FixNumber(map.value(KEY_VAT10).toMap());
    vat0_ = FixNumber(map.value(KEY_VAT0).toMap());
    vatNone_ = FixNumber(map.value(KEY_VAT_NONE).toMap());
    vat20_120_ = FixNumber(map.value(KEY_VAT20_120).toMap());
    vat10_110_ = FixNumber(map.value(KEY_VAT10_110).toMap());
}

bool FsOperationCounters::parseTlv(const QMap<quint16, Tlv> &children)
{
    // Clearing first means a tag absent from the children leaves its sum at zero and not at the
    // value of an earlier parse.
    clear();
    FsShortOperationCounters::parseTlv(children);
    // Each sum is found by its tag, so the order of this table does not matter, unlike the one in
    // setRawData.
    const std::pair<quint16, FixNumber *> sums[] = {
        {TAG_VAT20, &vat20_},         {TAG_VAT10, &vat10_}, {TAG_VAT20_120, &vat20_120_},
        {TAG_VAT10_110, &vat10_110_}, {TAG_VAT0, &vat0_},   {TAG_VAT_NONE, &vatNone_},
    };
    for (const auto &[tag, sum] : sums) {
        // Without this test a missing tag would pass a default Tlv to vlnAmount and overwrite the
        // cleared sum with its result. Absence is no error, and the method still returns true.
        if (children.contains(tag))
            *sum = vlnAmount(children.value(tag));
    }
    return true;
}

bool FsOperationCounters::setRawData(const QByteArray &data)
{
    // No clear is needed: a block of the right size that converts throughout overwrites the count
    // and all twelve sums. A wrong size changes nothing.
    if (data.size() != RAW_SIZE)
        return false;
    setCount(FormatUtils::bytesToUInt32(data.left(COUNT_SIZE)));
    using Setter = void (FsOperationCounters::*)(const FixNumber &);
    // The order here is the order of the sums in the block, so moving an entry shifts values into
    // the wrong fields. The walk covers 4 + 12 * 6 = 76 bytes, which RAW_SIZE has to match: the
    // total is at offset 4, vat20 at 40 and vat10_110 at 70.
    static const Setter setters[] = {
        &FsOperationCounters::setTotalAmount, &FsOperationCounters::setCash,
        &FsOperationCounters::setCard,        &FsOperationCounters::setPrepay,
        &FsOperationCounters::setPostpay,     &FsOperationCounters::setBarter,
        &FsOperationCounters::setVat20,       &FsOperationCounters::setVat10,
        &FsOperationCounters::setVat0,        &FsOperationCounters::setVatNone,
        &FsOperationCounters::setVat20_120,   &FsOperationCounters::setVat10_110,
    };
    int offset = COUNT_SIZE;
    for (const Setter setter : setters) {
        bool ok = false;
        const FixNumber sum = FormatUtils::bytesToFixNumber(data.mid(offset, AMOUNT_SIZE),
                                                            fixedmath::MONEY_MULTIPLIER, &ok);
        // The count and the sums before this one are already stored, so after false the object can
        // hold a mix of new and old values.
        if (!ok)
            return false;
        (this->*setter)(sum);
        offset += AMOUNT_SIZE;
    }
    return true;
}
