/*
 * Keeps a receipt or a correction as fields and converts it between its forms: a live Receipt, the
 * storage's TLV records, maps, and archive rows of name and value. SUM_FIELDS and VAT_RATES fix
 * what each index of sums_ means, and the conversions walk the sums by that index. Reading appends
 * items and industry properties instead of replacing them, so parseMap in the concrete classes
 * calls clean() first, and rows or records fed in one by one need a document that starts empty.
 * CorrectionDoc wraps each base step and adds its reason.
 */
#include "docs/receiptdoc.h"

#include "data/coreregdata.h"
#include "data/receipt.h"
#include "data/receiptoperation.h"
#include "data/tax.h"
#include "utils/fixedmath.h"
#include "utils/formatutils.h"
#include "utils/loghelpers.h"

#include <QDebug>
#include <QJsonDocument>

namespace {

// These names serve both as map keys and as names of archive rows. Renaming one means that
// documents stored under the old name no longer give that field back.
const QString KEY_PAYMENT_ATTR = QStringLiteral("paymentAttr");
const QString KEY_TAX = QStringLiteral("tax");
const QString KEY_RECEIPT = QStringLiteral("receipt");
const QString KEY_AMOUNT = QStringLiteral("amount");
const QString KEY_USER_PARAM = QStringLiteral("userParam");
const QString KEY_BUYER_INFO = QStringLiteral("buyerInfo");
const QString KEY_OPERATIONAL_PARAM = QStringLiteral("operationalParam");
// In a map the plural key holds the whole list; in the archive each property is a row of its own
// under the singular key below.
const QString KEY_INDUSTRY_PROPERTIES = QStringLiteral("industryProperties");
const QString KEY_INDUSTRY_PROPERTY = QStringLiteral("industryProperty");
const QString KEY_BUYER_PHONE = QStringLiteral("buyerPhone");
const QString KEY_BOX_ID = QStringLiteral("boxId");
const QString KEY_FTS_SITE = QStringLiteral("ftsSite");
const QString KEY_OWNER_EMAIL = QStringLiteral("ownerEmail");
// The same split applies to items: plural keys for the two lists in a map, singular ones for one
// archive row per item.
const QString KEY_OPERATIONS = QStringLiteral("operations");
const QString KEY_LABLED_OPERATIONS = QStringLiteral("labledOperations");
const QString KEY_OPERATION = QStringLiteral("operation");
const QString KEY_LABLED_OPERATION = QStringLiteral("labledOperation");
const QString KEY_LABELS_CHECK_RESULT = QStringLiteral("labelsCheckResult");
const QString KEY_CASHIER = QStringLiteral("cashier");
const QString KEY_CASHIER_INN = QStringLiteral("cashierInn");
const QString KEY_ADDITIONAL_PARAM = QStringLiteral("additionalParam");
const QString KEY_QR = QStringLiteral("qr");
const QString KEY_CORRECTION_REASON = QStringLiteral("correctionReason");

// The optional sums in field order: key, and the tag that carries the sum alone (0: none).
struct SumField
{
    const char *key;
    quint16 tag;
};
// The position of an entry is the index in sums_. The page code also relies on it, reading 0 as
// the change, 1 to 5 as payments and the rest as VAT, so an entry inserted in the middle would
// shift every sum after it.
const SumField SUM_FIELDS[] = {
    {"change", 0},       {"cash", 1031},      {"card", 1081},   {"prepay", 1215}, {"postpay", 1216},
    {"barter", 1217},    {"vat20", 1102},     {"vat10", 1103},  {"vat0", 1104},   {"vatNone", 1105},
    {"vat20_120", 1106}, {"vat10_110", 1107}, {"vat5", 0},      {"vat7", 0},      {"vat5_105", 0},
    {"vat7_107", 0},     {"vat22", 0},        {"vat22_122", 0},
};
// Index of "vat20", after the change and the five payments. VAT_RATES[i] goes with sums_[FIRST_VAT
// + i].
constexpr int FIRST_VAT = 6;
// The rate of each VAT sum, in field order.
const fdf::VatRate VAT_RATES[] = {
    fdf::VatRate::Vat20,     fdf::VatRate::Vat10,     fdf::VatRate::Vat0,  fdf::VatRate::NoVat,
    fdf::VatRate::Vat20_120, fdf::VatRate::Vat10_110, fdf::VatRate::Vat5,  fdf::VatRate::Vat7,
    fdf::VatRate::Vat5_105,  fdf::VatRate::Vat7_107,  fdf::VatRate::Vat22, fdf::VatRate::Vat22_122,
};

// Tags that parseFromTlv tells apart in its switch. Sums with a tag of their own are not listed
// here, as SUM_FIELDS matches them first.
constexpr quint16 TAG_BUYER_PHONE = 1008;
constexpr quint16 TAG_AMOUNT = 1020;
constexpr quint16 TAG_CASHIER = 1021;
constexpr quint16 TAG_BOX_ID = 1036;
constexpr quint16 TAG_RECEIPT_NUMBER = 1042;
constexpr quint16 TAG_PAYMENT_ATTR = 1054;
constexpr quint16 TAG_TAX = 1055;
constexpr quint16 TAG_OPERATION = 1059;
constexpr quint16 TAG_FTS_SITE = 1060;
constexpr quint16 TAG_USER_PARAM = 1084;
// One record that carries several VAT sums together, namely those whose tag in SUM_FIELDS is 0.
constexpr quint16 TAG_VAT_AMOUNTS = 1115;
constexpr quint16 TAG_OWNER_EMAIL = 1117;
// Looked for inside an item's record, where its presence makes the item a labelled one.
constexpr quint16 TAG_PRODUCT_CODE = 1163;
constexpr quint16 TAG_ADDITIONAL_PARAM = 1192;
constexpr quint16 TAG_CASHIER_INN = 1203;
constexpr quint16 TAG_BUYER_INFO = 1256;
constexpr quint16 TAG_INDUSTRY_PROPERTY = 1261;
constexpr quint16 TAG_OPERATIONAL_PARAM = 1270;
constexpr quint16 TAG_LABELS_CHECK_RESULT = 2107;
// This tag and the next are handled in CorrectionDoc, before the record can reach the base class.
constexpr quint16 TAG_CORRECTION_TYPE = 1173;
constexpr quint16 TAG_CORRECTION_BASIS = 1174;

// Archive numbers are written in base 16 without a prefix, and setSavedField must read them in the
// same base: 12345 is stored as "3039".
QString hexText(qint64 value)
{
    return QString::number(value, 16);
}

// The object's class is the only mark of a labelled item; no flag is stored. A null pointer gives
// false, so callers skip nulls themselves.
bool isLabled(const QSharedPointer<SimpleReceiptOperation> &operation)
{
    return dynamic_cast<const ReceiptOperation *>(operation.data()) != nullptr;
}

// A new item read from its map: a labelled one or a plain one.
QSharedPointer<SimpleReceiptOperation> newOperation(bool labled, const QVariantMap &map)
{
    if (labled)
        return QSharedPointer<SimpleReceiptOperation>(new ReceiptOperation(map));
    return QSharedPointer<SimpleReceiptOperation>(new SimpleReceiptOperation(map));
}

// An archived item comes back with its quantity at the quantity's own scale. A row whose
// quantity did not survive reads as 0.00 (the sums' default), which, saved and restored once
// more, would read as 0.00000: a document read back twice would print otherwise.
QSharedPointer<SimpleReceiptOperation> restoredOperation(bool labled, const QVariantMap &map)
{
    QSharedPointer<SimpleReceiptOperation> operation = newOperation(labled, map);
    const FixNumber quantity = operation->quantity();
    // An item that already has the quantity scale is left untouched.
    if (quantity.multiplier() != SimpleReceiptOperation::QUANTITY_MULTIPLIER)
        operation->setQuantity(quantity.rescaled(SimpleReceiptOperation::QUANTITY_MULTIPLIER));
    return operation;
}

} // namespace

// ---- BaseReceiptDoc

BaseReceiptDoc::BaseReceiptDoc(int type, QObject *parent)
    : BaseWorkDoc(type, parent)
{}

BaseReceiptDoc::~BaseReceiptDoc() = default;

// Gives null for a document type that is none of the four, so the caller has to check. The new
// document belongs to the parent if there is one, otherwise to the caller.
BaseReceiptDoc *BaseReceiptDoc::createDocFromReceipt(const Receipt &receipt, QObject *parent)
{
    BaseReceiptDoc *doc = nullptr;
    switch (receipt.docType()) {
    case 3:
        doc = new ReceiptDoc(parent);
        break;
    case 4:
        doc = new FosaDoc(parent);
        break;
    case 31:
        doc = new CorrectionDoc(parent);
        break;
    case 41:
        doc = new CorrectionFosaDoc(parent);
        break;
    default:
        return nullptr;
    }
    doc->parseFromReceipt(receipt);
    return doc;
}

// The text of the receipt's QR code: time, sum, storage number, document number, fiscal code and
// payment attribute. The sum is written with an explicit point and no group separator, so that the
// locale cannot alter it: one of 1234.50 reads "s=1234.50".
QString BaseReceiptDoc::qrCodeText() const
{
    return QStringLiteral("t=%1&s=%2&fn=%3&i=%4&fp=%5&n=%6")
        .arg(dt().toString(QStringLiteral("yyyyMMddThhmm")),
             amount_.toString(QLatin1Char('.'), QChar()), fsNumber().trimmed(),
             QString::number(docNumber()), QString::number(fiscalCode()),
             QString::number(paymentAttr_));
}

// Brings back the state of a new document. The sums become absent rather than zero, which matters
// because a zero sum is still written to maps, rows and the page while an absent one is not.
void BaseReceiptDoc::clean()
{
    BaseWorkDoc::clean();
    receiptNumber_ = 0;
    paymentAttr_ = PAYMENT_UNSET;
    tax_ = 0;
    amount_ = FixNumber(fixedmath::MONEY_MULTIPLIER, 0);
    sums_.fill(Sum());
    userParam_.reset();
    buyerInfo_.reset();
    industryProperties_.clear();
    operationalParam_.reset();
    buyerPhone_.clear();
    boxId_.clear();
    ftsSite_.clear();
    ownerEmail_.clear();
    cashier_.clear();
    cashierInn_.clear();
    additionalParam_.clear();
    operations_.clear();
    // The value that also keeps the result out of maps and rows.
    labelsCheckResult_ = LABELS_UNCHECKED;
}

// One body builds both map forms, so that a field cannot be added to one and forgotten in the
// other. The external form writes a sum as plain text, the internal one as a map from which it can
// be read back.
QVariantMap BaseReceiptDoc::mapForm(bool external) const
{
    QVariantMap map = external ? BaseWorkDoc::toExternalMap() : BaseWorkDoc::toMap();
    auto sumValue = [external](const FixNumber &sum) {
        return external ? QVariant(sum.toString()) : QVariant(sum.toMap());
    };
    map.insert(KEY_PAYMENT_ATTR, static_cast<int>(paymentAttr_));
    map.insert(KEY_TAX, static_cast<int>(tax_));
    map.insert(KEY_RECEIPT, static_cast<int>(receiptNumber_));
    map.insert(KEY_AMOUNT, sumValue(amount_));
    // Absent sums leave no key, and parseMap in turn leaves a sum without a key alone.
    for (int i = 0; i < SUM_COUNT; ++i) {
        if (sums_[i])
            map.insert(QLatin1String(SUM_FIELDS[i].key), sumValue(*sums_[i]));
    }
    if (userParam_)
        map.insert(KEY_USER_PARAM, userParam_->toMap());
    if (buyerInfo_)
        map.insert(KEY_BUYER_INFO, external ? buyerInfo_->toExternalMap() : buyerInfo_->toMap());
    if (operationalParam_)
        map.insert(KEY_OPERATIONAL_PARAM, operationalParam_->toMap());
    if (!industryProperties_.isEmpty()) {
        QVariantList list;
        for (const IndustryProperty &property : industryProperties_)
            list.append(property.toMap());
        map.insert(KEY_INDUSTRY_PROPERTIES, list);
    }
    for (const auto &text : filledTexts(ContactTexts))
        map.insert(text.first, text.second);
    // The two kinds go into separate lists, so their order relative to each other is not kept. A
    // plain A, a labelled B and a plain C come back from parseMap as B, A, C; the archive rows
    // keep the order as it was.
    QVariantList plain;
    QVariantList labled;
    for (const auto &operation : operations_) {
        if (operation.isNull())
            continue;
        const QVariantMap item = external ? operation->toExternalMap() : operation->toMap();
        (isLabled(operation) ? labled : plain).append(item);
    }
    if (!plain.isEmpty())
        map.insert(KEY_OPERATIONS, plain);
    if (!labled.isEmpty())
        map.insert(KEY_LABLED_OPERATIONS, labled);
    if (labelsCheckResult_ != LABELS_UNCHECKED)
        map.insert(KEY_LABELS_CHECK_RESULT, static_cast<int>(labelsCheckResult_));
    for (const auto &text : filledTexts(CashierTexts))
        map.insert(text.first, text.second);
    return map;
}

QVariantMap BaseReceiptDoc::toMap() const
{
    return mapForm(false);
}

QVariantMap BaseReceiptDoc::toExternalMap() const
{
    QVariantMap map = mapForm(true);
    // A copy read back from the storage without its payment attribute (1054) gets no QR text
    // rather than one that names the attribute unset.
    if (!isCopy() || paymentAttr_ != PAYMENT_UNSET)
        map.insert(KEY_QR, qrCodeText());
    return map;
}

// Does not clear the document. A missing key leaves most fields as they are, while the receipt
// number, payment attribute and tax are then set to 0. The lists grow with every call, which is
// why the overrides in ReceiptDoc, FosaDoc and CorrectionDoc call clean() first.
void BaseReceiptDoc::parseMap(const QVariantMap &map)
{
    BaseWorkDoc::parseMap(map);
    receiptNumber_ = static_cast<quint16>(map.value(KEY_RECEIPT).toUInt());
    paymentAttr_ = static_cast<quint8>(map.value(KEY_PAYMENT_ATTR).toInt());
    tax_ = static_cast<quint8>(map.value(KEY_TAX).toInt());
    // Read with two decimal places, the scale of money throughout this class.
    if (map.contains(KEY_AMOUNT))
        amount_ = FormatUtils::parseSumm(KEY_AMOUNT, map, 2);
    for (int i = 0; i < SUM_COUNT; ++i) {
        const QString key = QLatin1String(SUM_FIELDS[i].key);
        if (map.contains(key))
            sums_[i] = FormatUtils::parseSumm(key, map, 2);
    }
    if (map.contains(KEY_USER_PARAM))
        userParam_ = ReceiptAdditionalUserParam(map.value(KEY_USER_PARAM).toMap());
    if (map.contains(KEY_BUYER_INFO))
        buyerInfo_ = BuyerInfo(map.value(KEY_BUYER_INFO).toMap());
    if (map.contains(KEY_OPERATIONAL_PARAM))
        operationalParam_ = ReceiptOperationalParam(map.value(KEY_OPERATIONAL_PARAM).toMap());
    if (map.contains(KEY_BUYER_PHONE))
        buyerPhone_ = map.value(KEY_BUYER_PHONE).toString().trimmed();
    if (map.contains(KEY_BOX_ID))
        boxId_ = map.value(KEY_BOX_ID).toString().trimmed();
    if (map.contains(KEY_FTS_SITE))
        ftsSite_ = map.value(KEY_FTS_SITE).toString().trimmed();
    if (map.contains(KEY_OWNER_EMAIL))
        ownerEmail_ = map.value(KEY_OWNER_EMAIL).toString().trimmed();
    for (const QVariant &property : map.value(KEY_INDUSTRY_PROPERTIES).toList())
        industryProperties_.append(IndustryProperty(property.toMap()));
    // Labelled items are appended first, then the plain ones, whatever their order was in the
    // original receipt.
    for (const QVariant &item : map.value(KEY_LABLED_OPERATIONS).toList())
        operations_.append(newOperation(true, item.toMap()));
    for (const QVariant &item : map.value(KEY_OPERATIONS).toList())
        operations_.append(newOperation(false, item.toMap()));
    // Reset first, so that a map without the key means unchecked and not the result of an earlier
    // load.
    labelsCheckResult_ = LABELS_UNCHECKED;
    if (map.contains(KEY_LABELS_CHECK_RESULT))
        labelsCheckResult_ = static_cast<quint8>(map.value(KEY_LABELS_CHECK_RESULT).toUInt());
    if (map.contains(KEY_CASHIER))
        cashier_ = map.value(KEY_CASHIER).toString().trimmed();
    if (map.contains(KEY_CASHIER_INN))
        cashierInn_ = map.value(KEY_CASHIER_INN).toString().trimmed();
    if (map.contains(KEY_ADDITIONAL_PARAM))
        additionalParam_ = map.value(KEY_ADDITIONAL_PARAM).toString().trimmed();
}

// Pairs each text with its key and drops the empty ones, so an empty text and a missing one look
// the same once stored. There are two groups because the writers place them apart: the contacts
// before the items, the cashier's texts after them.
BaseReceiptDoc::TextFields BaseReceiptDoc::filledTexts(TextGroup group) const
{
    const TextFields all = group == ContactTexts
                               ? TextFields{{KEY_BUYER_PHONE, buyerPhone_},
                                            {KEY_BOX_ID, boxId_},
                                            {KEY_FTS_SITE, ftsSite_},
                                            {KEY_OWNER_EMAIL, ownerEmail_}}
                               : TextFields{{KEY_CASHIER, cashier_},
                                            {KEY_CASHIER_INN, cashierInn_},
                                            {KEY_ADDITIONAL_PARAM, additionalParam_}};
    TextFields filled;
    for (const auto &text : all) {
        if (!text.second.isEmpty())
            filled.append(text);
    }
    return filled;
}

QString BaseReceiptDoc::jsonText(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact));
}

// Each archive row is a map with one entry. A list of these, unlike one large map, keeps the rows
// in order and lets a name occur several times, as items and industry properties need.
QVariantMap BaseReceiptDoc::row(const QString &name, const QString &value)
{
    return QVariantMap{{name, value}};
}

// Writes the rows that setSavedField reads back. Numbers go out in hex and structures as compact
// JSON. Of a sum only the raw value is saved, without its multiplier, so sums have to be at the
// money scale for the value to read back the same.
QVariantList BaseReceiptDoc::savedFields() const
{
    QVariantList rows = BaseWorkDoc::savedFields();
    rows << row(KEY_PAYMENT_ATTR, hexText(paymentAttr_)) << row(KEY_TAX, hexText(tax_))
         << row(KEY_RECEIPT, hexText(receiptNumber_)) << row(KEY_AMOUNT, hexText(amount_.value()));
    for (int i = 0; i < SUM_COUNT; ++i) {
        if (sums_[i])
            rows << row(QLatin1String(SUM_FIELDS[i].key), hexText(sums_[i]->value()));
    }
    if (userParam_)
        rows << row(KEY_USER_PARAM, jsonText(userParam_->toMap()));
    if (buyerInfo_)
        rows << row(KEY_BUYER_INFO, jsonText(buyerInfo_->toMap()));
    if (operationalParam_)
        rows << row(KEY_OPERATIONAL_PARAM, jsonText(operationalParam_->toMap()));
    for (const IndustryProperty &property : industryProperties_)
        rows << row(KEY_INDUSTRY_PROPERTY, jsonText(property.toMap()));
    for (const auto &text : filledTexts(ContactTexts))
        rows << row(text.first, text.second);
    // One row per item in the document's own order, with both kinds mixed; the row's name tells
    // which class to create on reading.
    for (const auto &operation : operations_) {
        if (!operation.isNull())
            rows << row(isLabled(operation) ? KEY_LABLED_OPERATION : KEY_OPERATION,
                        jsonText(operation->toMap()));
    }
    if (labelsCheckResult_ != LABELS_UNCHECKED)
        rows << row(KEY_LABELS_CHECK_RESULT, hexText(labelsCheckResult_));
    for (const auto &text : filledTexts(CashierTexts))
        rows << row(text.first, text.second);
    return rows;
}

// Takes one archive row at a time. Scalars and single structures replace what was there, while
// items and industry properties add to their lists.
void BaseReceiptDoc::setSavedField(const QString &name, const QString &value)
{
    // The stored value is the count of the smallest money units, so "3039" is 12345 of them, or
    // 123.45 with two places.
    auto money = [&value]() {
        return FixNumber(fixedmath::MONEY_MULTIPLIER, value.toLongLong(nullptr, 16));
    };
    // Returns false when the text does not parse, and the field in question then keeps its former
    // value.
    auto jsonMap = [this, &value](QVariantMap &map) {
        QVariant parsed;
        if (!parseJson(value, parsed))
            return false;
        map = parsed.toMap();
        return true;
    };
    QVariantMap map;
    if (name == KEY_PAYMENT_ATTR) {
        paymentAttr_ = static_cast<quint8>(value.toInt(nullptr, 16));
    } else if (name == KEY_TAX) {
        tax_ = static_cast<quint8>(value.toInt(nullptr, 16));
    } else if (name == KEY_RECEIPT) {
        receiptNumber_ = static_cast<quint16>(value.toUInt(nullptr, 16));
    } else if (name == KEY_LABELS_CHECK_RESULT) {
        labelsCheckResult_ = static_cast<quint8>(value.toUInt(nullptr, 16));
    } else if (name == KEY_AMOUNT) {
        amount_ = money();
    } else if (name == KEY_USER_PARAM) {
        if (jsonMap(map))
            userParam_ = ReceiptAdditionalUserParam(map);
    } else if (name == KEY_BUYER_INFO) {
        if (jsonMap(map))
            buyerInfo_ = BuyerInfo(map);
    } else if (name == KEY_OPERATIONAL_PARAM) {
        if (jsonMap(map))
            operationalParam_ = ReceiptOperationalParam(map);
    } else if (name == KEY_INDUSTRY_PROPERTY) {
        if (jsonMap(map))
            industryProperties_.append(IndustryProperty(map));
    } else if (name == KEY_LABLED_OPERATION || name == KEY_OPERATION) {
        // Goes through restoredOperation, not newOperation, so that the quantity has its own scale
        // before the item is used or saved again.
        if (jsonMap(map))
            operations_.append(restoredOperation(name == KEY_LABLED_OPERATION, map));
    } else if (name == KEY_BUYER_PHONE) {
        buyerPhone_ = value;
    } else if (name == KEY_BOX_ID) {
        boxId_ = value;
    } else if (name == KEY_FTS_SITE) {
        ftsSite_ = value;
    } else if (name == KEY_OWNER_EMAIL) {
        ownerEmail_ = value;
    } else if (name == KEY_CASHIER) {
        cashier_ = value;
    } else if (name == KEY_CASHIER_INN) {
        cashierInn_ = value;
    } else if (name == KEY_ADDITIONAL_PARAM) {
        additionalParam_ = value;
    } else {
        // The sums come after the fixed names and share one loop, so a new entry in SUM_FIELDS is
        // restored without a branch of its own.
        for (int i = 0; i < SUM_COUNT; ++i) {
            if (name == QLatin1String(SUM_FIELDS[i].key)) {
                sums_[i] = money();
                return;
            }
        }
    }
}

void BaseReceiptDoc::appendOperation(const Tlv &tlv)
{
    QSharedPointer<SimpleReceiptOperation> operation;
    // The class has to be chosen before the object exists, so the nested records are searched for
    // a product code first and only then parsed in full. The choice also decides later under which
    // key the item is saved.
    if (tlv.toStlvMultiMap().contains(TAG_PRODUCT_CODE)) {
        qWarning().noquote() << "LABLED OPERATION";
        operation.reset(new ReceiptOperation());
    } else {
        qWarning().noquote() << "SIMPLE OPERATION";
        operation.reset(new SimpleReceiptOperation());
    }
    operation->parseTlvList(tlv.toStlv());
    operations_.append(operation);
}

// Takes one record at a time; the order of the records matters only for repeated items and
// properties. A later record for a single field replaces an earlier one, and what is not
// recognised goes to BaseWorkDoc.
void BaseReceiptDoc::parseFromTlv(const Tlv &tlv)
{
    qWarning().noquote() << "TLV" << tlv.tag() << tlv.length();
    // Read for every record, though only the sums and the total use it; other tags ignore the
    // number.
    const FixNumber money(fixedmath::MONEY_MULTIPLIER, tlv.toVln());
    for (int i = 0; i < SUM_COUNT; ++i) {
        // A tag of 0 marks a sum without a record of its own. Without the first test, a record
        // with tag 0 would be stored as the change, the first such entry.
        if (SUM_FIELDS[i].tag != 0 && SUM_FIELDS[i].tag == tlv.tag()) {
            sums_[i] = money;
            return;
        }
    }
    switch (tlv.tag()) {
    case TAG_BUYER_PHONE:
        buyerPhone_ = tlv.toString().trimmed();
        break;
    case TAG_AMOUNT:
        amount_ = money;
        break;
    case TAG_CASHIER:
        cashier_ = tlv.toString().trimmed();
        break;
    case TAG_BOX_ID:
        boxId_ = tlv.toString().trimmed();
        break;
    case TAG_RECEIPT_NUMBER:
        // The record is read as 32 bits and kept as 16, the width of the receipt number.
        receiptNumber_ = static_cast<quint16>(tlv.toUInt32());
        break;
    case TAG_PAYMENT_ATTR:
        paymentAttr_ = tlv.toUInt8();
        break;
    case TAG_TAX:
        tax_ = tlv.toUInt8();
        break;
    case TAG_OPERATION:
        appendOperation(tlv);
        break;
    case TAG_FTS_SITE:
        ftsSite_ = tlv.toString().trimmed();
        break;
    case TAG_USER_PARAM: {
        // Parsed into a fresh object, so nothing from an earlier record of this kind is left in
        // the field.
        ReceiptAdditionalUserParam param;
        param.parseTlv(tlv);
        userParam_ = param;
        break;
    }
    case TAG_VAT_AMOUNTS: {
        ReceiptsVatAmounts amounts;
        amounts.parseTlv(tlv);
        // Must keep the order of SUM_FIELDS from "vat5" on, since the loop below matches the two
        // by position alone.
        const ReceiptsVatAmounts::Slot filled[] = {amounts.vat5(),     amounts.vat7(),
                                                   amounts.vat5_105(), amounts.vat7_107(),
                                                   amounts.vat22(),    amounts.vat22_122()};
        for (int i = 0; i < 6; ++i) {
            // FIRST_VAT + 6 is 12, the index of "vat5"; i = 5 fills index 17, "vat22_122". A slot
            // that is not filled leaves its sum untouched.
            if (filled[i])
                sums_[FIRST_VAT + 6 + i] = filled[i]->amount();
        }
        if (filled[0])
            qWarning().noquote() << "VAT 5%" << filled[0]->amount().toString();
        break;
    }
    case TAG_OWNER_EMAIL:
        ownerEmail_ = tlv.toString().trimmed();
        break;
    case TAG_ADDITIONAL_PARAM:
        additionalParam_ = tlv.toString().trimmed();
        break;
    case TAG_CASHIER_INN:
        cashierInn_ = tlv.toString().trimmed();
        break;
    case TAG_BUYER_INFO: {
        BuyerInfo info;
        info.parseTlv(tlv);
        buyerInfo_ = info;
        break;
    }
    case TAG_INDUSTRY_PROPERTY: {
        IndustryProperty property;
        property.parseTlv(tlv);
        // Appended, because a receipt can carry several of these records.
        industryProperties_.append(property);
        break;
    }
    case TAG_OPERATIONAL_PARAM: {
        ReceiptOperationalParam param;
        param.parseTlv(tlv);
        operationalParam_ = param;
        break;
    }
    case TAG_LABELS_CHECK_RESULT:
        labelsCheckResult_ = tlv.toUInt8();
        break;
    default:
        BaseWorkDoc::parseFromTlv(tlv);
        break;
    }
}

// The overwrite flag reaches only the base class. The owner's e-mail and the tax service's site
// are taken from the registration each time, and the box number only when the document has none.
void BaseReceiptDoc::setRegData(const CoreRegData &regData, bool overwrite)
{
    BaseWorkDoc::setRegData(regData, overwrite);
    ownerEmail_ = regData.email();
    ftsSite_ = regData.ftsSite();
    if (boxId_.isEmpty())
        boxId_ = regData.boxId();
}

// Works in two ways: the payment data, sums and items replace what the document had, while the
// texts from the cashier on only fill gaps.
void BaseReceiptDoc::parseFromReceipt(const Receipt &receipt)
{
    setHeader(receipt.header());
    setFooter(receipt.footer());
    setCtext(receipt.ctext());
    paymentAttr_ = receipt.paymentAttr();
    tax_ = receipt.tax();
    amount_ = receipt.amount();

    // Cash less the change, when the change is there and the cash covers it.
    const FixNumber change = receipt.change();
    // Absent cash counts as zero for the comparison, so change without any cash takes the second
    // branch.
    const FixNumber cash = receipt.cash().value_or(FixNumber(fixedmath::MONEY_MULTIPLIER, 0));
    // By the order alone, which is exact (FixNumber's equality is not).
    if (change.value() > 0 && !(cash < change)) {
        // Cash of 1000.00 with change of 250.00 is kept as cash 750.00 and change 250.00, the cash
        // being what stays in the drawer.
        setCash(cash - change);
        setChange(change);
    } else {
        // The cash stays as the receipt gave it, absent if it was absent, and the change is
        // dropped: cash 100.00 with change 150.00 leaves 100.00 and no change.
        setCash(receipt.cash());
        setChange(Sum());
    }
    setCard(receipt.card());
    setPrepay(receipt.prepay());
    setPostpay(receipt.postpay());
    setBarter(receipt.barter());
    // VAT_RATES has the order of the VAT part of SUM_FIELDS; a swap in only one of them would file
    // a sum under another rate.
    for (int i = 0; i < 12; ++i)
        sums_[FIRST_VAT + i] = receipt.vat(VAT_RATES[i]);

    userParam_ = receipt.userParam();
    buyerInfo_ = receipt.buyerInfo();
    operationalParam_ = receipt.operationalParam();
    industryProperties_ = receipt.industryProperties();
    buyerPhone_ = receipt.buyerPhone();
    boxId_ = receipt.boxId();
    operations_ = receipt.operations();
    labelsCheckResult_ = receipt.labelsCheckResult();

    // From here on a text that the document already has is kept, and the receipt supplies only
    // what is empty. These tests must therefore run after the header and footer are set.
    if (cashier_.isEmpty())
        cashier_ = receipt.cashier();
    if (cashierInn_.isEmpty())
        cashierInn_ = receipt.cashierInn();
    if (additionalParam_.isEmpty())
        additionalParam_ = receipt.additionalParam();
    if (ownerName().isEmpty())
        setOwnerName(receipt.ownerName());
    if (address().isEmpty())
        setAddress(receipt.address());
    if (place().isEmpty())
        setPlace(receipt.place());
}

// ---- ReceiptDoc, FosaDoc

ReceiptDoc::ReceiptDoc(QObject *parent)
    : BaseReceiptDoc(3, parent)
{}

ReceiptDoc::~ReceiptDoc() = default;

void ReceiptDoc::parseMap(const QVariantMap &map)
{
    // Needed because the base parse keeps fields whose key is missing and appends to the lists;
    // without it, a second load would double the items.
    clean();
    BaseReceiptDoc::parseMap(map);
}

FosaDoc::FosaDoc(QObject *parent)
    : BaseReceiptDoc(4, parent)
{}

FosaDoc::~FosaDoc() = default;

void FosaDoc::parseMap(const QVariantMap &map)
{
    // Cleared first for the same reason as in ReceiptDoc.
    clean();
    BaseReceiptDoc::parseMap(map);
}

// ---- CorrectionDoc, CorrectionFosaDoc

CorrectionDoc::CorrectionDoc(QObject *parent)
    : CorrectionDoc(31, parent)
{}

// Lets a derived correction pass its own document type; the public constructor uses 31.
CorrectionDoc::CorrectionDoc(int type, QObject *parent)
    : BaseReceiptDoc(type, parent)
{}

CorrectionDoc::~CorrectionDoc() = default;

// The reason is not known to the base class, so it is reset here; parseMap relies on this too.
void CorrectionDoc::clean()
{
    BaseReceiptDoc::clean();
    correctionReason_ = CorrectionReason();
}

QVariantMap CorrectionDoc::toMap() const
{
    QVariantMap map = BaseReceiptDoc::toMap();
    // Written even when the reason is the default one, so a correction's map has this key in every
    // case.
    map.insert(KEY_CORRECTION_REASON, correctionReason_.toMap());
    return map;
}

QVariantMap CorrectionDoc::toExternalMap() const
{
    QVariantMap map = BaseReceiptDoc::toExternalMap();
    map.insert(KEY_CORRECTION_REASON, correctionReason_.toMap());
    return map;
}

void CorrectionDoc::parseMap(const QVariantMap &map)
{
    clean();
    BaseReceiptDoc::parseMap(map);
    // Without the key this parses an empty map, on a reason that clean() has just reset.
    correctionReason_.parseMap(map.value(KEY_CORRECTION_REASON).toMap());
}

QVariantList CorrectionDoc::savedFields() const
{
    QVariantList rows = BaseReceiptDoc::savedFields();
    rows << row(KEY_CORRECTION_REASON, jsonText(correctionReason_.toMap()));
    return rows;
}

// If the JSON does not parse, the name falls through to the base class, where no field matches it,
// and the reason stays unchanged.
void CorrectionDoc::setSavedField(const QString &name, const QString &value)
{
    if (name == KEY_CORRECTION_REASON) {
        QVariant parsed;
        if (parseJson(value, parsed)) {
            correctionReason_.parseMap(parsed.toMap());
            return;
        }
    }
    BaseReceiptDoc::setSavedField(name, value);
}

// Basis and type arrive as two records but fill one correctionReason_; everything else is an
// ordinary receipt record.
void CorrectionDoc::parseFromTlv(const Tlv &tlv)
{
    switch (tlv.tag()) {
    case TAG_CORRECTION_BASIS:
        qWarning().noquote() << logbinary(tlv.value(), "CP866");
        correctionReason_.parseTlv(tlv);
        break;
    case TAG_CORRECTION_TYPE:
        qWarning().noquote() << logbinary(tlv.value(), "CP866");
        // 0 is a correction of the register's own, 1 one made by order.
        correctionReason_.setIsIndependent(!tlv.toBool());
        break;
    default:
        BaseReceiptDoc::parseFromTlv(tlv);
        break;
    }
}

void CorrectionDoc::parseFromReceipt(const Receipt &receipt)
{
    BaseReceiptDoc::parseFromReceipt(receipt);
    // A receipt without a reason gives a default one, so no reason from before remains in the
    // document.
    correctionReason_ = receipt.correctionReason().value_or(CorrectionReason());
}

// Differs from CorrectionDoc only in its type number; all conversions are inherited.
CorrectionFosaDoc::CorrectionFosaDoc(QObject *parent)
    : CorrectionDoc(41, parent)
{}

CorrectionFosaDoc::~CorrectionFosaDoc() = default;
