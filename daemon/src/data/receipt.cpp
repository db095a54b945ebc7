/*
 * Carries a cash register receipt between the request's map, an object that can be checked, and
 * the tagged records for the fiscal storage. parseMap fills the fields and notes unreadable sums
 * and bytes instead of failing; isValid later reports the first fault, judged against the
 * registration data; toTlv then writes the records and relies on that check. Payment and VAT sums
 * are optionals, so an absent sum differs from zero, and a missing total or VAT sum is taken from
 * the items. Plain and marked items share one list and are told apart by their dynamic type.
 */
#include "data/receipt.h"

#include "data/receiptoperation.h"
#include "data/recordhelpers.h"
#include "data/regdata.h"
#include "data/simplereceiptoperation.h"
#include "data/tax.h"
#include "utils/fixedmath.h"
#include "utils/formatutils.h"
#include "utils/inn.h"

#include <QDateTime>
#include <QDebug>
#include <QVariantList>

#include <algorithm>
#include <iterator>

namespace {

using fixedmath::money;
using fixedmath::MONEY_DIGITS;
using fixedmath::MONEY_MULTIPLIER;
using record::checkRequisite;
using record::fail;

// Map keys of the payment sums, in the order of Receipt::SumField.
const char *const SUM_KEYS[] = {"amount", "cash", "card", "prepay", "postpay", "barter"};

// Map keys of the VAT sums by rate: index 0 is rate 1.
const char *const VAT_KEYS[] = {"vat20", "vat10", "vat20_120", "vat10_110", "vat0",  "vatNone",
                                "vat5",  "vat7",  "vat5_105",  "vat7_107",  "vat22", "vat22_122"};

// The rates in the order of the map forms and of the receipt's records 1102 to 1107.
constexpr int MAP_RATE_ORDER[] = {1, 2, 5, 6, 3, 4, 7, 8, 9, 10, 11, 12};
// Shorter than the map order: these six rates have a receipt record each, while rates 7 to 12
// share record 1115.
constexpr int TLV_RATE_ORDER[] = {1, 2, 5, 6, 3, 4};
// The rates whose sums travel inside record 1115.
constexpr int VAT_AMOUNTS_RATES[] = {7, 8, 9, 10, 11, 12};

const QString KEY_OPTIONS = QStringLiteral("options");
const QString KEY_PAYMENT_ATTR = QStringLiteral("paymentAttr");
const QString KEY_TAX = QStringLiteral("tax");
const QString KEY_USER_PARAM = QStringLiteral("userParam");
const QString KEY_BUYER_INFO = QStringLiteral("buyerInfo");
const QString KEY_OPERATIONAL_PARAM = QStringLiteral("operationalParam");
const QString KEY_CORRECTION_REASON = QStringLiteral("correctionReason");
const QString KEY_INDUSTRY_PROPERTIES = QStringLiteral("industryProperties");
const QString KEY_BUYER_PHONE = QStringLiteral("buyerPhone");
const QString KEY_BOX_ID = QStringLiteral("boxId");
const QString KEY_OPERATIONS = QStringLiteral("operations");
// The spelling is part of the map format; parseMap and writeMap both depend on it.
const QString KEY_LABLED_OPERATIONS = QStringLiteral("labledOperations");
const QString KEY_INTERNET_PAYMENT = QStringLiteral("internetPayment");
const QString KEY_CARD_PAYMENTS = QStringLiteral("cardPayments");

// Tags of the fiscal records that this code writes itself. The items and sub-records bring their
// own through their toTlv.
constexpr quint16 TAG_BUYER_CONTACT = 1008;
constexpr quint16 TAG_ADDRESS = 1009;
constexpr quint16 TAG_TIME_ZONE = 1011;
constexpr quint16 TAG_CASHIER = 1021;
constexpr quint16 TAG_CASH = 1031;
constexpr quint16 TAG_BOX_ID = 1036;
constexpr quint16 TAG_OWNER_NAME = 1048;
constexpr quint16 TAG_TAX = 1055;
constexpr quint16 TAG_CARD = 1081;
constexpr quint16 TAG_VAT0 = 1104;
constexpr quint16 TAG_SENDER_EMAIL = 1117;
constexpr quint16 TAG_INTERNET_PAYMENT = 1125;
constexpr quint16 TAG_CORRECTION_TYPE = 1173;
constexpr quint16 TAG_PLACE = 1187;
constexpr quint16 TAG_ADDITIONAL_PARAM = 1192;
constexpr quint16 TAG_CASHIER_INN = 1203;
constexpr quint16 TAG_PREPAY = 1215;
constexpr quint16 TAG_POSTPAY = 1216;
constexpr quint16 TAG_BARTER = 1217;
using fdf::TAG_BUYER_INN;
using fdf::TAG_VAT_AMOUNTS;
constexpr quint16 TAG_LABELS_CHECK_RESULT = 2107;
constexpr quint16 TAG_DOC_NUMBER = 2040;

// Stands for a buyer who gave no contact. It is matched without regard to case or outer spaces,
// and written in this form as the sender's address.
const QString NONE_CONTACT = QStringLiteral("none");

// Longest texts of the receipt's own requisites.
constexpr int MAX_CASHIER = 256;
constexpr int MAX_BOX_ID = 20;
constexpr int MAX_BUYER_CONTACT = 64;
constexpr int MAX_ADDRESS = 256;
constexpr int MAX_PLACE = 256;
constexpr int MAX_ADDITIONAL_PARAM = 16;

// The tax systems a receipt may name (tag 1055); imputed income is no longer allowed.
constexpr quint8 RECEIPT_TAXES[] = {fdf::TaxOsn, fdf::TaxUsnIncome, fdf::TaxUsnIncomeExpense,
                                    fdf::TaxEshn, fdf::TaxPatent};

// Lets optional sums be added and compared; the zero has the money scale.
FixNumber orZero(const Receipt::Sum &sum)
{
    return sum ? *sum : money(0);
}

// The dynamic type is the mark: a ReceiptOperation is marked goods, any other operation is plain.
// A null pointer counts as not marked.
bool isLabled(const Receipt::OperationPtr &operation)
{
    return operation && dynamic_cast<const ReceiptOperation *>(operation.data()) != nullptr;
}

// Copies by the dynamic type. Copying a marked item as a SimpleReceiptOperation would slice off
// its marking data and turn it into a plain item.
Receipt::OperationPtr copyOf(const SimpleReceiptOperation &operation)
{
    if (auto labled = dynamic_cast<const ReceiptOperation *>(&operation))
        return Receipt::OperationPtr(new ReceiptOperation(*labled));
    return Receipt::OperationPtr(new SimpleReceiptOperation(operation));
}

bool isNoneContact(const QString &contact)
{
    return contact.trimmed().compare(NONE_CONTACT, Qt::CaseInsensitive) == 0;
}

// Sub-records may yield an invalid record, which is left out of the list instead of being sent.
void appendValid(Tlv::Stlv &list, const Tlv &tlv)
{
    if (tlv.isValid())
        list.append(tlv);
}

// The receipt's own text wins, and the registered one fills in when it is empty.
QString effectiveText(const QString &own, const QString &registered)
{
    return own.isEmpty() ? registered : own;
}

} // namespace

Receipt::Receipt() = default;

Receipt::Receipt(const QVariantMap &map)
    : Receipt()
{
    parseMap(map);
}

Receipt::~Receipt() = default;

// Leaves out calcVats_ and labelsCache_, since both are derived from other fields and may differ
// merely by what has been called so far. For a comparison of what gets signed, see
// hasSameFiscalContent.
bool Receipt::operator==(const Receipt &other) const
{
    return options_ == other.options_ && paymentAttr_ == other.paymentAttr_ && tax_ == other.tax_
           && sums_ == other.sums_ && givenVats_ == other.givenVats_
           && userParam_ == other.userParam_ && buyerInfo_ == other.buyerInfo_
           && industryProperties_ == other.industryProperties_
           && operationalParam_ == other.operationalParam_
           && correctionReason_ == other.correctionReason_ && buyerPhone_ == other.buyerPhone_
           && boxId_ == other.boxId_ && operations_ == other.operations_
           && labelsCheckResult_ == other.labelsCheckResult_
           && internetPayment_ == other.internetPayment_ && cardPayments_ == other.cardPayments_
           && badSumKeys_ == other.badSumKeys_ && badByteKey_ == other.badByteKey_
           && iBank_ == other.iBank_ && BaseWorkIncoming::operator==(other);
}

// Every field has to be reset here, derived ones and error marks included: parseMap begins with
// this call, and a field left over would leak from the previous receipt into the next.
void Receipt::clean()
{
    BaseWorkIncoming::clean();
    options_ = ReceiptOptions();
    paymentAttr_ = fdf::PaymentUnset;
    tax_ = 0;
    sums_.fill(std::nullopt);
    givenVats_.fill(std::nullopt);
    calcVats_.fill(std::nullopt);
    userParam_.reset();
    buyerInfo_.reset();
    industryProperties_.clear();
    operationalParam_.reset();
    correctionReason_.reset();
    buyerPhone_.clear();
    boxId_.clear();
    operations_.clear();
    labelsCache_.reset();
    labelsCheckResult_ = LABELS_NOT_CHECKED;
    internetPayment_ = false;
    cardPayments_.reset();
    badSumKeys_.clear();
    badByteKey_.clear();
    iBank_.reset();
}

// ---- Kind

void Receipt::setOptions(const ReceiptOptions &options)
{
    options_ = options;
    // Each setter that touches the options, the payment attribute or the items list drops the
    // cache, so containsLabels never answers from an earlier state.
    dropLabelsCache();
}

void Receipt::setOption(ReceiptOption flag, bool on)
{
    options_.setFlag(flag, on);
    dropLabelsCache();
}

int Receipt::docType() const
{
    if (isFosa())
        return isCorrection() ? 41 : 4;
    return isCorrection() ? 31 : 3;
}

void Receipt::setPaymentAttr(fdf::PaymentType attr)
{
    paymentAttr_ = attr;
    dropLabelsCache();
}

bool Receipt::isReturn() const
{
    return paymentAttr_ == fdf::PaymentIncomeReturn || paymentAttr_ == fdf::PaymentExpenseReturn;
}

// Not the same as isReturn: an expense is a payout without being a return, and an expense return
// is a return without being a payout. An income return is both.
bool Receipt::isPayout() const
{
    return paymentAttr_ == fdf::PaymentIncomeReturn || paymentAttr_ == fdf::PaymentExpense;
}

// ---- Sums

FixNumber Receipt::amount() const
{
    return sums_[SumAmount] ? *sums_[SumAmount] : itemsTotal();
}

// Adds without an overflow check. checkTotals repeats the addition with one, and isValid runs it
// before relying on this result.
FixNumber Receipt::itemsTotal() const
{
    FixNumber total = money(0);
    for (const OperationPtr &operation : operations_) {
        if (operation)
            total = total + operation->cost();
    }
    return total;
}

FixNumber Receipt::nonCashTotal() const
{
    return orZero(card()) + orZero(prepay()) + orZero(postpay()) + orZero(barter());
}

// An empty value takes the given total away, and amount() goes back to the sum of the items.
void Receipt::setAmount(const Sum &amount)
{
    setSum(SumAmount, amount);
}

// Zero, a negative sum or one of another scale clears the field instead of being stored. This
// makes the FixNumber setters differ from the Sum setters below, which store what they get and
// leave a negative sum to checkHead.
void Receipt::setPositiveSum(SumField field, const FixNumber &sum)
{
    if (sum.multiplier() == MONEY_MULTIPLIER && sum.value() > 0)
        setSum(field, sum);
    else
        setSum(field, std::nullopt);
}

void Receipt::setSum(SumField field, const Sum &sum)
{
    sums_[field] = sum;
    // A sum set by code replaces the one that could not be read, so its key must no longer make
    // checkHead refuse the receipt.
    forgetBadSum(QLatin1String(SUM_KEYS[field]));
}

void Receipt::setCardPayments(const std::optional<CardPaymentsInfo> &payments)
{
    // Replaces the whole list and, as setSum does, lifts the mark left by an unreadable one.
    cardPayments_ = payments;
    forgetBadSum(KEY_CARD_PAYMENTS);
}

void Receipt::forgetBadSum(const QString &key)
{
    badSumKeys_.removeAll(key);
}

void Receipt::setCash(const FixNumber &sum)
{
    setPositiveSum(SumCash, sum);
}
void Receipt::setCard(const FixNumber &sum)
{
    setPositiveSum(SumCard, sum);
}
void Receipt::setPrepay(const FixNumber &sum)
{
    setPositiveSum(SumPrepay, sum);
}
void Receipt::setPostpay(const FixNumber &sum)
{
    setPositiveSum(SumPostpay, sum);
}
void Receipt::setBarter(const FixNumber &sum)
{
    setPositiveSum(SumBarter, sum);
}
void Receipt::setCash(const Sum &sum)
{
    setSum(SumCash, sum);
}
void Receipt::setCard(const Sum &sum)
{
    setSum(SumCard, sum);
}
void Receipt::setPrepay(const Sum &sum)
{
    setSum(SumPrepay, sum);
}
void Receipt::setPostpay(const Sum &sum)
{
    setSum(SumPostpay, sum);
}
void Receipt::setBarter(const Sum &sum)
{
    setSum(SumBarter, sum);
}

// Change exists for income with cash given; otherwise it is zero. For a total of 700.00 with
// 1000.00 in cash and 200.00 by card it is 1000.00 + 200.00 - 700.00 = 500.00. When the non-cash
// payments alone cover the total, the whole cash sum is change.
FixNumber Receipt::change() const
{
    if (paymentAttr_ != fdf::PaymentIncome || !cash())
        return money(0);
    const FixNumber nonCash = nonCashTotal();
    const FixNumber total = amount();
    // By the order alone, which is exact: FixNumber's equality takes a kopeck of a large sum
    // for none.
    if (!(total > nonCash))
        return *cash();
    return (*cash() + nonCash) - total;
}

// The given sum has priority over the one added up from the items. Rates count from 1 and the
// arrays from 0, so rate 1 is index 0, and an unset rate of 0 becomes -1 and yields no sum.
Receipt::Sum Receipt::vat(fdf::VatRate rate) const
{
    const int index = int(rate) - 1;
    if (index < 0 || index >= VAT_RATES)
        return std::nullopt;
    return givenVats_[index] ? givenVats_[index] : calcVats_[index];
}

// Shows whether the request itself named the sum, which vat() hides by falling back on the
// calculated one.
Receipt::Sum Receipt::givenVat(fdf::VatRate rate) const
{
    const int index = int(rate) - 1;
    if (index < 0 || index >= VAT_RATES)
        return std::nullopt;
    return givenVats_[index];
}

// An empty sum brings the calculated one back into use in vat(). A rate out of range is ignored.
void Receipt::setVat(fdf::VatRate rate, const Sum &sum)
{
    const int index = int(rate) - 1;
    if (index < 0 || index >= VAT_RATES)
        return;
    givenVats_[index] = sum;
    forgetBadSum(QLatin1String(VAT_KEYS[index]));
}

// Rebuilds the sums from nothing, so calling it again does not count items twice. A rate without
// items stays absent, not zero, and therefore gets no record. The methods that add, replace or
// remove items do not call it, so after such a change it has to run before vat() or toTlv can show
// the new sums.
void Receipt::calcVats()
{
    calcVats_.fill(std::nullopt);
    for (const OperationPtr &operation : operations_) {
        if (!operation)
            continue;
        const int index = int(operation->vatRate()) - 1;
        if (index < 0 || index >= VAT_RATES)
            continue;
        calcVats_[index] = orZero(calcVats_[index]) + operation->costVat();
    }
}

// ---- Sub-records and texts

void Receipt::setBoxId(const QString &boxId)
{
    boxId_ = FormatUtils::toCp866Text(boxId);
}

// ---- Items

const Receipt::OperationPtr &Receipt::operator[](int index) const
{
    // A static null pointer, because the method returns a reference and needs an object that
    // outlives the call. addQuantity and subQuantity rely on it to ignore a bad index.
    static const OperationPtr none;
    if (index < 0 || index >= count())
        return none;
    return operations_[index];
}

// Takes over the pointers, so the items stay shared with the caller's list. addOperation and
// setOperation store copies of their own instead.
void Receipt::setOperations(const Operations &operations)
{
    operations_ = operations;
    dropLabelsCache();
}

// Returns the index of the new item.
int Receipt::addOperation(const SimpleReceiptOperation &operation)
{
    operations_.append(copyOf(operation));
    dropLabelsCache();
    return count() - 1;
}

int Receipt::addOperation(const ReceiptOperation &operation)
{
    // The cast picks the other overload; without it this method would call itself without end.
    // Nothing of the marked item is lost, as copyOf looks at the dynamic type.
    return addOperation(static_cast<const SimpleReceiptOperation &>(operation));
}

// An index equal to the count appends. With three items, 0 to 2 replace, 3 adds a fourth and
// returns 3, and 4 or a negative index returns -1 and changes nothing.
int Receipt::setOperation(const SimpleReceiptOperation &operation, int index)
{
    if (index < 0 || index > count())
        return -1;
    if (index == count())
        return addOperation(operation);
    operations_[index] = copyOf(operation);
    dropLabelsCache();
    return index;
}

int Receipt::setOperation(const ReceiptOperation &operation, int index)
{
    return setOperation(static_cast<const SimpleReceiptOperation &>(operation), index);
}

// Returns the number of items left. A bad index removes nothing and returns the unchanged count,
// so a caller has to compare with the count before to tell the two apart.
int Receipt::removeOpearation(int index)
{
    if (index < 0 || index >= count())
        return count();
    operations_.removeAt(index);
    dropLabelsCache();
    return count();
}

// Changes the item in place. The labels cache can stay, because a quantity does not alter the
// item's type.
void Receipt::addQuantity(int index)
{
    if (const OperationPtr &operation = (*this)[index])
        operation->incQuantity();
}

void Receipt::subQuantity(int index)
{
    if (const OperationPtr &operation = (*this)[index])
        operation->decQuantity();
}

// The flags choose by whether a label check result is present: both true gives all marked items,
// both false gives none. The pointers refer to the receipt's own items, so a change through them
// changes the receipt.
QList<Receipt::LabledOperationPtr> Receipt::labledOperations(bool withResult,
                                                             bool withoutResult) const
{
    QList<LabledOperationPtr> result;
    for (const OperationPtr &operation : operations_) {
        const LabledOperationPtr labled = operation.dynamicCast<ReceiptOperation>();
        if (!labled)
            continue;
        const bool checked = labled->hasLabelCheckResult();
        if ((checked && withResult) || (!checked && withoutResult))
            result.append(labled);
    }
    return result;
}

// A null entry is not marked, so it is passed on here and the caller has to expect it.
Receipt::Operations Receipt::simpleOperations() const
{
    Operations result;
    for (const OperationPtr &operation : operations_) {
        if (!isLabled(operation))
            result.append(operation);
    }
    return result;
}

bool Receipt::mayBeLabled() const
{
    return !isFosa()
           && (paymentAttr_ == fdf::PaymentIncome || paymentAttr_ == fdf::PaymentIncomeReturn)
           && isLabledProducts();
}

// Answers for the receipt as a whole: where marked goods may not appear it says no without looking
// at the items. checkLabelsAllowed must therefore look for itself.
bool Receipt::containsLabels() const
{
    if (!mayBeLabled())
        return false;
    // Filled on the first question and kept until a setter drops it. The conditions in mayBeLabled
    // are tested afresh on each call and are not part of the cached value.
    if (!labelsCache_)
        labelsCache_ = std::any_of(operations_.cbegin(), operations_.cend(), isLabled);
    return *labelsCache_;
}

// ---- Map forms

void Receipt::parseMap(const QVariantMap &map)
{
    clean();
    BaseWorkIncoming::parseMap(map);

    options_ = ReceiptOptions(map.value(KEY_OPTIONS).toInt());
    // A value that is no byte is refused by isValid rather than cut to its low byte.
    for (const auto &[key, field] :
         {std::pair(&KEY_PAYMENT_ATTR, &paymentAttr_), std::pair(&KEY_TAX, &tax_)}) {
        // Set anew for each field, so that a bad payment attribute does not mark the tax as bad as
        // well.
        bool ok = true;
        *field = record::requestByte(map.value(*key), ok);
        // Keeps the first bad key only. One is enough, since checkHead refuses the receipt for
        // either of them.
        if (!ok && badByteKey_.isEmpty())
            badByteKey_ = *key;
    }

    auto readSum = [&](const char *name, Sum &field) {
        const QString key = QLatin1String(name);
        // An absent key leaves the sum empty, which differs from a zero that was sent.
        if (!map.contains(key))
            return;
        CoreApiConst::ErrorCode error = CoreApiConst::Ok;
        field = FormatUtils::parseSumm(key, map, MONEY_DIGITS, &error, FormatUtils::DroppedRefused);
        if (error != CoreApiConst::Ok)
            badSumKeys_.append(key);
    };
    for (int field = 0; field < SumCount; ++field)
        readSum(SUM_KEYS[field], sums_[field]);
    for (int rate : MAP_RATE_ORDER)
        readSum(VAT_KEYS[rate - 1], givenVats_[rate - 1]);

    // A value that is missing or no map becomes an empty map, so the sub-record stays absent
    // instead of being created with nothing in it.
    auto subMap = [&](const QString &key) { return map.value(key).toMap(); };
    if (const QVariantMap m = subMap(KEY_USER_PARAM); !m.isEmpty())
        userParam_ = ReceiptAdditionalUserParam(m);
    if (const QVariantMap m = subMap(KEY_BUYER_INFO); !m.isEmpty())
        buyerInfo_ = BuyerInfo(m);
    if (const QVariantMap m = subMap(KEY_OPERATIONAL_PARAM); !m.isEmpty())
        operationalParam_ = ReceiptOperationalParam(m);
    if (const QVariantMap m = subMap(KEY_CORRECTION_REASON); !m.isEmpty())
        correctionReason_ = CorrectionReason(m);

    if (map.contains(KEY_BUYER_PHONE))
        buyerPhone_ = map.value(KEY_BUYER_PHONE).toString().trimmed();
    if (map.contains(KEY_BOX_ID))
        setBoxId(map.value(KEY_BOX_ID).toString().trimmed());

    const QVariantList properties = map.value(KEY_INDUSTRY_PROPERTIES).toList();
    for (const QVariant &element : properties) {
        const QVariantMap m = element.toMap();
        // Empty elements and elements that are no maps are skipped, here and in both lists of
        // items. Lists made of such elements alone leave the receipt without items, and checkHead
        // refuses that.
        if (!m.isEmpty())
            industryProperties_.append(IndustryProperty(m));
    }

    // Marked items first, each group in array order.
    const QVariantList labled = map.value(KEY_LABLED_OPERATIONS).toList();
    for (const QVariant &element : labled) {
        const QVariantMap m = element.toMap();
        if (!m.isEmpty())
            operations_.append(OperationPtr(new ReceiptOperation(m)));
    }
    const QVariantList simple = map.value(KEY_OPERATIONS).toList();
    for (const QVariant &element : simple) {
        const QVariantMap m = element.toMap();
        if (!m.isEmpty())
            operations_.append(OperationPtr(new SimpleReceiptOperation(m)));
    }

    if (map.contains(KEY_INTERNET_PAYMENT))
        internetPayment_ = map.value(KEY_INTERNET_PAYMENT).toBool();

    const QVariantList cardPayments = map.value(KEY_CARD_PAYMENTS).toList();
    if (!cardPayments.isEmpty()) {
        CoreApiConst::ErrorCode error = CoreApiConst::Ok;
        CardPaymentsInfo payments;
        payments.parseMap(cardPayments, &error);
        // Stored even when parsing reported an error. The key noted below is what makes checkHead
        // refuse the receipt.
        cardPayments_ = payments;
        if (error != CoreApiConst::Ok)
            badSumKeys_.append(KEY_CARD_PAYMENTS);
    }

    // Has to come last, because it adds up the items read above.
    calcVats();
}

// The internal form: it carries the options and writes sums as maps. The external form has sums as
// plain text and adds no options, so parseMap reading it without them sets the options to 0.
QVariantMap Receipt::toMap() const
{
    QVariantMap map = BaseWorkIncoming::toMap();
    map.insert(KEY_OPTIONS, int(options_));
    writeMap(map, false);
    return map;
}

QVariantMap Receipt::toExternalMap() const
{
    QVariantMap map = BaseWorkIncoming::toMap();
    writeMap(map, true);
    return map;
}

// Writes what was given and leaves out what is absent. A total or VAT sum derived from the items
// is not written; otherwise parseMap would take it for a given one, and it would no longer follow
// the items.
void Receipt::writeMap(QVariantMap &map, bool external) const
{
    map.insert(KEY_PAYMENT_ATTR, int(paymentAttr_));
    map.insert(KEY_TAX, int(tax_));

    auto writeSum = [&](const char *key, const Sum &sum) {
        if (sum)
            map.insert(QLatin1String(key),
                       external ? QVariant(sum->toString()) : QVariant(sum->toMap()));
    };
    for (int field = 0; field < SumCount; ++field)
        writeSum(SUM_KEYS[field], sums_[field]);
    // The given sums are used directly instead of vat(), which would mix in the calculated ones.
    for (int rate : MAP_RATE_ORDER)
        writeSum(VAT_KEYS[rate - 1], givenVats_[rate - 1]);

    if (userParam_)
        map.insert(KEY_USER_PARAM, userParam_->toMap());
    if (buyerInfo_)
        map.insert(KEY_BUYER_INFO, external ? buyerInfo_->toExternalMap() : buyerInfo_->toMap());
    if (operationalParam_)
        map.insert(KEY_OPERATIONAL_PARAM, operationalParam_->toMap());
    if (correctionReason_)
        map.insert(KEY_CORRECTION_REASON, correctionReason_->toMap());

    if (!industryProperties_.isEmpty()) {
        QVariantList list;
        for (const IndustryProperty &property : industryProperties_)
            list.append(property.toMap());
        map.insert(KEY_INDUSTRY_PROPERTIES, list);
    }

    if (!buyerPhone_.isEmpty())
        map.insert(KEY_BUYER_PHONE, buyerPhone_);
    if (!boxId_.isEmpty())
        map.insert(KEY_BOX_ID, boxId_);

    // Items are split into two lists by type, each keeping its order. Reading them back puts the
    // marked ones first, so in a mixed receipt the positions of items may change.
    QVariantList simple;
    QVariantList labled;
    for (const OperationPtr &operation : operations_) {
        if (!operation)
            continue;
        const QVariantMap m = external ? operation->toExternalMap() : operation->toMap();
        (isLabled(operation) ? labled : simple).append(m);
    }
    if (!simple.isEmpty())
        map.insert(KEY_OPERATIONS, simple);
    if (!labled.isEmpty())
        map.insert(KEY_LABLED_OPERATIONS, labled);

    if (internetPayment_)
        map.insert(KEY_INTERNET_PAYMENT, external ? QVariant(true) : QVariant(1));
    if (cardPayments_) {
        map.insert(KEY_CARD_PAYMENTS,
                   external ? cardPayments_->toExternalMap() : cardPayments_->toMap());
    }
}

namespace {

// Exactly, whatever the scales: FixNumber's equality falls back on doubles, its order does not.
bool sameSum(const FixNumber &a, const FixNumber &b)
{
    return !(a < b) && !(b < a);
}

// Both absent, or both present and equal. An absent sum and a zero count as different.
bool sameSum(const Receipt::Sum &a, const Receipt::Sum &b)
{
    return a.has_value() == b.has_value() && (!a || sameSum(*a, *b));
}

// The same records signed, or neither signs any.
template<class T>
bool sameSigned(const std::optional<T> &a, const std::optional<T> &b)
{
    return a.has_value() == b.has_value() && (!a || a->toTlv() == b->toTlv());
}

// What an item signs: its record 1059 (type, name, payment method, VAT rate, price, cost,
// quantity, additional text, agent flag and data, supplier, excise, origin, unit, product code
// and industry records) and, for marked goods, the marking code's data and its check's
// records. The name counts also where an advance leaves it out of 1059: the receipt prints it.
bool sameItem(const SimpleReceiptOperation &a, const SimpleReceiptOperation &b)
{
    const auto *markedA = dynamic_cast<const ReceiptOperation *>(&a);
    const auto *markedB = dynamic_cast<const ReceiptOperation *>(&b);
    if (bool(markedA) != bool(markedB) || a.name() != b.name() || a.toTlv() != b.toTlv())
        return false;
    // Marked goods also sign data outside the item's record, so equal records are not enough for
    // them.
    return !markedA
           || (markedA->labelDataTlv() == markedB->labelDataTlv()
               && markedA->labelCheckResultTlvs() == markedB->labelCheckResultTlvs());
}

// The order counts: the same properties in another order are a different content.
bool sameProperties(const QList<IndustryProperty> &a, const QList<IndustryProperty> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).toTlv(IndustryProperty::RECEIPT_TAG)
            != b.at(i).toTlv(IndustryProperty::RECEIPT_TAG))
            return false;
    }
    return true;
}

} // namespace

// Tells whether two receipts would give the storage the same content. Unlike operator==, it
// compares sub-records by the records they produce, and leaves out the options, iBank_ and the
// result of the label checks. The total is compared by its effect: one given as 100.00 equals
// items that add up to 100.00. Cash and the other payments are compared as given, so an absent one
// does not match a zero.
bool Receipt::hasSameFiscalContent(const Receipt &other) const
{
    if (paymentAttr_ != other.paymentAttr_ || tax_ != other.tax_
        || !sameSum(amount(), other.amount()) || operations_.size() != other.operations_.size()
        || correctionReason_ != other.correctionReason_)
        return false;
    for (int field = SumCash; field < SumCount; ++field) {
        if (!sameSum(sums_[field], other.sums_[field]))
            return false;
    }
    // Given sums are enough here: the calculated ones come from the items, which are compared
    // below.
    for (int rate = 0; rate < VAT_RATES; ++rate) {
        if (!sameSum(givenVats_[rate], other.givenVats_[rate]))
            return false;
    }
    // The texts the request gives the receipt's own records.
    if (cashier() != other.cashier() || cashierInn() != other.cashierInn()
        || address() != other.address() || place() != other.place()
        || ownerName() != other.ownerName() || additionalParam() != other.additionalParam()
        || buyerPhone_ != other.buyerPhone_ || boxId_ != other.boxId_
        || internetPayment_ != other.internetPayment_)
        return false;
    if (!sameSigned(userParam_, other.userParam_)
        || !sameSigned(operationalParam_, other.operationalParam_)
        || !sameSigned(buyerInfo_, other.buyerInfo_)
        || !sameSigned(cardPayments_, other.cardPayments_)
        || !sameProperties(industryProperties_, other.industryProperties_))
        return false;
    for (int i = 0; i < operations_.size(); ++i) {
        const OperationPtr &mine = operations_.at(i);
        const OperationPtr &theirs = other.operations_.at(i);
        // A null item matches only another null item. Deciding this first keeps sameItem from
        // dereferencing a null pointer.
        if (!mine || !theirs ? bool(mine) != bool(theirs) : !sameItem(*mine, *theirs))
            return false;
    }
    return true;
}

// ---- Validation

bool Receipt::isValid(const RegData &reg) const
{
    CoreApiConst::ErrorCode err = CoreApiConst::Ok;
    QString msg;
    return isValid(reg, err, msg);
}

// Runs the checks in a fixed order and stops at the first refusal, whose code and text go to the
// caller. checkHead comes first, since the later checks work on sums and bytes that may not have
// been readable.
bool Receipt::isValid(const RegData &reg, CoreApiConst::ErrorCode &err, QString &msg) const
{
    err = CoreApiConst::Ok;
    msg.clear();
    if (!checkHead(err, msg) || !checkLabelsAllowed(err, msg) || !checkOperations(err, msg)
        || !checkTax(reg, err, msg) || !checkCashier(reg, err, msg)
        || !checkBuyerContact(reg, err, msg) || !checkTexts(reg, err, msg)
        || !checkCorrection(err, msg) || !checkSums(err, msg) || !checkSubRecords(err, msg))
        return false;
    // The checks share err and msg, so both are reset to leave nothing behind from a check that
    // passed.
    err = CoreApiConst::Ok;
    msg.clear();
    return true;
}

bool Receipt::checkHead(CoreApiConst::ErrorCode &err, QString &msg) const
{
    if (!badSumKeys_.isEmpty()) {
        return fail(err, msg, CoreApiConst::ErrBadSumFormat,
                    QStringLiteral("Некорректный формат суммы: ")
                        + badSumKeys_.join(QStringLiteral(", ")));
    }
    // The unreadable tax is reported here by its tag; the general answer of checkTax would come
    // later and hide the cause.
    if (badByteKey_ == KEY_TAX) {
        return fail(err, msg, CoreApiConst::ErrBadTagValue,
                    record::badRequisiteText(QStringLiteral("система налогообложения"), 1055));
    }
    for (int field = 0; field < SumCount; ++field) {
        if (!record::checkNotNegative({{QLatin1String(SUM_KEYS[field]), &sums_[field]}}, err, msg))
            return false;
    }
    // Tests the given sums only. Calculated ones are compared with the cost of the items in
    // checkTotals.
    for (int rate : MAP_RATE_ORDER) {
        if (!record::checkNotNegative({{QLatin1String(VAT_KEYS[rate - 1]), &givenVats_[rate - 1]}},
                                      err, msg))
            return false;
    }

    if (badByteKey_ == KEY_PAYMENT_ATTR || paymentAttr_ < fdf::PaymentIncome
        || paymentAttr_ > fdf::PaymentExpenseReturn) {
        return fail(err, msg, CoreApiConst::ErrBadTagValue,
                    record::badRequisiteText(QStringLiteral("признак расчета"), 1054));
    }

    if (operations_.isEmpty()) {
        return fail(err, msg, CoreApiConst::ErrNoItems,
                    QStringLiteral("Чек не содержит ни одного предмета расчета"));
    }
    return true;
}

// Asks the items directly instead of using containsLabels, which answers no in the very cases that
// are to be refused here.
bool Receipt::checkLabelsAllowed(CoreApiConst::ErrorCode &err, QString &msg) const
{
    const bool labelsForbidden = isFosa() || paymentAttr_ == fdf::PaymentExpense
                                 || paymentAttr_ == fdf::PaymentExpenseReturn
                                 || !isLabledProducts();
    if (labelsForbidden && std::any_of(operations_.cbegin(), operations_.cend(), isLabled)) {
        return fail(err, msg, CoreApiConst::ErrFsLabelsForbidden,
                    isLabledProducts()
                        ? QStringLiteral("Маркированные товары не поддерживаются в чеках "
                                         "расхода и возврата расхода")
                        : QStringLiteral("Маркированные товары не поддерживаются"));
    }
    return true;
}

bool Receipt::checkOperations(CoreApiConst::ErrorCode &err, QString &msg) const
{
    for (const OperationPtr &operation : operations_) {
        if (operation && operation->isValid(err, msg))
            continue;
        if (!operation)
            msg.clear();
        // A null item sets no code, and an item may refuse without setting one. Either way the
        // caller must not see a refusal with the code Ok.
        if (!operation || err == CoreApiConst::Ok)
            err = CoreApiConst::ErrItemParse;
        return false;
    }
    return true;
}

// Two tests: the value must be one of the listed systems, and its bits must all be among the
// registered ones. With registered bits 5, a tax of 4 leaves 4 & ~5 = 0 and passes, while 2 leaves
// 2 and is refused. The bit test alone would let 0 through, as it has no bits to compare.
bool Receipt::checkTax(const RegData &reg, CoreApiConst::ErrorCode &err, QString &msg) const
{
    const bool knownTax = std::find(std::cbegin(RECEIPT_TAXES), std::cend(RECEIPT_TAXES), tax_)
                          != std::cend(RECEIPT_TAXES);
    if (!knownTax || (tax_ & ~quint32(reg.taxes())) != 0) {
        return fail(err, msg, CoreApiConst::ErrBadTaxSystem,
                    QStringLiteral("Указана неправильная система налогообложения (тег 1055)"));
    }
    return true;
}

// Outside automatic mode the receipt has to name its cashier. In automatic mode there is none, and
// the receipt needs its own box number only when the registration has none, the same condition
// under which appendContactTlvs writes it.
bool Receipt::checkCashier(const RegData &reg, CoreApiConst::ErrorCode &err, QString &msg) const
{
    if (!reg.getAutoMode()) {
        if (!checkRequisite(cashier(), MAX_CASHIER, false, false,
                            QStringLiteral("Реквизит 'Кассир' (1021) "),
                            CoreApiConst::ErrBadTagValue, err, msg)) {
            return false;
        }
        if (!Inn(cashierInn()).isValid(true)) {
            return fail(err, msg, CoreApiConst::ErrBadTagValue,
                        QStringLiteral("Реквизит 'ИНН кассира' (1203) содержит некорректное "
                                       "значение: ")
                            + cashierInn());
        }
    } else if (reg.boxId().isEmpty()) {
        if (!checkRequisite(boxId_, MAX_BOX_ID, false, false,
                            QStringLiteral("Реквизит 'Номер автомата' (1036) "),
                            CoreApiConst::ErrBadTagValue, err, msg)) {
            return false;
        }
    }
    return true;
}

// The contact may be a phone number, an e-mail address or the word for no contact. A payment over
// the internet narrows this: the contact may then be neither empty nor that word. In offline mode
// nothing is checked, since appendContactTlvs does not write the contact either.
bool Receipt::checkBuyerContact(const RegData &reg, CoreApiConst::ErrorCode &err,
                                QString &msg) const
{
    if (!reg.getOfflineMode()) {
        QString phoneTail;
        QString emailTail;
        const bool allowEmpty = !internetPayment_;
        const bool accepted =
            FormatUtils::checkPhone(buyerPhone_, MAX_BUYER_CONTACT, allowEmpty, phoneTail)
            || FormatUtils::checkEmail(buyerPhone_, MAX_BUYER_CONTACT, allowEmpty, emailTail)
            || (!internetPayment_ && isNoneContact(buyerPhone_));
        if (!accepted) {
            return fail(err, msg, CoreApiConst::ErrBadTagValue,
                        QStringLiteral("Реквизит 'телефон или электронный адрес покупателя' "
                                       "(1008) ")
                            + emailTail);
        }
    }
    return true;
}

bool Receipt::checkTexts(const RegData &reg, CoreApiConst::ErrorCode &err, QString &msg) const
{
    // The flag depends on the registration, because appendPlaceTlvs uses the registered address
    // when the receipt has none of its own.
    if (!checkRequisite(address(), MAX_ADDRESS, false, !reg.address().isEmpty(),
                        QStringLiteral("Реквизит 'Адресс расчетов' (1009) "),
                        CoreApiConst::ErrBadTagValue, err, msg)) {
        return false;
    }
    // Works as for the address, except that an internet payment does not get by with the
    // registered place.
    if (!checkRequisite(place(), MAX_PLACE, false, !reg.place().isEmpty() && !internetPayment_,
                        QStringLiteral("Реквизит 'Место расчетов' (1187) "),
                        CoreApiConst::ErrBadTagValue, err, msg)) {
        return false;
    }
    if (!checkRequisite(additionalParam(), MAX_ADDITIONAL_PARAM, false, true,
                        QStringLiteral("Реквизит 'Дополнительный реквизит чека' (1192) "),
                        CoreApiConst::ErrBadTagValue, err, msg)) {
        return false;
    }
    return true;
}

// A reason attached to a receipt that is no correction is not looked at;
// appendCorrectionAndFlagTlvs does not write it then.
bool Receipt::checkCorrection(CoreApiConst::ErrorCode &err, QString &msg) const
{
    if (isCorrection()) {
        if (!correctionReason_) {
            return fail(err, msg, CoreApiConst::ErrNoCorrectionReason,
                        QStringLiteral("Чек не содержит основания для коррекции (1174) "));
        }
        if (!correctionReason_->isValid(err, msg))
            return false;
    }
    return true;
}

bool Receipt::checkSubRecords(CoreApiConst::ErrorCode &err, QString &msg) const
{
    if (userParam_ && !userParam_->isValid(false, err, msg))
        return false;
    if (buyerInfo_ && !buyerInfo_->isValid(false, err, msg))
        return false;
    if (!checkIndustryProperties(err, msg))
        return false;
    if (operationalParam_ && !operationalParam_->isValid(false, err, msg))
        return false;
    // An empty list of card payments carries nothing to the storage (toTlv leaves it out), so
    // it is no fault.
    if (cardPayments_ && !cardPayments_->isEmpty() && !cardPayments_->isValid(err, msg))
        return false;
    return true;
}

// Repeats each addition with an overflow check, so that checkSums and the records can add the same
// sums plainly afterwards. It also holds each rate's VAT against the cost of the items at that
// rate: with items of 120.00, a VAT of 20.00 passes and 130.00 is refused. A given VAT above zero
// for a rate without items is refused as well.
bool Receipt::checkTotals(CoreApiConst::ErrorCode &err, QString &msg) const
{
    // The sums the receipt is made of fit one by one; what is added of them must fit as well,
    // or the register would sign a total, VAT sum or payment other than the one sent.
    const auto refuse = [&](const QString &key) {
        return fail(err, msg, CoreApiConst::ErrBadSumFormat,
                    QStringLiteral("Некорректный формат суммы: ") + key);
    };
    bool fits = true;
    FixNumber items = money(0);
    std::array<FixNumber, VAT_RATES> itemVats;
    itemVats.fill(money(0));
    std::array<FixNumber, VAT_RATES> itemCosts;
    itemCosts.fill(money(0));
    for (const OperationPtr &operation : operations_) {
        if (!operation)
            continue;
        items = fixedmath::checkedSum(items, operation->cost(), &fits);
        if (!fits)
            return refuse(QLatin1String(SUM_KEYS[SumAmount]));
        const int index = int(operation->vatRate()) - 1;
        if (index < 0 || index >= VAT_RATES)
            continue;
        // No more than the items' total, which fits.
        itemCosts[index] = fixedmath::checkedSum(itemCosts[index], operation->cost());
        // A given sum replaces the items' own, so those are not added up and cannot cause a
        // refusal. The given one is compared below.
        if (givenVats_[index])
            continue;
        itemVats[index] = fixedmath::checkedSum(itemVats[index], operation->costVat(), &fits);
        if (!fits)
            return refuse(QLatin1String(VAT_KEYS[index]));
    }
    // A VAT sum, given or of the items' "costVat", is part of what was paid at its rate (for 0%
    // and without VAT, all of it): more than the items at the rate is no VAT of this receipt,
    // and would move the storage's counters by what was never paid.
    for (int rate : MAP_RATE_ORDER) {
        const Sum &given = givenVats_[rate - 1];
        if ((given ? *given : itemVats[rate - 1]) > itemCosts[rate - 1])
            return refuse(QLatin1String(VAT_KEYS[rate - 1]));
    }
    // Covers cash and the non-cash payments, the same fields that checkSums adds without a check.
    FixNumber paid = money(0);
    for (int field = SumCash; field < SumCount; ++field) {
        paid = fixedmath::checkedSum(paid, orZero(sums_[field]), &fits);
        if (!fits)
            return refuse(QLatin1String(SUM_KEYS[field]));
    }
    return true;
}

// Compares the payments with the total. checkTotals has to pass first, since nonCashTotal and
// itemsTotal add without noticing an overflow.
bool Receipt::checkSums(CoreApiConst::ErrorCode &err, QString &msg) const
{
    if (!checkTotals(err, msg))
        return false;
    // The register's receipt command carries the total in five bytes: a larger one is refused
    // before any document is begun.
    if (amount() > money(MAX_TOTAL_KOPECKS)) {
        return fail(err, msg, CoreApiConst::ErrReceiptTotalTooLarge,
                    QStringLiteral("Превышена максимальная сумма по чеку (разрешено %1)")
                        .arg(money(MAX_TOTAL_KOPECKS).toString()));
    }
    const QString overpaid = QStringLiteral("Сумма оплат по чеку больше суммы чека");
    const QString underpaid = QStringLiteral("Сумма оплат по чеку меньше суммы чека");

    const FixNumber nonCash = nonCashTotal();
    const FixNumber total = amount();
    const FixNumber paid = orZero(cash()) + nonCash;
    // Only income can give change. For a total of 100.00, 30.00 by card and 100.00 in cash pass
    // with 30.00 of change, while 110.00 by card is refused because change is not given from a
    // card. For the other kinds the payments must equal the total.
    if (paymentAttr_ == fdf::PaymentIncome) {
        // Cash above the rest of the total is change.
        if (nonCash > total)
            return fail(err, msg, CoreApiConst::ErrOverpayment, overpaid);
        if (paid < total)
            return fail(err, msg, CoreApiConst::ErrReceiptNotPaid, underpaid);
    } else {
        if (paid > total)
            return fail(err, msg, CoreApiConst::ErrOverpayment, overpaid);
        if (paid < total)
            return fail(err, msg, CoreApiConst::ErrReceiptNotPaid, underpaid);
    }

    // A given total must agree with the items in whole units.
    if (const Sum &given = sums_[SumAmount]) {
        // The integer division drops the fraction: 10000 and 10099 kopecks both become 100 and
        // agree, while 10100 becomes 101 and does not agree with them.
        const qint64 givenUnits = given->rescaled(MONEY_MULTIPLIER).value() / MONEY_MULTIPLIER;
        const qint64 itemUnits = itemsTotal().rescaled(MONEY_MULTIPLIER).value() / MONEY_MULTIPLIER;
        if (givenUnits != itemUnits) {
            return fail(err, msg, CoreApiConst::ErrBadReceiptTotal,
                        QStringLiteral("Сумма оплат по чеку не равна суммам стоимостей "
                                       "предметов расчета"));
        }
    }
    return true;
}

bool Receipt::checkIndustryProperties(CoreApiConst::ErrorCode &err, QString &msg) const
{
    // The properties of the receipt are checked only when it has marked goods.
    if (!containsLabels())
        return true;
    for (const IndustryProperty &property : industryProperties_) {
        if (!property.isValid(false, err, msg))
            return false;
    }
    return true;
}

// ---- Fiscal records

Tlv::Stlv Receipt::toTlv(const RegData &reg) const
{
    Tlv::Stlv list;
    appendOperationTlvs(list);
    appendPaymentTlvs(list);
    appendVatTlvs(list);
    appendPlaceTlvs(reg, list);
    appendCashierTlvs(reg, list);
    appendContactTlvs(reg, list);
    appendSubRecordTlvs(list);
    appendCorrectionAndFlagTlvs(list);
    return list;
}

void Receipt::appendOperationTlvs(Tlv::Stlv &list) const
{
    for (const OperationPtr &operation : operations_) {
        if (operation && !isLabled(operation))
            appendValid(list, operation->toTlv());
    }
}

// Writes the tax system and all five payment sums, with zero for an absent one. Cash is reduced by
// the change: 1000.00 in cash and 200.00 by card for a total of 700.00 give 500.00 of change, so
// 500.00 is written as cash and both records add up to the total.
void Receipt::appendPaymentTlvs(Tlv::Stlv &list) const
{
    list.append(Tlv::fromUInt8(TAG_TAX, tax_));

    // The storage takes the cash kept, not the cash handed over.
    FixNumber cashKept = orZero(cash());
    const FixNumber changeSum = change();
    qWarning().noquote() << "cash:" << cashKept.toString() << "change:" << changeSum.toString()
                         << "card:" << orZero(card()).toString();
    if (cashKept.value() >= changeSum.value())
        cashKept = cashKept - changeSum;
    qWarning().noquote() << "cash:" << cashKept.toString() << "change:" << changeSum.toString()
                         << "card:" << orZero(card()).toString();
    list.append(Tlv::fromVln(TAG_CASH, cashKept.value()));
    list.append(Tlv::fromVln(TAG_CARD, orZero(card()).value()));
    list.append(Tlv::fromVln(TAG_PREPAY, orZero(prepay()).value()));
    list.append(Tlv::fromVln(TAG_POSTPAY, orZero(postpay()).value()));
    list.append(Tlv::fromVln(TAG_BARTER, orZero(barter()).value()));
}

// Uses vat(), so a calculated sum is written where none was given. The first six rates become
// records of their own and the others are gathered in one.
void Receipt::appendVatTlvs(Tlv::Stlv &list) const
{
    bool vatWritten = false;
    for (int rate : TLV_RATE_ORDER) {
        const fdf::VatRate vatRate = fdf::VatRate(rate);
        // Tests whether the sum is present, not its value: a zero sum is written and counts as a
        // sum of the first six rates.
        if (const Sum sum = vat(vatRate)) {
            list.append(Tlv::fromVln(Vat(vatRate).receiptTag(), sum->value()));
            vatWritten = true;
        }
    }

    ReceiptsVatAmounts vatAmounts;
    for (int rate : VAT_AMOUNTS_RATES) {
        if (const Sum sum = vat(fdf::VatRate(rate)))
            vatAmounts.setAmount(quint8(rate), *sum);
    }
    if (vatAmounts.isValid()) {
        // The storage wants a sum of the first six rates beside record 1115.
        if (!vatWritten)
            list.append(Tlv::fromVln(TAG_VAT0, 0));
        const Tlv amountsTlv = vatAmounts.toTlv();
        // A record with another tag would be taken for something else, so it is logged and left
        // out.
        if (amountsTlv.tag() == TAG_VAT_AMOUNTS)
            list.append(amountsTlv);
        else
            qCritical() << "INCORRECT VAT TAGGING";
    }
}

// Address and place fall back on the registration and are left out if both are empty. The owner's
// name is taken from the receipt only when the registration has none.
void Receipt::appendPlaceTlvs(const RegData &reg, Tlv::Stlv &list) const
{
    const QString receiptAddress = effectiveText(address(), reg.address());
    if (!receiptAddress.isEmpty())
        list.append(Tlv::fromString(TAG_ADDRESS, receiptAddress));
    const QString receiptPlace = effectiveText(place(), reg.place());
    if (!receiptPlace.isEmpty())
        list.append(Tlv::fromString(TAG_PLACE, receiptPlace));
    if (reg.ownerName().isEmpty())
        list.append(Tlv::fromString(TAG_OWNER_NAME, ownerName()));
}

// The cashier's INN goes only with a cashier's name and only when it is valid.
void Receipt::appendCashierTlvs(const RegData &reg, Tlv::Stlv &list) const
{
    if (!cashier().isEmpty() && !reg.getAutoMode()) {
        list.append(Tlv::fromString(TAG_CASHIER, cashier()));
        const Inn inn(cashierInn());
        if (inn.isValid(false))
            list.append(Tlv::fromInn(TAG_CASHIER_INN, inn));
    }
}

void Receipt::appendContactTlvs(const RegData &reg, Tlv::Stlv &list) const
{
    if (!reg.getOfflineMode() && !buyerPhone_.isEmpty()) {
        list.append(Tlv::fromString(TAG_BUYER_CONTACT, buyerPhone_));
        // With no buyer's contact to send to, the sender's address says the same; otherwise it is
        // the registered e-mail.
        list.append(Tlv::fromString(TAG_SENDER_EMAIL,
                                    isNoneContact(buyerPhone_) ? NONE_CONTACT : reg.email()));
    }

    if (reg.getAutoMode() && reg.boxId().isEmpty())
        list.append(Tlv::fromString(TAG_BOX_ID, boxId_));

    if (!additionalParam().isEmpty())
        list.append(Tlv::fromString(TAG_ADDITIONAL_PARAM, additionalParam()));
}

void Receipt::appendSubRecordTlvs(Tlv::Stlv &list) const
{
    if (userParam_)
        appendValid(list, userParam_->toTlv());
    if (operationalParam_)
        appendValid(list, operationalParam_->toTlv());
    if (buyerInfo_)
        appendValid(list, buyerInfo_->toTlv());
    for (const IndustryProperty &property : industryProperties_)
        appendValid(list, property.toTlv(IndustryProperty::RECEIPT_TAG));
}

// The correction records need both the option and a reason. The type is 0 for an independent
// correction and 1 for any other.
void Receipt::appendCorrectionAndFlagTlvs(Tlv::Stlv &list) const
{
    if (isCorrection() && correctionReason_) {
        appendValid(list, correctionReason_->toTlv());
        list.append(
            Tlv::fromUInt8(TAG_CORRECTION_TYPE, correctionReason_->isIndependent() ? 0 : 1));
    }

    // Only 0 and 1 are results that can be written; with any other value the record is left out.
    if (labelsCheckResult_ == 0 || labelsCheckResult_ == 1)
        list.append(Tlv::fromUInt8(TAG_LABELS_CHECK_RESULT, labelsCheckResult_));
    if (internetPayment_)
        list.append(Tlv::fromUInt8(TAG_INTERNET_PAYMENT, 1));
    // Checked again because an empty list passes checkSubRecords and has nothing to write.
    if (cardPayments_ && cardPayments_->isValid())
        appendValid(list, cardPayments_->toTlv());
}

// The receipt's part of the records for marked goods, without the items. The caller supplies the
// document number for record 2040. Unlike in toTlv, the buyer is reduced to a valid INN, and the
// address is written even when neither the receipt nor the registration has one.
Tlv::Stlv Receipt::labledOperationsTlvs(const RegData &reg, quint32 number) const
{
    Tlv::Stlv list;
    for (const IndustryProperty &property : industryProperties_)
        appendValid(list, property.toTlv(IndustryProperty::RECEIPT_TAG));
    if (buyerInfo_) {
        const Inn inn(buyerInfo_->inn());
        if (inn.isValid(false))
            list.append(Tlv::fromInn(TAG_BUYER_INN, inn));
    }
    list.append(Tlv::fromUInt8(TAG_TAX, tax_));
    list.append(Tlv::fromString(TAG_ADDRESS, effectiveText(address(), reg.address())));
    list.append(Tlv::fromUInt32(TAG_DOC_NUMBER, number));
    list.append(Tlv::fromUInt8(TAG_TIME_ZONE, timeZoneNumber()));
    return list;
}

// Derives the zone number from the machine's current offset from UTC: UTC+2 gives 1, UTC+3 gives 2
// and UTC+12 gives 11. Offsets outside that range get 2, the number of UTC+3. Part hours are
// dropped, so UTC+5:30 counts as 5 and gives 4.
quint8 Receipt::timeZoneNumber()
{
    const int hours = QDateTime::currentDateTime().offsetFromUtc() / 3600;
    return quint8(hours >= 2 && hours <= 12 ? hours - 1 : 2);
}
