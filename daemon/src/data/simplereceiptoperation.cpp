/*
 * Holds one line of a receipt and converts it between a request map, a map with sums as text and a
 * fiscal TLV record. Both readers clear the object first and do not refuse bad content: parseMap
 * notes unreadable sums and the first unreadable byte, and isValid reports those notes before it
 * looks at the fields. Price, cost and VAT sums are optional; the getters fill a missing one, so a
 * stored sum and a computed one can be told apart only in the fields. toTlv does not run the
 * checks, so a caller that needs a valid record calls isValid beforehand.
 */
#include "data/simplereceiptoperation.h"

#include "data/fdfnames.h"
#include "data/recordhelpers.h"
#include "data/tax.h"
#include "utils/formatutils.h"
#include "utils/inn.h"

#include <QCoreApplication>
#include <QDebug>

#include <limits>

namespace {

using fixedmath::Int128;
using fixedmath::money;
using record::checkRequisite;
using record::fail;
using record::putSum;
using record::subMap;
using record::tr;

using fdf::TAG_QUANTITY;
constexpr quint16 TAG_NAME = 1030;
constexpr quint16 TAG_COST = 1043;
constexpr quint16 TAG_PRICE = 1079;
constexpr quint16 TAG_PRODUCT_CODE = 1163;
constexpr quint16 TAG_ADDITIONAL_PARAM = 1191;
constexpr quint16 TAG_PRICE_VAT = 1198;
using fdf::TAG_VAT_RATE;
constexpr quint16 TAG_COST_VAT = 1200;
constexpr quint16 TAG_TYPE = 1212;
constexpr quint16 TAG_PAYMENT_TYPE = 1214;
constexpr quint16 TAG_AGENT_FLAG = 1222;
using fdf::TAG_AGENT_DATA;
using fdf::TAG_PROVIDER_DATA;
constexpr quint16 TAG_PROVIDER_INN = 1226;
constexpr quint16 TAG_EXCISE_TAX = 1229;
constexpr quint16 TAG_COUNTRY_CODE = 1230;
constexpr quint16 TAG_DECLARATION_NUMBER = 1231;
using fdf::TAG_ITEM_UNIT;

using fixedmath::MONEY_DIGITS;
using fixedmath::QUANTITY_DIGITS;

constexpr int MAX_NAME = 128;
constexpr int MAX_COUNTRY_CODE = 3;
constexpr int MAX_DECLARATION_NUMBER = 32;

const QString KEY_QUANTITY = QStringLiteral("quantity");
const QString KEY_NAME = QStringLiteral("name");
const QString KEY_COST = QStringLiteral("cost");
const QString KEY_PRICE = QStringLiteral("price");
const QString KEY_ADDITIONAL_PARAM = QStringLiteral("additionalParam");
const QString KEY_PRICE_VAT = QStringLiteral("priceVat");
const QString KEY_VAT_RATE = QStringLiteral("vatRate");
const QString KEY_COST_VAT = QStringLiteral("costVat");
const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_PAYMENT_TYPE = QStringLiteral("paymentType");
const QString KEY_AGENT_FLAG = QStringLiteral("agentFlag");
const QString KEY_AGENT_DATA = QStringLiteral("agentData");
const QString KEY_PROVIDER_DATA = QStringLiteral("providerData");
const QString KEY_PROVIDER_INN = QStringLiteral("providerInn");
const QString KEY_EXCISE_TAX = QStringLiteral("exciseTax");
const QString KEY_COUNTRY_CODE = QStringLiteral("countryCode");
const QString KEY_DECLARATION_NUMBER = QStringLiteral("declarationNumber");
const QString KEY_UNIT = QStringLiteral("unit");
const QString KEY_PRODUCT_CODE = QStringLiteral("productCode");
const QString KEY_INDUSTRY_PROPERTIES = QStringLiteral("industryProperties");

// Shared by two refusals in isValid: a rate that could not be read as a byte and one outside the
// accepted range.
QString vatRateRefusal()
{
    return tr("Не указан реквизит 1199 (ставка НДС) отсутствует или содержит "
              "некорректное значение");
}

// The name and tag of a one-byte key other than the VAT rate, for the message of code 11.
QString badByteText(const QString &key)
{
    // parseMap reads five keys as bytes. isValid deals with the VAT rate before calling this, so
    // once the three comparisons fail only the unit is left.
    if (key == KEY_TYPE)
        return record::badRequisiteText(tr("признак предмета расчета"), TAG_TYPE);
    if (key == KEY_PAYMENT_TYPE)
        return record::badRequisiteText(tr("признак способа расчета"), TAG_PAYMENT_TYPE);
    if (key == KEY_AGENT_FLAG)
        return record::badRequisiteText(tr("признак агента по предмету расчета"), TAG_AGENT_FLAG);
    return record::badRequisiteText(tr("мера количества предмета расчета"), TAG_ITEM_UNIT);
}

} // namespace

// The value equals the multiplier, so a new line has a quantity of exactly one. clean leaves zero
// instead.
SimpleReceiptOperation::SimpleReceiptOperation()
    : quantity_(QUANTITY_MULTIPLIER, qint64(QUANTITY_MULTIPLIER))
{}

SimpleReceiptOperation::SimpleReceiptOperation(const QVariantMap &map)
    : SimpleReceiptOperation()
{
    // No error is handed back here. Unreadable sums stay noted in the object and surface through
    // isValid.
    SimpleReceiptOperation::parseMap(map, nullptr);
}

SimpleReceiptOperation::~SimpleReceiptOperation() = default;

bool SimpleReceiptOperation::operator==(const SimpleReceiptOperation &other) const
{
    // Compares stored fields, not what the getters compute: a line with a given cost differs from
    // one without, even if cost() returns the same for both. The notes on unreadable input count
    // too.
    return quantity_ == other.quantity_ && name_ == other.name_ && cost_ == other.cost_
           && price_ == other.price_ && additionalParam_ == other.additionalParam_
           && priceVat_ == other.priceVat_ && vatRate_ == other.vatRate_
           && costVat_ == other.costVat_ && type_ == other.type_
           && paymentType_ == other.paymentType_ && agentFlag_ == other.agentFlag_
           && agentData_ == other.agentData_ && providerData_ == other.providerData_
           && providerInn_ == other.providerInn_ && exciseTax_ == other.exciseTax_
           && countryCode_ == other.countryCode_ && declarationNumber_ == other.declarationNumber_
           && unit_ == other.unit_ && productCode_ == other.productCode_
           && industryProperties_ == other.industryProperties_ && badSumKeys_ == other.badSumKeys_
           && badByteKey_ == other.badByteKey_;
}

bool SimpleReceiptOperation::operator!=(const SimpleReceiptOperation &other) const
{
    return !(*this == other);
}

// ---- Validation

bool SimpleReceiptOperation::isValid() const
{
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    return isValid(code, message);
}

bool SimpleReceiptOperation::isValid(CoreApiConst::ErrorCode &code, QString &message) const
{
    // Both outputs are reset first, so a code or text left from an earlier call does not survive a
    // successful check.
    code = CoreApiConst::Ok;
    message.clear();
    // Comes before the field checks because an unreadable sum still leaves some value in its
    // field, which would otherwise be judged as if it had been sent. All such keys are named in
    // one message.
    if (!badSumKeys_.isEmpty()) {
        return fail(code, message, CoreApiConst::ErrBadSumFormat,
                    tr("Некорректный формат суммы") + QStringLiteral(": ")
                        + badSumKeys_.join(QStringLiteral(", ")));
    }
    // The VAT rate has an error code of its own, so it is split off from the other byte keys.
    if (badByteKey_ == KEY_VAT_RATE)
        return fail(code, message, CoreApiConst::ErrBadVatRate, vatRateRefusal());
    if (!badByteKey_.isEmpty())
        return fail(code, message, CoreApiConst::ErrBadTagValue, badByteText(badByteKey_));
    // The price and the quantity have checks of their own below.
    if (!record::checkNotNegative({{KEY_COST, &cost_},
                                   {KEY_PRICE_VAT, &priceVat_},
                                   {KEY_COST_VAT, &costVat_},
                                   {KEY_EXCISE_TAX, &exciseTax_}},
                                  code, message))
        return false;
    // The item type and the payment type are refused with the same code as the name, so only the
    // message tells these cases apart.
    if (!isValidType(type_)) {
        return fail(code, message, CoreApiConst::ErrEmptyItemName,
                    tr("Реквизит 1212 (признак предмета расчета) отсутствует или содержит "
                       "некорректное значение"));
    }
    if (!isValidPaymentType(paymentType_)) {
        return fail(code, message, CoreApiConst::ErrEmptyItemName,
                    tr("Реквизит 1214 (признак способа расчета) отсутствует или содержит "
                       "некорректное значение"));
    }
    if (!checkSums(code, message))
        return false;
    // The fourth argument is true for an advance, the payment type for which toTlv writes no name.
    if (!checkRequisite(name_, MAX_NAME, false, paymentType_ == fdf::ItemPaymentType::Advance,
                        tr("Реквизит 1030 (наименование предмета расчета)"),
                        CoreApiConst::ErrEmptyItemName, code, message))
        return false;
    if (!isValidVatRate(vatRate_)) {
        return fail(code, message, CoreApiConst::ErrBadVatRate, vatRateRefusal());
    }
    // The chain stops at the first failure, so the code and message are those of the earliest
    // failing check.
    return checkAgentData(code, message) && checkOrigin(code, message)
           && checkIndustryProperties(code, message);
}

bool SimpleReceiptOperation::checkSums(CoreApiConst::ErrorCode &code, QString &message) const
{
    // The scale is tested along with the value: a positive quantity held with another multiplier
    // is refused as well.
    if (quantity_.multiplier() != QUANTITY_MULTIPLIER || quantity_.value() <= 0)
        return fail(code, message, CoreApiConst::ErrBadItemQuantity,
                    tr("Не указано количество товара"));
    // Must come before the sign test, because price() gives zero for a missing price and would
    // pass it. A price that is given as zero is accepted.
    if (!hasPrice())
        return fail(code, message, CoreApiConst::ErrNoItemUnitPrice, tr("Не указана цена товара"));
    if (price().value() < 0)
        return fail(code, message, CoreApiConst::ErrBadItemUnitPrice,
                    tr("Некорректное знаечение цены"));
    bool fits = false;
    // With 5000 kopecks computed, a given cost of 4999, 5000 or 5001 passes and 5002 is refused.
    // The difference is taken in 128 bits because subtracting two 64-bit values, or taking the
    // absolute value of the result, could overflow. When no cost is given, only the product's fit
    // matters.
    const FixNumber computed = calcCost(&fits);
    // A given cost may differ from the computed one by one kopeck of rounding.
    if (!fits || (cost_ && qAbs(Int128(cost_->value()) - Int128(computed.value())) > 1))
        return fail(code, message, CoreApiConst::ErrBadItemUnitPrice,
                    tr("Некорректное стоимости предмета расчета "));
    return true;
}

bool SimpleReceiptOperation::checkAgentData(CoreApiConst::ErrorCode &code, QString &message) const
{
    // Without a valid agent flag the agent and provider fields are not looked at, which matches
    // toMap and toTlv: they leave these fields out on the same condition.
    if (!fdf::isValidAgentFlag(agentFlag_))
        return true;
    if (!agentData_) {
        // Only these four kinds of agent must bring agent data; for other valid flags it may be
        // missing. Once given, it is checked against the flag in either case.
        switch (agentFlag_) {
        case fdf::ItemPayAgentFlag::BankPayAgent:
        case fdf::ItemPayAgentFlag::BankPaySubagent:
        case fdf::ItemPayAgentFlag::PayAgent:
        case fdf::ItemPayAgentFlag::PaySubagent:
            return fail(code, message, CoreApiConst::ErrBadAgentData,
                        tr("Не хватает реквизита 1223 (данные агента)"));
        default:
            break;
        }
    } else if (!agentData_->isValid(agentFlag_, code, message)) {
        return false;
    }
    if (!Inn(providerInn_).isValid(false))
        return fail(code, message, CoreApiConst::ErrBadProviderInn,
                    tr("Не корректное значение реквизита 1226 (ИНН поставщика)"));
    // Provider data is required for every valid agent flag, including those that may go without
    // agent data.
    if (!providerData_)
        return fail(code, message, CoreApiConst::ErrNoProviderData,
                    tr("Не хватает реквизита 1224 (данные поставщика)"));
    return providerData_->isValid(false, code, message);
}

bool SimpleReceiptOperation::checkOrigin(CoreApiConst::ErrorCode &code, QString &message) const
{
    // The country and the declaration come together or not at all.
    if (countryCode_.trimmed().isEmpty() && declarationNumber_.trimmed().isEmpty())
        return true;
    // Reached when at least one of the two has text, and then both must pass. Text made only of
    // spaces counted as absent in the test above.
    return checkRequisite(countryCode_, MAX_COUNTRY_CODE, false, false,
                          tr("Реквизит 1230 (код страны происхождения товара) "),
                          CoreApiConst::ErrFsBadTag, code, message)
           && checkRequisite(declarationNumber_, MAX_DECLARATION_NUMBER, false, false,
                             tr("Реквизит 1231 (номер декларации на товар) "),
                             CoreApiConst::ErrFsBadTag, code, message);
}

bool SimpleReceiptOperation::checkIndustryProperties(CoreApiConst::ErrorCode &code,
                                                     QString &message) const
{
    // An empty list passes. The first bad property ends the loop and leaves its code and message.
    for (const IndustryProperty &property : industryProperties_) {
        if (!property.isValid(false, code, message))
            return false;
    }
    return true;
}

bool SimpleReceiptOperation::isValidType(fdf::ReceiptOperationType type)
{
    // The accepted codes have a gap: 27 and 30 pass, while 0, 28, 29 and 34 are refused.
    const quint8 v = quint8(type);
    return (v >= 1 && v <= 27) || (v >= 30 && v <= 33);
}

bool SimpleReceiptOperation::isValidPaymentType(fdf::ItemPaymentType type)
{
    const quint8 v = quint8(type);
    return v >= 1 && v <= 7;
}

bool SimpleReceiptOperation::isValidVatRate(fdf::VatRate rate)
{
    const quint8 v = quint8(rate);
    return v >= 1 && v <= 12;
}

// ---- Sums

bool SimpleReceiptOperation::hasPrice() const
{
    return price_.has_value();
}

FixNumber SimpleReceiptOperation::price() const
{
    // Zero stands in for a missing price; hasPrice tells it apart from a price that is really
    // zero.
    return price_ ? *price_ : money(0);
}

// Stores the value as given, even a negative one, and leaves judging it to isValid. The key's note
// is dropped because the new value replaces the unreadable one; otherwise isValid would go on
// refusing the line.
void SimpleReceiptOperation::setPrice(const std::optional<FixNumber> &price)
{
    price_ = price;
    forgetBadSum(KEY_PRICE);
}

void SimpleReceiptOperation::setPrice(const FixNumber &price)
{
    // A sum in another scale or below zero becomes no price at all. The explicit optional selects
    // the other overload; passing the plain number would call this method again without end.
    if (price.multiplier() == MONEY_MULTIPLIER && price.value() >= 0)
        setPrice(std::optional<FixNumber>(price));
    else
        setPrice(std::optional<FixNumber>());
}

FixNumber SimpleReceiptOperation::calcCost(bool *ok) const
{
    // Multiplies price by quantity and gives the result in money scale: 10.00 times 2.5 is 25.00.
    // A missing price counts as zero, so the product is then zero too.
    return fixedmath::exactProduct(price(), quantity_, MONEY_MULTIPLIER, ok);
}

FixNumber SimpleReceiptOperation::cost() const
{
    // A product that does not fit goes unnoticed here because no flag is passed. checkSums is
    // where that case is caught.
    return cost_ ? *cost_ : calcCost();
}

void SimpleReceiptOperation::setCost(const std::optional<FixNumber> &cost)
{
    cost_ = cost;
    forgetBadSum(KEY_COST);
}

void SimpleReceiptOperation::setCost(const FixNumber &cost)
{
    // Same rule as for the price: a negative or differently scaled sum clears the cost, after
    // which cost() computes it again.
    if (cost.multiplier() == MONEY_MULTIPLIER && cost.value() >= 0)
        setCost(std::optional<FixNumber>(cost));
    else
        setCost(std::optional<FixNumber>());
}

FixNumber SimpleReceiptOperation::priceVat() const
{
    // Computed on each call when not given, so it follows later changes of the rate or the price.
    return priceVat_ ? *priceVat_ : Vat(vatRate_).vatOf(price());
}

void SimpleReceiptOperation::setPriceVat(const std::optional<FixNumber> &priceVat)
{
    priceVat_ = priceVat;
    forgetBadSum(KEY_PRICE_VAT);
}

FixNumber SimpleReceiptOperation::costVat() const
{
    // Taken from the whole cost rather than from priceVat times the quantity, so the rounding of
    // one unit's VAT is not multiplied.
    return costVat_ ? *costVat_ : Vat(vatRate_).vatOf(cost());
}

void SimpleReceiptOperation::setCostVat(const std::optional<FixNumber> &costVat)
{
    costVat_ = costVat;
    forgetBadSum(KEY_COST_VAT);
}

QString SimpleReceiptOperation::costVatText() const
{
    // Decided by the rate alone: for these two the text is empty even when a VAT sum was given.
    if (vatRate_ == fdf::VatRate::Vat0 || vatRate_ == fdf::VatRate::NoVat)
        return QString();
    return costVat().toString(QLatin1Char('.'), QChar());
}

void SimpleReceiptOperation::setQuantity(const FixNumber &quantity)
{
    // Stored unchecked; a zero, negative or differently scaled quantity is refused later by
    // checkSums.
    quantity_ = quantity;
    forgetBadSum(KEY_QUANTITY);
}

void SimpleReceiptOperation::setExciseTax(const std::optional<FixNumber> &tax)
{
    exciseTax_ = tax;
    forgetBadSum(KEY_EXCISE_TAX);
}

fdf::ItemUnit SimpleReceiptOperation::unit() const
{
    return unit_;
}

// ---- Quantity steps

bool SimpleReceiptOperation::incQuantity()
{
    // A quantity read from a request can be near the 64-bit limit: the step must not wrap.
    qint64 increased = 0;
    // The step is one whole unit in the quantity's own scale, so 1.5 becomes 2.5. On overflow the
    // quantity stays as it was.
    if (__builtin_add_overflow(quantity_.value(), qint64(quantity_.multiplier()), &increased))
        return false;
    quantity_.setValue(increased);
    return true;
}

bool SimpleReceiptOperation::decQuantity()
{
    // Checked as well: a wrapped step would turn a hugely negative quantity into a valid one.
    qint64 reduced = 0;
    // The result has to stay above zero: 1.5 becomes 0.5, but 1 is refused and remains 1.
    if (__builtin_sub_overflow(quantity_.value(), qint64(quantity_.multiplier()), &reduced)
        || reduced <= 0)
        return false;
    quantity_.setValue(reduced);
    return true;
}

void SimpleReceiptOperation::clean()
{
    *this = SimpleReceiptOperation();
    // Replaces the constructor's quantity of one, so that a record or request without a quantity
    // fails the checks instead of passing as a single item.
    quantity_ = FixNumber(QUANTITY_MULTIPLIER, qint64(0));
}

// ---- Map forms

void SimpleReceiptOperation::forgetBadSum(const QString &key)
{
    // Does nothing when the key is not noted, so setters can call it without looking first.
    badSumKeys_.removeAll(key);
}

FixNumber SimpleReceiptOperation::readSum(const QVariantMap &map, const QString &key,
                                          quint32 digits, bool &ok)
{
    CoreApiConst::ErrorCode error = CoreApiConst::Ok;
    const FixNumber sum =
        FormatUtils::parseSumm(key, map, digits, &error, FormatUtils::DroppedRefused);
    if (error != CoreApiConst::Ok) {
        // ok is only ever lowered here, so one flag can gather the outcome of several reads.
        ok = false;
        // An error on an absent key lowers ok but adds no note, which leaves isValid to report it
        // through the field's own check.
        if (map.contains(key) && !badSumKeys_.contains(key))
            badSumKeys_.append(key);
    }
    return sum;
}

void SimpleReceiptOperation::readOptionalSum(const QVariantMap &map, const QString &key,
                                             quint32 digits, std::optional<FixNumber> &field,
                                             bool &ok)
{
    // An absent key leaves the field untouched, which after clean means empty. A present but
    // unreadable one still fills the field, and the note made by readSum marks it as bad.
    if (map.contains(key))
        field = readSum(map, key, digits, ok);
}

void SimpleReceiptOperation::parseMap(const QVariantMap &map, CoreApiConst::ErrorCode *error)
{
    // Also drops the notes of an earlier read, since they are replaced along with the other
    // fields.
    SimpleReceiptOperation::clean();
    bool sumsRead = true;
    // A missing quantity reads as 0.00, which the checks refuse.
    quantity_ = readSum(map, KEY_QUANTITY, QUANTITY_DIGITS, sumsRead);
    name_ = FormatUtils::toCp866Text(map.value(KEY_NAME).toString().trimmed());
    readOptionalSum(map, KEY_COST, MONEY_DIGITS, cost_, sumsRead);
    readOptionalSum(map, KEY_PRICE, MONEY_DIGITS, price_, sumsRead);
    additionalParam_ = map.value(KEY_ADDITIONAL_PARAM).toString().trimmed();
    readOptionalSum(map, KEY_PRICE_VAT, MONEY_DIGITS, priceVat_, sumsRead);
    // A value that is no byte is refused by isValid rather than cut to its low byte.
    const auto readByte = [this, &map](const QString &key) {
        // Only the first bad key is kept, in the order of the calls below. The VAT rate is read
        // first, so it wins over a bad type, payment type, agent flag or unit.
        bool ok = true;
        const quint8 byte = record::requestByte(map.value(key), ok);
        if (!ok && badByteKey_.isEmpty())
            badByteKey_ = key;
        return byte;
    };
    vatRate_ = fdf::VatRate(readByte(KEY_VAT_RATE));
    readOptionalSum(map, KEY_COST_VAT, MONEY_DIGITS, costVat_, sumsRead);
    type_ = fdf::ReceiptOperationType(readByte(KEY_TYPE));
    paymentType_ = fdf::ItemPaymentType(readByte(KEY_PAYMENT_TYPE));
    agentFlag_ = fdf::ItemPayAgentFlag(readByte(KEY_AGENT_FLAG));

    const QVariantMap agentMap = subMap(map, KEY_AGENT_DATA);
    if (!agentMap.isEmpty()) {
        const AgentData agent(agentMap);
        // A map that yields empty agent data counts as none, so checkAgentData can report the data
        // as missing.
        if (!agent.isEmpty())
            agentData_ = agent;
    }
    const QVariantMap providerMap = subMap(map, KEY_PROVIDER_DATA);
    // Unlike the agent data, a provider map with any key in it gives an object, whose content is
    // judged by checkAgentData.
    if (!providerMap.isEmpty())
        providerData_ = ProviderData(providerMap);
    providerInn_ = map.value(KEY_PROVIDER_INN).toString();
    readOptionalSum(map, KEY_EXCISE_TAX, MONEY_DIGITS, exciseTax_, sumsRead);
    countryCode_ = FormatUtils::toCp866Text(map.value(KEY_COUNTRY_CODE).toString());
    declarationNumber_ = FormatUtils::toCp866Text(map.value(KEY_DECLARATION_NUMBER).toString());
    unit_ = fdf::ItemUnit(readByte(KEY_UNIT));
    const QVariantMap codeMap = subMap(map, KEY_PRODUCT_CODE);
    if (!codeMap.isEmpty())
        productCode_ = ProductCode(codeMap);
    if (map.contains(KEY_INDUSTRY_PROPERTIES)) {
        const QVariantList list = map.value(KEY_INDUSTRY_PROPERTIES).toList();
        for (const QVariant &element : list) {
            const IndustryProperty property(element.toMap());
            // Empty elements are dropped, so they neither fail the check nor reach the record.
            if (!property.isEmpty())
                industryProperties_.append(property);
        }
    }
    // Reports unreadable sums only. A bad byte does not change this result, so Ok here does not
    // mean that isValid will pass.
    if (error)
        *error = sumsRead ? CoreApiConst::Ok : CoreApiConst::ErrBadSumFormat;
}

QVariantMap SimpleReceiptOperation::toMap() const
{
    QVariantMap map;
    // The quantity is written even when it is zero. The optional sums below go out from the stored
    // fields, not the getters, so computed values do not turn into given ones when the map is read
    // back.
    map.insert(KEY_QUANTITY, quantity_.toMap());
    if (!name_.isEmpty())
        map.insert(KEY_NAME, name_);
    putSum(map, KEY_COST, cost_);
    putSum(map, KEY_PRICE, price_);
    if (!additionalParam_.isEmpty())
        map.insert(KEY_ADDITIONAL_PARAM, additionalParam_);
    putSum(map, KEY_PRICE_VAT, priceVat_);
    // Codes outside the accepted range are left out rather than written as numbers.
    if (isValidVatRate(vatRate_))
        map.insert(KEY_VAT_RATE, int(vatRate_));
    putSum(map, KEY_COST_VAT, costVat_);
    if (isValidType(type_))
        map.insert(KEY_TYPE, int(type_));
    if (isValidPaymentType(paymentType_))
        map.insert(KEY_PAYMENT_TYPE, int(paymentType_));
    // Agent and provider fields depend on the flag: without a valid one they are left out even if
    // the object holds them.
    if (fdf::isValidAgentFlag(agentFlag_)) {
        map.insert(KEY_AGENT_FLAG, int(agentFlag_));
        if (agentData_)
            map.insert(KEY_AGENT_DATA, agentData_->toMap());
        if (providerData_)
            map.insert(KEY_PROVIDER_DATA, providerData_->toMap());
        if (!providerInn_.isEmpty())
            map.insert(KEY_PROVIDER_INN, providerInn_);
    }
    putSum(map, KEY_EXCISE_TAX, exciseTax_);
    if (!countryCode_.isEmpty())
        map.insert(KEY_COUNTRY_CODE, countryCode_);
    if (!declarationNumber_.isEmpty())
        map.insert(KEY_DECLARATION_NUMBER, declarationNumber_);
    const fdf::ItemUnit itemUnit = unit();
    if (fdf::isValidItemUnit(itemUnit))
        map.insert(KEY_UNIT, int(itemUnit));
    if (productCode_ && !productCode_->isEmpty())
        map.insert(KEY_PRODUCT_CODE, productCode_->toMap());
    QVariantList properties;
    for (const IndustryProperty &property : industryProperties_) {
        if (!property.isEmpty())
            properties.append(property.toMap());
    }
    if (!properties.isEmpty())
        map.insert(KEY_INDUSTRY_PROPERTIES, properties);
    return map;
}

QVariantMap SimpleReceiptOperation::toExternalMap() const
{
    // The keys that the two forms share, then the sums as texts over the sum maps.
    QVariantMap map = SimpleReceiptOperation::toMap();
    // insert replaces a value under an existing key, so the text takes the place of the sum map
    // written by toMap.
    map.insert(KEY_QUANTITY, quantity_.toString());
    // The key is present even without a name, then with a null value, whereas toMap leaves it out.
    map.insert(KEY_NAME, name_.isEmpty() ? QVariant() : QVariant(name_));
    // The getters supply computed values here, so these four sums appear whether or not they were
    // given.
    map.insert(KEY_COST, cost().toString());
    map.insert(KEY_PRICE, price().toString());
    map.insert(KEY_PRICE_VAT, priceVat().toString());
    map.insert(KEY_COST_VAT, costVat().toString());
    // There is no way to compute an excise, so a missing one stays missing.
    if (exciseTax_)
        map.insert(KEY_EXCISE_TAX, exciseTax_->toString());
    return map;
}

// ---- Fiscal record

Tlv SimpleReceiptOperation::toTlv() const
{
    Tlv::Stlv children;
    children.append(Tlv::fromUInt8(TAG_TYPE, quint8(type_)));
    // An advance has no name in the record, even if the object holds one.
    if (paymentType_ != fdf::ItemPaymentType::Advance)
        children.append(Tlv::fromString(TAG_NAME, name_));
    children.append(Tlv::fromUInt8(TAG_PAYMENT_TYPE, quint8(paymentType_)));
    children.append(Tlv::fromUInt8(TAG_VAT_RATE, quint8(vatRate_)));
    // Price and cost come from the getters, so both tags are written even when the cost was not
    // given. The two VAT sums are read by parseChildTlv but not written here.
    children.append(Tlv::fromVln(TAG_PRICE, price().value()));
    children.append(Tlv::fromVln(TAG_COST, cost().value()));
    children.append(Tlv::fromFvln(TAG_QUANTITY, quantity_));
    if (!additionalParam_.isEmpty())
        children.append(Tlv::fromString(TAG_ADDITIONAL_PARAM, additionalParam_));
    if (fdf::isValidAgentFlag(agentFlag_)) {
        children.append(Tlv::fromUInt8(TAG_AGENT_FLAG, quint8(agentFlag_)));
        children.append(Tlv::fromInn(TAG_PROVIDER_INN, Inn(providerInn_)));
        // Unlike the provider's INN, the two nested records are written only when they pass their
        // own checks, the agent data against this flag.
        if (providerData_ && providerData_->isValid())
            children.append(providerData_->toTlv());
        if (agentData_ && agentData_->isValid(agentFlag_))
            children.append(agentData_->toTlv(agentFlag_));
    }
    if (exciseTax_)
        children.append(Tlv::fromVln(TAG_EXCISE_TAX, exciseTax_->value()));
    // Written as a pair or not at all, in line with checkOrigin.
    if (!countryCode_.isEmpty() && !declarationNumber_.isEmpty()) {
        children.append(Tlv::fromString(TAG_COUNTRY_CODE, countryCode_));
        children.append(Tlv::fromString(TAG_DECLARATION_NUMBER, declarationNumber_));
    }
    // The unit tag is written in every case, with 0 in place of an invalid unit.
    children.append(Tlv::fromUInt8(TAG_ITEM_UNIT, fdf::isValidItemUnit(unit_) ? quint8(unit_) : 0));
    if (productCode_)
        children.append(productCode_->toTlv());
    for (const IndustryProperty &property : industryProperties_)
        children.append(property.toTlv(IndustryProperty::ITEM_TAG));

    return Tlv::fromStlv(TAG, children);
}

void SimpleReceiptOperation::parseTlvList(const Tlv::Stlv &list)
{
    // A tag absent from the list keeps its cleared state, so nothing from an earlier record shows
    // through.
    clean();
    for (const Tlv &child : list)
        parseChildTlv(child);
}

void SimpleReceiptOperation::parseChildTlv(const Tlv &tlv)
{
    // The order of tags does not matter. If a tag comes twice the later one replaces the earlier,
    // except for industry properties, which are collected.
    switch (tlv.tag()) {
    case TAG_TYPE:
        // The byte is cast without a range check, here and for the other codes, so an unknown code
        // is kept until isValid judges it.
        type_ = fdf::ReceiptOperationType(tlv.toUInt8());
        break;
    case TAG_PRODUCT_CODE: {
        ProductCode code;
        code.parseTlv(tlv);
        productCode_ = code;
        break;
    }
    case TAG_NAME:
        name_ = tlv.toString();
        break;
    case TAG_COST:
        // The record carries a bare integer; money gives it the money scale.
        cost_ = money(tlv.toVln());
        break;
    case TAG_PRICE:
        price_ = money(tlv.toVln());
        break;
    case TAG_QUANTITY:
        quantity_ = tlv.toFvln();
        break;
    case TAG_PRICE_VAT:
        priceVat_ = money(tlv.toVln());
        break;
    case TAG_ADDITIONAL_PARAM:
        additionalParam_ = tlv.toString();
        break;
    case TAG_VAT_RATE:
        vatRate_ = fdf::VatRate(tlv.toUInt8());
        break;
    case TAG_COST_VAT:
        costVat_ = money(tlv.toVln());
        break;
    case TAG_PROVIDER_INN:
        providerInn_ = tlv.toString().trimmed();
        break;
    case TAG_AGENT_FLAG:
        agentFlag_ = fdf::ItemPayAgentFlag(tlv.toUInt8());
        break;
    case TAG_PAYMENT_TYPE:
        paymentType_ = fdf::ItemPaymentType(tlv.toUInt8());
        break;
    case TAG_AGENT_DATA: {
        AgentData agent;
        agent.parseTlv(tlv);
        agentData_ = agent;
        break;
    }
    case TAG_PROVIDER_DATA: {
        ProviderData provider;
        provider.parseTlv(tlv);
        providerData_ = provider;
        break;
    }
    case TAG_DECLARATION_NUMBER:
        declarationNumber_ = tlv.toString().trimmed();
        break;
    case TAG_EXCISE_TAX:
        exciseTax_ = money(tlv.toVln());
        break;
    case TAG_COUNTRY_CODE:
        countryCode_ = tlv.toString().trimmed();
        break;
    case IndustryProperty::ITEM_TAG: {
        IndustryProperty property;
        property.parseTlv(tlv);
        // Added in record order, which toTlv keeps when it writes them back.
        industryProperties_.append(property);
        break;
    }
    case TAG_ITEM_UNIT:
        unit_ = fdf::ItemUnit(tlv.toUInt8());
        break;
    default:
        // An unknown tag is logged with its bytes in hex and skipped; the remaining tags are still
        // read. Its content is not kept, so toTlv cannot write it back.
        qWarning().noquote() << "UNKNOWN TAG" << tlv.tag() << tlv.value().toHex();
        break;
    }
}
