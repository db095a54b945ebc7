/*
 * Holds the count and payment sums of one operation kind and moves them between tagged records,
 * maps and table rows. Data comes in through parseTlv() or parseMap(), both of which start from
 * clear(), and goes out through toMap(), toExternalMap() or toHtml(). Only the form made by
 * toMap() can be read back by parseMap().
 */
#include "fs/fsshortoperationcounters.h"

#include "utils/fixedmath.h"
#include <QStringList>

namespace {

const QString KEY_COUNT = QStringLiteral("count");
const QString KEY_TOTAL_AMOUNT = QStringLiteral("totalAmount");
const QString KEY_CASH = QStringLiteral("cash");
const QString KEY_CARD = QStringLiteral("card");
const QString KEY_PREPAY = QStringLiteral("prepay");
const QString KEY_POSTPAY = QStringLiteral("postpay");
const QString KEY_BARTER = QStringLiteral("barter");

} // namespace

FsShortOperationCounters::FsShortOperationCounters() = default;

FsShortOperationCounters::~FsShortOperationCounters() = default;

bool FsShortOperationCounters::operator==(const FsShortOperationCounters &other) const
{
    return count_ == other.count_ && totalAmount_ == other.totalAmount_ && cash_ == other.cash_
           && card_ == other.card_ && prepay_ == other.prepay_ && postpay_ == other.postpay_
           && barter_ == other.barter_;
}

void FsShortOperationCounters::clear()
{
    count_ = 0;
    // Only the values are reset, so a sum whose tag is missing from a later parseTlv() keeps the
    // multiplier it had before.
    for (FixNumber *sum : {&totalAmount_, &cash_, &card_, &prepay_, &postpay_, &barter_})
        sum->setValue(0);
}

QVariantMap FsShortOperationCounters::toMap() const
{
    return {
        {KEY_COUNT, count_},           {KEY_TOTAL_AMOUNT, totalAmount_.toMap()},
        {KEY_CASH, cash_.toMap()},     {KEY_CARD, card_.toMap()},
        {KEY_PREPAY, prepay_.toMap()}, {KEY_POSTPAY, postpay_.toMap()},
        {KEY_BARTER, barter_.toMap()},
    };
}

QVariantMap FsShortOperationCounters::toExternalMap() const
{
    // The sums are plain text here. parseMap() expects nested maps, and a text converted to a map
    // is empty, so this form must not be fed back to it.
    return {
        {KEY_COUNT, count_},
        {KEY_TOTAL_AMOUNT, totalAmount_.toString()},
        {KEY_CASH, cash_.toString()},
        {KEY_CARD, card_.toString()},
        {KEY_PREPAY, prepay_.toString()},
        {KEY_POSTPAY, postpay_.toString()},
        {KEY_BARTER, barter_.toString()},
    };
}

QString FsShortOperationCounters::htmlRow(const QString &label, const QString &value)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the label is not
    // replaced by the value.
    return QStringLiteral("<tr><td align=\"left\">%1</td><td align=\"right\">%2</td></tr>")
        .arg(label, value);
}

QString FsShortOperationCounters::toHtml() const
{
    QStringList rows{htmlRow(QStringLiteral("ЧЕКОВ"), QString::number(count_))};
    // A count of 0 leaves the single count row, even if a sum was set by hand.
    if (count_ != 0) {
        rows << htmlRow(QStringLiteral("НА СУММУ"), totalAmount_.toString())
             << htmlRow(QStringLiteral("НАЛИЧНЫМИ"), cash_.toString())
             << htmlRow(QStringLiteral("БЕЗНАЛИЧНЫМИ"), card_.toString())
             << htmlRow(QStringLiteral("АВАНСОМ"), prepay_.toString())
             << htmlRow(QStringLiteral("КРЕДИТОМ"), postpay_.toString())
             << htmlRow(QStringLiteral("ИНЫМИ ОПЛАТАМИ"), barter_.toString());
    }
    return rows.join(QLatin1Char('\n'));
}

void FsShortOperationCounters::parseMap(const QVariantMap &map)
{
    // clear() is virtual: on an FsOperationCounters object this call runs its override, not just
    // the reset above.
    clear();
    count_ = map.value(KEY_COUNT).toUInt();
    totalAmount_ = FixNumber(map.value(KEY_TOTAL_AMOUNT).toMap());
    cash_ = FixNumber(map.value(KEY_CASH).toMap());
    card_ = FixNumber(map.value(KEY_CARD).toMap());
    prepay_ = FixNumber(map.value(KEY_PREPAY).toMap());
    postpay_ = FixNumber(map.value(KEY_POSTPAY).toMap());
    barter_ = FixNumber(map.value(KEY_BARTER).toMap());
}

FixNumber FsShortOperationCounters::vlnAmount(const Tlv &tlv)
{
    // The raw number is already in hundredths and is stored undivided: 12345 with the multiplier
    // 100 stands for 123.45.
    return FixNumber(fixedmath::MONEY_MULTIPLIER, tlv.toVln());
}

bool FsShortOperationCounters::parseTlv(const QMap<quint16, Tlv> &children)
{
    clear();
    if (children.contains(TAG_COUNT))
        count_ = children.value(TAG_COUNT).toUInt32();
    // Each tag is paired with the address of the member it fills, so one loop serves all the sums.
    // A new payment sum needs a row here as well as a place in clear(), the comparison and the map
    // methods.
    const std::pair<quint16, FixNumber *> sums[] = {
        {TAG_CASH, &cash_},       {TAG_CARD, &card_},     {TAG_PREPAY, &prepay_},
        {TAG_POSTPAY, &postpay_}, {TAG_BARTER, &barter_}, {TAG_TOTAL_AMOUNT, &totalAmount_},
    };
    for (const auto &[tag, sum] : sums) {
        if (children.contains(tag))
            *sum = vlnAmount(children.value(tag));
    }
    // No child is required: an empty map of children gives zeros and still returns true.
    return true;
}
