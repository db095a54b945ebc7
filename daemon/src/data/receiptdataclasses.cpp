/*
 * Converts a receipt's optional requisites between maps, tagged fiscal records and fields, and
 * checks them. Data comes in through setters, parseMap or parseTlv, which store what they read
 * without judging it; isValid then names the first fault in a code and a message. The toTlv
 * writers nest child records in one outer record and return an empty one, with no reason given,
 * when their own gate fails, so a caller who needs the reason has to call isValid first. The gates
 * differ from type to type: emptiness, completeness or full validity. The objects share no
 * changeable state, just the tags and small text and date helpers.
 */
#include "data/receiptdataclasses.h"

#include "data/fdfconstants.h"
#include "data/recordhelpers.h"

#include "utils/formatutils.h"
#include "utils/inn.h"

namespace {

using record::checkRequisite;
using record::fail;
using record::mapText;

constexpr quint16 TAG_USER_PARAM = 1084;
constexpr quint16 TAG_USER_PARAM_NAME = 1085;
constexpr quint16 TAG_USER_PARAM_VALUE = 1086;

constexpr quint16 TAG_OPERATIONAL_PARAM = 1270;
constexpr quint16 TAG_OPERATION_CODE = 1271;
constexpr quint16 TAG_OPERATION_DATA = 1272;
constexpr quint16 TAG_OPERATION_TIME = 1273;

constexpr quint16 TAG_BUYER = 1256;
constexpr quint16 TAG_BUYER_NAME = 1227;
using fdf::TAG_BUYER_INN;
constexpr quint16 TAG_BUYER_BIRTHDAY = 1243;
constexpr quint16 TAG_BUYER_CITIZENSHIP = 1244;
constexpr quint16 TAG_BUYER_DOC_CODE = 1245;
constexpr quint16 TAG_BUYER_DOC_DATA = 1246;
constexpr quint16 TAG_BUYER_ADDRESS = 1254;

constexpr quint16 TAG_CORRECTION_REASON = 1174;
constexpr quint16 TAG_CORRECTION_DATE = 1178;
constexpr quint16 TAG_CORRECTION_ORDER = 1179;

// Both toTlv and parseTlv of the buyer use this format, so the two must change together. Maps use
// ISO dates instead: 5 March 1990 is "05.03.1990" in the record and "1990-03-05" in the map.
const QString BUYER_DATE_FORMAT = QStringLiteral("dd.MM.yyyy");

// The register's "bad requisite" answer, used for every faulty sub-record value.
constexpr CoreApiConst::ErrorCode BAD_VALUE = CoreApiConst::ErrFsBadTag;

// A getter may return a shorter text than its setter was given, because characters outside the
// code page are lost here and not at printing.
QString cp866(const QString &text)
{
    return FormatUtils::toCp866Text(text);
}

// Trims twice: dropping a character at either end can expose a blank that the first trim could not
// see. Document codes are compared with fixed sets later, so a leftover blank would make a good
// code fail.
QString trimmedMapText(const QVariantMap &map, const QString &key)
{
    return cp866(map.value(key).toString().trimmed()).trimmed();
}

// A missing key, a blank text and a malformed date all end as an invalid QDate; callers tell them
// from a real date by isValid().
QDate mapIsoDate(const QVariantMap &map, const QString &key)
{
    return QDate::fromString(map.value(key).toString().trimmed(), Qt::ISODate);
}

// An invalid date becomes an empty text, which mapIsoDate turns back into an invalid date, so the
// pair survives a round trip.
QString isoDate(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// The key stays in the map with a null value, so a reader can tell "not given" from a text without
// the key disappearing.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Runs before the allowEmpty shortcut in the checks, so that a requisite that passes does not hand
// back the code and message of an earlier failure.
void resetResult(CoreApiConst::ErrorCode &code, QString &msg)
{
    code = CoreApiConst::Ok;
    msg.clear();
}

} // namespace

// ReceiptAdditionalUserParam

ReceiptAdditionalUserParam::ReceiptAdditionalUserParam(const QVariantMap &map)
{
    parseMap(map);
}

bool ReceiptAdditionalUserParam::operator==(const ReceiptAdditionalUserParam &other) const
{
    return name_ == other.name_ && value_ == other.value_;
}

bool ReceiptAdditionalUserParam::operator!=(const ReceiptAdditionalUserParam &other) const
{
    return !(*this == other);
}

void ReceiptAdditionalUserParam::setName(const QString &name)
{
    name_ = cp866(name);
}

void ReceiptAdditionalUserParam::setValue(const QString &value)
{
    value_ = cp866(value);
}

bool ReceiptAdditionalUserParam::isEmpty() const
{
    return name_.isEmpty() && value_.isEmpty();
}

// The name is checked first and && stops there, so with two faulty texts the message speaks of the
// name. allowEmpty excuses a wholly empty requisite; a name without a value still fails.
bool ReceiptAdditionalUserParam::isValid(bool allowEmpty, CoreApiConst::ErrorCode &code,
                                         QString &msg) const
{
    resetResult(code, msg);
    if (allowEmpty && isEmpty())
        return true;
    return checkRequisite(
               name_, 64, false, false,
               QStringLiteral("Наименование дополнительного реквизита пользователя (1085)"),
               BAD_VALUE, code, msg)
           && checkRequisite(
               value_, 256, false, false,
               QStringLiteral("Значение дополнительного реквизита пользователя (1086)"), BAD_VALUE,
               code, msg);
}

QVariantMap ReceiptAdditionalUserParam::toMap() const
{
    if (isEmpty())
        return QVariantMap();
    return {{QStringLiteral("name"), name_}, {QStringLiteral("value"), value_}};
}

void ReceiptAdditionalUserParam::parseMap(const QVariantMap &map)
{
    name_ = mapText(map, QStringLiteral("name"));
    value_ = mapText(map, QStringLiteral("value"));
}

Tlv ReceiptAdditionalUserParam::toTlv() const
{
    // One text alone is enough for the record to be written, with the other child empty.
    // Completeness and lengths are left to isValid.
    if (isEmpty())
        return Tlv();
    return Tlv::fromStlv(TAG_USER_PARAM, {Tlv::fromString(TAG_USER_PARAM_NAME, name_),
                                          Tlv::fromString(TAG_USER_PARAM_VALUE, value_)});
}

void ReceiptAdditionalUserParam::parseTlv(const Tlv &tlv)
{
    *this = ReceiptAdditionalUserParam();
    // The reset comes before this test, so a record with another tag leaves an empty requisite and
    // not the previous values. A child that is absent is read from a default Tlv.
    if (tlv.tag() != TAG_USER_PARAM)
        return;
    const QMap<quint16, Tlv> children = tlv.toStlvMap();
    name_ = children.value(TAG_USER_PARAM_NAME).toString();
    value_ = children.value(TAG_USER_PARAM_VALUE).toString();
}

// ReceiptOperationalParam

ReceiptOperationalParam::ReceiptOperationalParam(const QVariantMap &map)
{
    parseMap(map);
}

// QDateTime compares moments, so 12:00 at +03:00 equals 09:00 UTC here, although the texts in the
// map differ.
bool ReceiptOperationalParam::operator==(const ReceiptOperationalParam &other) const
{
    return code_ == other.code_ && dt_ == other.dt_ && data_ == other.data_;
}

bool ReceiptOperationalParam::operator!=(const ReceiptOperationalParam &other) const
{
    return !(*this == other);
}

void ReceiptOperationalParam::setCode(quint8 code)
{
    code_ = code;
}

void ReceiptOperationalParam::setDt(const QDateTime &dt)
{
    dt_ = dt;
}

// Blanks at the ends are kept here, whereas parseMap trims them.
void ReceiptOperationalParam::setData(const QString &data)
{
    data_ = cp866(data);
}

// Not the opposite of isFilled. With code 5 but no time and no data the requisite is neither empty
// nor filled: isValid fails it even with allowEmpty, and toMap and toTlv write nothing.
bool ReceiptOperationalParam::isEmpty() const
{
    return code_ == 0 && !dt_.isValid() && data_.isEmpty();
}

// The code is left out because 0 is accepted as a code in a filled requisite.
bool ReceiptOperationalParam::isFilled() const
{
    return dt_.isValid() && !data_.isEmpty();
}

bool ReceiptOperationalParam::isValid(bool allowEmpty, CoreApiConst::ErrorCode &code,
                                      QString &msg) const
{
    resetResult(code, msg);
    if (allowEmpty && isEmpty())
        return true;
    // Checked before the data, so a requisite lacking both reports the time.
    if (!dt_.isValid()) {
        return fail(code, msg, BAD_VALUE,
                    QStringLiteral("Некорректное значение даты операции (1273) операционного "
                                   "реквизита чека (1270)"));
    }
    return checkRequisite(
        data_, 64, false, false,
        QStringLiteral("Реквизит 'данные операции' (1272) операционного реквизита "
                       "чека (1270)"),
        BAD_VALUE, code, msg);
}

QVariantMap ReceiptOperationalParam::toMap() const
{
    if (!isFilled())
        return QVariantMap();
    return {{QStringLiteral("code"), int(code_)},
            {QStringLiteral("dt"), FormatUtils::dtToFullIsoStr(dt_)},
            {QStringLiteral("data"), data_}};
}

void ReceiptOperationalParam::parseMap(const QVariantMap &map)
{
    // A missing or non-numeric code becomes 0. The cast keeps the low eight bits, so 300 is stored
    // as 44.
    code_ = quint8(map.value(QStringLiteral("code")).toUInt());
    dt_ = FormatUtils::strToDt(map.value(QStringLiteral("dt")).toString());
    data_ = trimmedMapText(map, QStringLiteral("data"));
}

Tlv ReceiptOperationalParam::toTlv() const
{
    if (!isFilled())
        return Tlv();
    // The time goes before the data although its tag is higher. parseTlv looks children up by tag,
    // so reading does not depend on this order.
    return Tlv::fromStlv(TAG_OPERATIONAL_PARAM, {Tlv::fromUInt8(TAG_OPERATION_CODE, code_),
                                                 Tlv::fromDateTime(TAG_OPERATION_TIME, dt_),
                                                 Tlv::fromString(TAG_OPERATION_DATA, data_)});
}

void ReceiptOperationalParam::parseTlv(const Tlv &tlv)
{
    *this = ReceiptOperationalParam();
    if (tlv.tag() != TAG_OPERATIONAL_PARAM)
        return;
    const QMap<quint16, Tlv> children = tlv.toStlvMap();
    code_ = children.value(TAG_OPERATION_CODE).toUInt8();
    dt_ = children.value(TAG_OPERATION_TIME).toDateTime();
    data_ = children.value(TAG_OPERATION_DATA).toString();
}

// BuyerInfo

BuyerInfo::BuyerInfo(const QVariantMap &map)
{
    parseMap(map);
}

bool BuyerInfo::operator==(const BuyerInfo &other) const
{
    return name_ == other.name_ && inn_ == other.inn_ && birthDay_ == other.birthDay_
           && citizenship_ == other.citizenship_ && docCode_ == other.docCode_
           && docData_ == other.docData_ && address_ == other.address_;
}

bool BuyerInfo::operator!=(const BuyerInfo &other) const
{
    return !(*this == other);
}

void BuyerInfo::setName(const QString &name)
{
    name_ = cp866(name);
}

void BuyerInfo::setInn(const QString &inn)
{
    inn_ = inn;
}

void BuyerInfo::setBirthDay(const QDate &birthDay)
{
    birthDay_ = birthDay;
}

void BuyerInfo::setCitizenship(const QString &citizenship)
{
    citizenship_ = cp866(citizenship);
}

void BuyerInfo::setDocCode(const QString &docCode)
{
    docCode_ = cp866(docCode);
}

void BuyerInfo::setDocData(const QString &docData)
{
    docData_ = cp866(docData);
}

void BuyerInfo::setAddress(const QString &address)
{
    address_ = cp866(address);
}

// Built on the first call and kept for the life of the program, so the reference stays valid. It
// must share no code with foreignDocCodes: isValid asks this set first and skips the citizenship
// check on a match.
const QSet<QString> &BuyerInfo::citizenDocCodes()
{
    static const QSet<QString> codes{QStringLiteral("21"), QStringLiteral("22"),
                                     QStringLiteral("26"), QStringLiteral("27"),
                                     QStringLiteral("28")};
    return codes;
}

const QSet<QString> &BuyerInfo::foreignDocCodes()
{
    static const QSet<QString> codes{
        QStringLiteral("31"), QStringLiteral("32"), QStringLiteral("33"),
        QStringLiteral("34"), QStringLiteral("35"), QStringLiteral("36"),
        QStringLiteral("37"), QStringLiteral("38"), QStringLiteral("40")};
    return codes;
}

// A name with a birth date but no document counts as empty, so isValid with allowEmpty passes it
// and toMap drops it. Any text in the INN field makes a named buyer non-empty, even a malformed
// one.
bool BuyerInfo::isEmpty() const
{
    if (name_.isEmpty())
        return true;
    return inn_.isEmpty() && (!birthDay_.isValid() || docCode_.isEmpty() || docData_.isEmpty());
}

// The name is required on both paths. After it the INN, if present, decides which of the other
// fields are looked at.
bool BuyerInfo::isValid(bool allowEmpty, CoreApiConst::ErrorCode &code, QString &msg) const
{
    resetResult(code, msg);
    if (allowEmpty && isEmpty())
        return true;
    if (!checkRequisite(name_, 256, false, false, QStringLiteral("Покупатель (1227) "), BAD_VALUE,
                        code, msg))
        return false;

    // A malformed INN fails the buyer even when the birth date and document are complete; there is
    // no fallback to the document.
    if (!inn_.isEmpty()) {
        if (!Inn(inn_).isValid(false)) {
            return fail(code, msg, BAD_VALUE,
                        QStringLiteral("Реквизит 1228 (ИНН покупателя) имеет некорректное "
                                       "значение: ")
                            + inn_);
        }
        // The check ends here for a buyer with an INN: the address may be empty, and birth date,
        // document and citizenship are neither checked nor written by toTlv.
        return checkRequisite(address_, 256, false, true,
                              QStringLiteral("Реквизит 1254 (адрес покупателя) "), BAD_VALUE, code,
                              msg);
    }

    // From here on the INN is empty, so birth date, document code and document data are required.
    // The address is not checked, and toTlv leaves it out on this path.
    if (!birthDay_.isValid())
        return fail(code, msg, BAD_VALUE,
                    QStringLiteral("Не указан реквизит 1243 (дата рождения покупателя)"));
    if (!checkRequisite(docCode_, 32, false, false,
                        QStringLiteral("Реквизит 1245 (код вида документа)"), BAD_VALUE, code,
                        msg)) {
        return false;
    }
    // Kept for the end of the check, where it decides whether the citizenship matters. "21" gives
    // true; "31" gives false but is found in the other set; "39" is in neither and fails.
    const bool citizen = citizenDocCodes().contains(docCode_);
    if (!citizen && !foreignDocCodes().contains(docCode_)) {
        return fail(code, msg, BAD_VALUE,
                    QStringLiteral("Реквизит 1245 (код вида документа) имеет некорректное "
                                   "значение: ")
                        + docCode_);
    }
    if (!checkRequisite(docData_, 64, false, false,
                        QStringLiteral("Реквизит 1246 (данные документа) "), BAD_VALUE, code,
                        msg)) {
        return false;
    }
    // A citizen's document needs no citizenship, so whatever the field holds is ignored, as it is
    // in toTlv.
    if (citizen)
        return true;
    // May be empty even for a foreign document; toTlv then omits the child.
    return checkRequisite(citizenship_, 3, true, true,
                          QStringLiteral("Реквизит 1244 (гражданство) "), BAD_VALUE, code, msg);
}

// For callers such as toTlv that need a yes or no; the reason is thrown away.
bool BuyerInfo::isValid() const
{
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString msg;
    return isValid(false, code, msg);
}

QVariantMap BuyerInfo::toMap() const
{
    // Tests emptiness, not validity: a named buyer with a malformed INN appears in the map but
    // gives no record.
    if (isEmpty())
        return QVariantMap();
    return {{QStringLiteral("name"), name_},
            {QStringLiteral("inn"), inn_},
            {QStringLiteral("birthDay"), isoDate(birthDay_)},
            {QStringLiteral("citizenship"), citizenship_},
            {QStringLiteral("docCode"), docCode_},
            {QStringLiteral("docData"), docData_},
            {QStringLiteral("address"), address_}};
}

QVariantMap BuyerInfo::toExternalMap() const
{
    if (isEmpty())
        return QVariantMap();
    return {{QStringLiteral("name"), textOrNull(name_)},
            {QStringLiteral("inn"), textOrNull(inn_)},
            {QStringLiteral("birthDay"), textOrNull(isoDate(birthDay_))},
            {QStringLiteral("citizenship"), textOrNull(citizenship_)},
            {QStringLiteral("docCode"), textOrNull(docCode_)},
            {QStringLiteral("docData"), textOrNull(docData_)},
            {QStringLiteral("address"), textOrNull(address_)}};
}

// Assigns each field, so nothing of the previous buyer remains and no reset is needed. The INN is
// trimmed but not passed through the code page conversion.
void BuyerInfo::parseMap(const QVariantMap &map)
{
    name_ = trimmedMapText(map, QStringLiteral("name"));
    inn_ = map.value(QStringLiteral("inn")).toString().trimmed();
    birthDay_ = mapIsoDate(map, QStringLiteral("birthDay"));
    citizenship_ = trimmedMapText(map, QStringLiteral("citizenship"));
    docCode_ = trimmedMapText(map, QStringLiteral("docCode"));
    docData_ = trimmedMapText(map, QStringLiteral("docData"));
    address_ = trimmedMapText(map, QStringLiteral("address"));
}

Tlv BuyerInfo::toTlv() const
{
    if (!isValid())
        return Tlv();
    Tlv::Stlv children{Tlv::fromString(TAG_BUYER_NAME, name_)};
    // The check above let through no malformed INN, so the else branch means that the INN is empty
    // and the document has been validated.
    if (Inn(inn_).isValid(false)) {
        children << Tlv::fromInn(TAG_BUYER_INN, Inn(inn_));
        if (!address_.isEmpty())
            children << Tlv::fromString(TAG_BUYER_ADDRESS, address_);
    } else {
        children << Tlv::fromString(TAG_BUYER_BIRTHDAY, birthDay_.toString(BUYER_DATE_FORMAT))
                 << Tlv::fromString(TAG_BUYER_DOC_CODE, docCode_)
                 << Tlv::fromString(TAG_BUYER_DOC_DATA, docData_);
        // Left out for a citizen's document even if set, to match what isValid looked at.
        if (foreignDocCodes().contains(docCode_) && !citizenship_.isEmpty())
            children << Tlv::fromString(TAG_BUYER_CITIZENSHIP, citizenship_);
    }
    return Tlv::fromStlv(TAG_BUYER, children);
}

void BuyerInfo::parseTlv(const Tlv &tlv)
{
    *this = BuyerInfo();
    if (tlv.tag() != TAG_BUYER)
        return;
    const QMap<quint16, Tlv> children = tlv.toStlvMap();
    // A missing child yields a default Tlv, so the fields of the path that was not written are
    // looked up in the same way, without a test for each tag.
    const auto text = [&children](quint16 tag) { return children.value(tag).toString().trimmed(); };
    name_ = text(TAG_BUYER_NAME);
    inn_ = children.value(TAG_BUYER_INN).toInn().value();
    birthDay_ = QDate::fromString(text(TAG_BUYER_BIRTHDAY), BUYER_DATE_FORMAT);
    citizenship_ = text(TAG_BUYER_CITIZENSHIP);
    docCode_ = text(TAG_BUYER_DOC_CODE);
    docData_ = text(TAG_BUYER_DOC_DATA);
    address_ = text(TAG_BUYER_ADDRESS);
}

// CorrectionReason

CorrectionReason::CorrectionReason(const QVariantMap &map)
{
    parseMap(map);
}

bool CorrectionReason::operator==(const CorrectionReason &other) const
{
    return date_ == other.date_ && docNumber_ == other.docNumber_
           && isIndependent_ == other.isIndependent_;
}

bool CorrectionReason::operator!=(const CorrectionReason &other) const
{
    return !(*this == other);
}

void CorrectionReason::setDate(const QDate &date)
{
    date_ = date;
}

void CorrectionReason::setDocNumber(const QString &docNumber)
{
    docNumber_ = cp866(docNumber);
}

void CorrectionReason::setIsIndependent(bool isIndependent)
{
    isIndependent_ = isIndependent;
}

// Does not reset its outputs, unlike the other checks here, so the caller must start with Ok and
// an empty message if it reads them after success.
bool CorrectionReason::isValid(CoreApiConst::ErrorCode &code, QString &msg) const
{
    if (!date_.isValid()) {
        return fail(code, msg, BAD_VALUE,
                    QStringLiteral("Реквизит 1178 (дата совершения корректируемого расчета) "
                                   "имеет некорректное значение ")
                        + isoDate(date_));
    }
    // The flag is passed as permission for an empty number. A number given on own initiative still
    // has to fit 32 characters.
    return checkRequisite(docNumber_, 32, false, isIndependent_,
                          QStringLiteral("Реквизит 1179 (номер предписания налогового органа)"),
                          BAD_VALUE, code, msg);
}

bool CorrectionReason::isValid() const
{
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString msg;
    return isValid(code, msg);
}

QVariantMap CorrectionReason::toMap() const
{
    QVariantMap map{{QStringLiteral("date"), isoDate(date_)},
                    {QStringLiteral("isIndependent"), isIndependent_}};
    // The setter keeps blanks, so a number of spaces is recognised as absent here.
    const QString number = docNumber_.trimmed();
    if (!number.isEmpty())
        map.insert(QStringLiteral("docNumber"), number);
    return map;
}

void CorrectionReason::parseMap(const QVariantMap &map)
{
    date_ = mapIsoDate(map, QStringLiteral("date"));
    // A missing key means a correction by order, for which the number is then required.
    isIndependent_ = map.value(QStringLiteral("isIndependent"), false).toBool();
    docNumber_ = trimmedMapText(map, QStringLiteral("docNumber"));
}

Tlv CorrectionReason::toTlv() const
{
    if (!isValid())
        return Tlv();
    Tlv::Stlv children{Tlv::fromDate(TAG_CORRECTION_DATE, date_)};
    // On own initiative a number that was set stays in the object and the map but does not reach
    // the record.
    if (!isIndependent_ && !docNumber_.isEmpty())
        children << Tlv::fromString(TAG_CORRECTION_ORDER, docNumber_);
    return Tlv::fromStlv(TAG_CORRECTION_REASON, children);
}

void CorrectionReason::parseTlv(const Tlv &tlv)
{
    // Clears two fields by hand where the other types reset the whole object, because the flag
    // must survive. After reading a record without 1179 into a fresh object the flag is false and
    // isValid fails until the caller calls setIsIndependent(true).
    date_ = QDate();
    docNumber_.clear();
    if (tlv.tag() != TAG_CORRECTION_REASON)
        return;
    const QMap<quint16, Tlv> children = tlv.toStlvMap();
    date_ = children.value(TAG_CORRECTION_DATE).toDate();
    docNumber_ = children.value(TAG_CORRECTION_ORDER).toString().trimmed();
}
