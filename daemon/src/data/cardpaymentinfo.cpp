/*
 * Holds the cashless payments of a receipt, as single payments and as a list that hands the work
 * to them, and converts both between maps and nested records. Parsing replaces the earlier
 * contents; faults in reading an amount go to an optional error pointer, while limits are tested
 * by isValid. The map writers leave out invalid payments, but the record writers do not filter, so
 * isValid belongs before toTlv. Amounts may be held at another scale and become kopecks when the
 * record is built.
 */
#include "data/cardpaymentinfo.h"

#include "utils/fixedmath.h"
#include "utils/formatutils.h"

namespace {

// 1234 wraps the list, 1235 is one payment in it, and the others are children of 1235.
constexpr quint16 TAG_PAYMENTS = 1234;
constexpr quint16 TAG_PAYMENT = 1235;
constexpr quint16 TAG_AMOUNT = 1082;
constexpr quint16 TAG_WAY = 1236;
constexpr quint16 TAG_IDS = 1237;
constexpr quint16 TAG_ADDITIONAL = 1238;

// Sums of the fiscal record are kopecks.
using fixedmath::MONEY_MULTIPLIER;

const QString KEY_AMOUNT = QStringLiteral("amount");
const QString KEY_WAY = QStringLiteral("wayType");
const QString KEY_IDS = QStringLiteral("ids");
const QString KEY_ADDITIONAL = QStringLiteral("additional");

// The given map form of every valid payment, in order.
QVariantList validPaymentMaps(const QList<CardPaymentInfo> &payments,
                              QVariantMap (CardPaymentInfo::*form)() const)
{
    // Skipped payments leave no gap: with three held and the second invalid, two maps result and
    // the third payment moves to index 1. Positions in the result therefore need not match the
    // rows of the list.
    QVariantList list;
    for (const CardPaymentInfo &p : payments) {
        if (p.isValid())
            list << (p.*form)();
    }
    return list;
}

} // namespace

// CardPaymentInfo

CardPaymentInfo::CardPaymentInfo(const QVariantMap &map)
{
    parseMap(map);
}

bool CardPaymentInfo::operator==(const CardPaymentInfo &other) const
{
    return amount_ == other.amount_ && way_ == other.way_ && ids_ == other.ids_
           && additional_ == other.additional_;
}

bool CardPaymentInfo::operator!=(const CardPaymentInfo &other) const
{
    return !(*this == other);
}

void CardPaymentInfo::setAmount(const FixNumber &amount)
{
    amount_ = amount;
}

// The scale comes first, then the number of units: (100, 1550) is 15.50.
void CardPaymentInfo::setAmount(quint32 multiplier, qint64 value)
{
    amount_ = FixNumber(multiplier, value);
}

void CardPaymentInfo::setWay(quint8 way)
{
    way_ = way;
}

void CardPaymentInfo::setIds(const QString &ids)
{
    ids_ = ids;
}

void CardPaymentInfo::setAdditional(const QString &additional)
{
    additional_ = additional;
}

void CardPaymentInfo::clean()
{
    *this = CardPaymentInfo();
}

bool CardPaymentInfo::isValid() const
{
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString msg;
    return isValid(code, msg);
}

// On success code and msg are left as they were, so the caller has to initialise them. With
// several faults, the first in the order amount, identifiers, additional text is reported.
bool CardPaymentInfo::isValid(CoreApiConst::ErrorCode &code, QString &msg) const
{
    const char *fault = nullptr;
    // Zero and negative sums are refused and one kopeck passes. The text limits below are
    // inclusive: exactly MAX_TEXT_LENGTH characters pass.
    if (!(amount_ > fixedmath::money(0)))
        fault = "Некорректное значение суммы оплаты безналичными (1082)";
    else if (ids_.size() > MAX_TEXT_LENGTH)
        fault = "Некорректное значение идентификаторов безналичной оплаты (1237)";
    else if (additional_.size() > MAX_TEXT_LENGTH)
        fault = "Некорректное значение дополнительных сведений о безналичной оплате (1238)";
    if (!fault)
        return true;
    code = CoreApiConst::ErrFsBadTag;
    msg = QString::fromUtf8(fault);
    return false;
}

QVariantMap CardPaymentInfo::toMap() const
{
    return {{KEY_AMOUNT, amount_.toMap()},
            {KEY_WAY, int(way_)},
            {KEY_IDS, ids_},
            {KEY_ADDITIONAL, additional_}};
}

QVariantMap CardPaymentInfo::toExternalMap() const
{
    QVariantMap map = toMap();
    // insert replaces the value already under this key, so the structured amount from toMap
    // becomes plain text.
    map.insert(KEY_AMOUNT, amount_.toString());
    return map;
}

void CardPaymentInfo::parseMap(const QVariantMap &map, CoreApiConst::ErrorCode *error)
{
    clean();
    // A client's amount is signed as sent or not at all: never rounded to kopecks.
    CoreApiConst::ErrorCode read = CoreApiConst::Ok;
    // The result goes into a local because the caller may pass no error pointer.
    amount_ = FormatUtils::parseSumm(KEY_AMOUNT, map, fixedmath::MONEY_DIGITS, &read,
                                     FormatUtils::DroppedRefused);
    // A missing amount reads 0.00, which isValid refuses under its own tag.
    if (error)
        *error = map.contains(KEY_AMOUNT) ? read : CoreApiConst::Ok;
    way_ = quint8(map.value(KEY_WAY).toUInt());
    ids_ = map.value(KEY_IDS).toString().trimmed();
    additional_ = map.value(KEY_ADDITIONAL).toString().trimmed();
}

Tlv CardPaymentInfo::toTlv() const
{
    // An amount at another scale (whole roubles from a map form with "rm" 1) still goes out
    // in kopecks.
    Tlv::Stlv children{Tlv::fromVln(TAG_AMOUNT, amount_.rescaled(MONEY_MULTIPLIER).value()),
                       Tlv::fromUInt8(TAG_WAY, way_)};
    // Empty texts get no child record.
    if (!ids_.isEmpty())
        children << Tlv::fromString(TAG_IDS, ids_);
    if (!additional_.isEmpty())
        children << Tlv::fromString(TAG_ADDITIONAL, additional_);
    return Tlv::fromStlv(TAG_PAYMENT, children);
}

void CardPaymentInfo::parseTlv(const Tlv &tlv)
{
    clean();
    if (tlv.tag() != TAG_PAYMENT)
        return;
    // One child per tag is enough here, as toTlv writes no tag twice. The texts are taken as
    // recorded, without the trimming done in parseMap.
    const QMap<quint16, Tlv> children = tlv.toStlvMap();
    way_ = children.value(TAG_WAY).toUInt8();
    amount_ = fixedmath::money(children.value(TAG_AMOUNT).toVln());
    ids_ = children.value(TAG_IDS).toString();
    additional_ = children.value(TAG_ADDITIONAL).toString();
}

// CardPaymentsInfo

CardPaymentsInfo::CardPaymentsInfo(const QVariantList &list)
{
    parseMap(list);
}

bool CardPaymentsInfo::operator==(const CardPaymentsInfo &other) const
{
    return payments_ == other.payments_;
}

bool CardPaymentsInfo::operator!=(const CardPaymentsInfo &other) const
{
    return !(*this == other);
}

void CardPaymentsInfo::addEmpty()
{
    payments_.append(CardPaymentInfo());
}

bool CardPaymentsInfo::removeAt(int row)
{
    // QList requires an index within range, so a bad row is turned away and the list stays
    // unchanged. A row equal to the size is refused too.
    if (row < 0 || row >= payments_.size())
        return false;
    payments_.removeAt(row);
    return true;
}

bool CardPaymentsInfo::setPayment(int row, const CardPaymentInfo &payment)
{
    if (row < 0 || row >= payments_.size())
        return false;
    payments_[row] = payment;
    return true;
}

bool CardPaymentsInfo::isValid() const
{
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString msg;
    return isValid(code, msg);
}

bool CardPaymentsInfo::isValid(CoreApiConst::ErrorCode &code, QString &msg) const
{
    if (payments_.isEmpty())
        return false;
    for (const CardPaymentInfo &p : payments_) {
        if (!p.isValid(code, msg))
            return false;
    }
    return true;
}

QVariantList CardPaymentsInfo::toMap() const
{
    return validPaymentMaps(payments_, &CardPaymentInfo::toMap);
}

QVariantList CardPaymentsInfo::toExternalMap() const
{
    return validPaymentMaps(payments_, &CardPaymentInfo::toExternalMap);
}

void CardPaymentsInfo::parseMap(const QVariantList &list, CoreApiConst::ErrorCode *error)
{
    payments_.clear();
    if (error)
        *error = CoreApiConst::Ok;
    for (const QVariant &element : list) {
        CoreApiConst::ErrorCode read = CoreApiConst::Ok;
        CardPaymentInfo payment;
        payment.parseMap(element.toMap(), &read);
        // Faulty entries are kept as well, so rows match the input list. An element that is not a
        // map converts to an empty one and becomes a payment without an amount, which isValid
        // refuses later.
        payments_.append(payment);
        // With several bad amounts the code of the last one is reported; a good entry after it
        // does not reset the code.
        if (error && read != CoreApiConst::Ok)
            *error = read;
    }
}

Tlv CardPaymentsInfo::toTlv() const
{
    // An empty list gives an empty record instead of a 1234 without children.
    if (payments_.isEmpty())
        return Tlv();
    Tlv::Stlv children;
    for (const CardPaymentInfo &p : payments_)
        children << p.toTlv();
    return Tlv::fromStlv(TAG_PAYMENTS, children);
}

void CardPaymentsInfo::parseTlv(const Tlv &tlv)
{
    payments_.clear();
    if (tlv.tag() != TAG_PAYMENTS)
        return;
    for (const Tlv &child : tlv.toStlv()) {
        // Without this test, a foreign child would add an empty payment, because
        // CardPaymentInfo::parseTlv clears itself on another tag.
        if (child.tag() != TAG_PAYMENT)
            continue;
        CardPaymentInfo p;
        p.parseTlv(child);
        payments_.append(p);
    }
}
