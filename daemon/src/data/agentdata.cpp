/*
 * Moves the agent, supplier and industry requisites of a receipt between three forms: request
 * maps, plain fields and nested tagged records. Texts that arrive through setters or maps are made
 * printable, while texts read from a record are just trimmed. Checks run in a fixed order and stop
 * at the first fault, and the helpers at the top build messages naming the tag. The supplier and
 * industry writers check themselves and give an empty record on failure; the agent writer does
 * not, so isValid with the same agent kind has to come first. Record readers reset the object
 * before looking at the tag.
 */
#include "data/agentdata.h"

#include "data/coreapiresult.h"
#include "data/fdfnames.h"
#include "data/recordhelpers.h"
#include "utils/formatutils.h"
#include "utils/inn.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

using record::fail;
using record::insertText;
using record::tr;

using fdf::TAG_AGENT_DATA;
// Children of the agent record. The checks and toTlv share these constants, so the tag quoted in a
// message is the one that would be written.
constexpr quint16 TAG_OPERATOR_ADDRESS = 1005;
constexpr quint16 TAG_OPERATOR_INN = 1016;
constexpr quint16 TAG_OPERATOR_NAME = 1026;
constexpr quint16 TAG_BANK_OPERATION = 1044;
constexpr quint16 TAG_AGENT_PHONE = 1073;
constexpr quint16 TAG_PAYS_OPERATOR_PHONE = 1074;
constexpr quint16 TAG_OPERATOR_PHONE = 1075;

using fdf::TAG_PROVIDER_DATA;
constexpr quint16 TAG_PROVIDER_NAME = 1225;
constexpr quint16 TAG_PROVIDER_PHONE = 1171;

// Children common to both industry records; the parent tag, 1260 or 1261, is what tells an item
// from a receipt.
constexpr quint16 TAG_FED_ID = 1262;
constexpr quint16 TAG_DOC_DATE = 1263;
constexpr quint16 TAG_DOC_NUMBER = 1264;
constexpr quint16 TAG_INDUSTRY_VALUE = 1265;

// Length limit handed to FormatUtils::checkPhone, the same for agents, operators and suppliers.
constexpr int MAX_PHONE = 19;

// Date form inside records, day first, while the maps use ISO dates: day 5 of month 3 starts with
// 05.03 in a record and ends with 03-05 in a map. Writer and reader must share this format, or a
// written date would read back as invalid.
const char *const TLV_DATE_FORMAT = "dd.MM.yyyy";

// These keys are part of the map format. Renaming one changes reading and writing together, so
// maps made with the old key would then read as if the field were missing.
const QString KEY_OPERATOR_NAME = QStringLiteral("operatorName");
const QString KEY_OPERATOR_INN = QStringLiteral("operatorInn");
const QString KEY_OPERATOR_ADDRESS = QStringLiteral("operatorAddress");
const QString KEY_BANK_OPERATION = QStringLiteral("bankOperation");
const QString KEY_AGENT_PHONES = QStringLiteral("agentPhones");
const QString KEY_PAYS_OPERATOR_PHONES = QStringLiteral("paysOperatorPhones");
const QString KEY_OPERATOR_PHONES = QStringLiteral("operatorPhones");
const QString KEY_NAME = QStringLiteral("name");
const QString KEY_PHONES = QStringLiteral("phones");
const QString KEY_FED_ID = QStringLiteral("fedId");
const QString KEY_DATE = QStringLiteral("date");
const QString KEY_DOC_NUMBER = QStringLiteral("docNumber");
const QString KEY_VALUE = QStringLiteral("value");

// The setters call this directly and do no trimming of their own; texts from maps go through
// mapText, which trims as well.
QString printable(const QString &text)
{
    return FormatUtils::toCp866Text(text);
}

// A text of a request map: made printable, then trimmed.
QString mapText(const QVariantMap &map, const QString &key)
{
    return record::mapText(map, key).trimmed();
}

// Trimmed entries without the blank ones.
QStringList cleanPhones(const QStringList &phones)
{
    QStringList result;
    for (const QString &phone : phones) {
        const QString trimmed = phone.trimmed();
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

// A list such as {"", "  "} is not empty for QStringList yet holds no phone. checkPhones relies on
// this test to report such a list as a missing requisite.
bool hasPhone(const QStringList &phones)
{
    for (const QString &phone : phones) {
        if (!phone.trimmed().isEmpty())
            return true;
    }
    return false;
}

// A list of blanks adds no key at all, and parseMap reads the absent key back as an empty list.
void insertPhones(QVariantMap &map, const QString &key, const QStringList &phones)
{
    const QStringList cleaned = cleanPhones(phones);
    if (!cleaned.isEmpty())
        map.insert(key, cleaned);
}

// One record per phone that is not blank, with the phone as it is held.
void appendPhones(Tlv::Stlv &children, quint16 tag, const QStringList &phones)
{
    for (const QString &phone : phones) {
        if (!phone.trimmed().isEmpty())
            children.append(Tlv::fromString(tag, phone));
    }
}

// If a tag repeats, QMultiMap::value returns the child inserted last; if the tag is absent, it
// returns a default-built Tlv.
QString childText(const QMultiMap<quint16, Tlv> &children, quint16 tag)
{
    return children.value(tag).toString().trimmed();
}

// Every child of the tag, the one read last first; blank ones kept.
QStringList childTexts(const QMultiMap<quint16, Tlv> &children, quint16 tag)
{
    QStringList result;
    const QList<Tlv> records = children.values(tag);
    for (const Tlv &record : records)
        result.append(record.toString().trimmed());
    return result;
}

// Opening of the message for a refused value. The trailing space matters, because the reason is
// appended straight after it.
QString badRequisite(quint16 tag, const char *name)
{
    return tr("Реквизит %1 (%2) ").arg(tag).arg(tr(name));
}

// Complete message for a list without a phone. It goes with ErrMissingTags, whereas a malformed
// phone is reported through badRequisite with ErrFsBadTag.
QString missingRequisite(quint16 tag, const char *name)
{
    return tr("Не хватает реквизита %1 (%2) ").arg(tag).arg(tr(name));
}

// A mandatory text of at most maxLength printable characters.
bool checkText(const QString &text, int maxLength, quint16 tag, const char *name,
               CoreApiConst::ErrorCode &code, QString &message)
{
    return record::checkRequisite(text, maxLength, false, false, badRequisite(tag, name),
                                  CoreApiConst::ErrFsBadTag, code, message);
}

// At least one phone, and every phone that is not blank well formed.
bool checkPhones(quint16 tag, const char *name, const QStringList &phones,
                 CoreApiConst::ErrorCode &code, QString &message)
{
    // An earlier result is wiped first, so a return of true comes with Ok and an empty message.
    code = CoreApiConst::Ok;
    message.clear();
    if (!hasPhone(phones))
        return fail(code, message, CoreApiConst::ErrMissingTags, missingRequisite(tag, name));
    for (const QString &phone : phones) {
        const QString trimmed = phone.trimmed();
        // Blank entries are passed over here because appendPhones and insertPhones drop them too.
        if (trimmed.isEmpty())
            continue;
        QString error;
        // checkPhone puts its explanation into error, which completes the message. The first bad
        // phone ends the loop, so later ones go unreported.
        if (!FormatUtils::checkPhone(trimmed, MAX_PHONE, false, error))
            return fail(code, message, CoreApiConst::ErrFsBadTag, badRequisite(tag, name) + error);
    }
    return true;
}

// QT_TRANSLATE_NOOP just marks these names for the translation tools; badRequisite and
// missingRequisite pass them through tr when a message is built. Translating them in the
// initialisers would happen during static initialisation, before a translator could be installed.
const char *const NAME_AGENT_PHONE = QT_TRANSLATE_NOOP("QObject", "телефон платежного агента");
const char *const NAME_PAYS_OPERATOR_PHONE =
    QT_TRANSLATE_NOOP("QObject", "телефон оператора по приему платежей");
const char *const NAME_OPERATOR_PHONE = QT_TRANSLATE_NOOP("QObject", "телефон оператора перевода");
const char *const NAME_OPERATOR_ADDRESS = QT_TRANSLATE_NOOP("QObject", "адрес оператора перевода");
const char *const NAME_OPERATOR_INN = QT_TRANSLATE_NOOP("QObject", "ИНН оператора перевода");
const char *const NAME_OPERATOR_NAME =
    QT_TRANSLATE_NOOP("QObject", "наименование оператора перевода");
const char *const NAME_BANK_OPERATION =
    QT_TRANSLATE_NOOP("QObject", "операция банковского платежного агента");
const char *const NAME_PROVIDER_NAME = QT_TRANSLATE_NOOP("QObject", "наименование поставщика");
const char *const NAME_PROVIDER_PHONE = QT_TRANSLATE_NOOP("QObject", "телефон поставщика");
const char *const NAME_FED_ID = QT_TRANSLATE_NOOP("QObject", "идентификатор ФОИВ");
const char *const NAME_DOC_DATE = QT_TRANSLATE_NOOP("QObject", "дата документа основания");
const char *const NAME_DOC_NUMBER = QT_TRANSLATE_NOOP("QObject", "номер документа основания");
const char *const NAME_INDUSTRY_VALUE =
    QT_TRANSLATE_NOOP("QObject", "значение отраслевого реквизита");

// Comes after badRequisite. Its own trailing space separates it from the refused value that may
// follow.
const char *const BAD_VALUE = QT_TRANSLATE_NOOP("QObject", "имеет некорректное значение ");

// isValid and toTlv both use this grouping, so the children checked are the children written. The
// flag is compared for equality, not bit by bit, so a combined value belongs neither here nor to
// isPayAgent.
bool isBankAgent(fdf::ItemPayAgentFlag flag)
{
    return flag == fdf::ItemPayAgentFlag::BankPayAgent
           || flag == fdf::ItemPayAgentFlag::BankPaySubagent;
}

// Kinds that carry phones alone: those of the agent and those of the operator accepting payments.
bool isPayAgent(fdf::ItemPayAgentFlag flag)
{
    return flag == fdf::ItemPayAgentFlag::PayAgent || flag == fdf::ItemPayAgentFlag::PaySubagent;
}

} // namespace

// ---- AgentData ----

AgentData::AgentData(const QVariantMap &map)
{
    parseMap(map);
}

void AgentData::setOperatorName(const QString &name)
{
    operatorName_ = printable(name);
}

void AgentData::setOperatorInn(const QString &inn)
{
    operatorInn_ = inn;
}

void AgentData::setOperatorAddress(const QString &address)
{
    operatorAddress_ = printable(address);
}

void AgentData::setBankOperation(const QString &operation)
{
    bankOperation_ = printable(operation);
}

// Blank entries and outer spaces stay in the list, unlike after parseMap. toMap, the checks and
// toTlv pass over the blanks later, but isEmpty and operator== do see them.
void AgentData::setAgentPhones(const QStringList &phones)
{
    agentPhones_ = phones;
}

void AgentData::setPaysOperatorPhones(const QStringList &phones)
{
    paysOperatorPhones_ = phones;
}

void AgentData::setOperatorPhones(const QStringList &phones)
{
    operatorPhones_ = phones;
}

// Nothing at all may be held for this to be true, in contrast to ProviderData and
// IndustryProperty, where one missing key field is enough.
bool AgentData::isEmpty() const
{
    return operatorName_.isEmpty() && operatorInn_.isEmpty() && operatorAddress_.isEmpty()
           && bankOperation_.isEmpty() && agentPhones_.isEmpty() && paysOperatorPhones_.isEmpty()
           && operatorPhones_.isEmpty();
}

// Phone lists compare entry by entry, so the same phones in another order make two objects differ.
bool AgentData::operator==(const AgentData &other) const
{
    return operatorName_ == other.operatorName_ && operatorInn_ == other.operatorInn_
           && operatorAddress_ == other.operatorAddress_ && bankOperation_ == other.bankOperation_
           && agentPhones_ == other.agentPhones_ && paysOperatorPhones_ == other.paysOperatorPhones_
           && operatorPhones_ == other.operatorPhones_;
}

bool AgentData::operator!=(const AgentData &other) const
{
    return !(*this == other);
}

void AgentData::parseMap(const QVariantMap &map)
{
    operatorName_ = mapText(map, KEY_OPERATOR_NAME);
    operatorInn_ = map.value(KEY_OPERATOR_INN).toString().trimmed();
    operatorAddress_ = mapText(map, KEY_OPERATOR_ADDRESS);
    bankOperation_ = mapText(map, KEY_BANK_OPERATION);
    // A single string under a phone key works too, as QVariant::toStringList turns it into a list
    // of one entry.
    agentPhones_ = cleanPhones(map.value(KEY_AGENT_PHONES).toStringList());
    paysOperatorPhones_ = cleanPhones(map.value(KEY_PAYS_OPERATOR_PHONES).toStringList());
    operatorPhones_ = cleanPhones(map.value(KEY_OPERATOR_PHONES).toStringList());
}

QVariantMap AgentData::toMap() const
{
    QVariantMap map;
    insertText(map, KEY_OPERATOR_NAME, operatorName_);
    insertText(map, KEY_OPERATOR_INN, operatorInn_);
    insertText(map, KEY_OPERATOR_ADDRESS, operatorAddress_);
    insertText(map, KEY_BANK_OPERATION, bankOperation_);
    insertPhones(map, KEY_AGENT_PHONES, agentPhones_);
    insertPhones(map, KEY_PAYS_OPERATOR_PHONES, paysOperatorPhones_);
    insertPhones(map, KEY_OPERATOR_PHONES, operatorPhones_);
    return map;
}

// The order of checks decides which fault is reported when there are several. For bank agents it
// is phones, address, taxpayer number, name, operation, the same sequence in which toTlv writes
// the children.
bool AgentData::isValid(fdf::ItemPayAgentFlag flag, CoreApiConst::ErrorCode &code,
                        QString &message) const
{
    if (!fdf::isValidAgentFlag(flag))
        return true;
    code = CoreApiConst::Ok;
    message.clear();
    if (isBankAgent(flag)) {
        if (!checkPhones(TAG_AGENT_PHONE, NAME_AGENT_PHONE, agentPhones_, code, message)
            || !checkPhones(TAG_OPERATOR_PHONE, NAME_OPERATOR_PHONE, operatorPhones_, code, message)
            || !checkText(operatorAddress_, 256, TAG_OPERATOR_ADDRESS, NAME_OPERATOR_ADDRESS, code,
                          message))
            return false;
        // The refused number is quoted as it is held, so the message shows what was really
        // supplied, stray spaces included.
        if (!Inn(operatorInn_).isValid(false))
            return fail(code, message, CoreApiConst::ErrFsBadTag,
                        badRequisite(TAG_OPERATOR_INN, NAME_OPERATOR_INN) + tr(BAD_VALUE)
                            + operatorInn_);
        return checkText(operatorName_, 64, TAG_OPERATOR_NAME, NAME_OPERATOR_NAME, code, message)
               && checkText(bankOperation_, 24, TAG_BANK_OPERATION, NAME_BANK_OPERATION, code,
                            message);
    }
    if (isPayAgent(flag)) {
        // Fields that belong to bank agents are ignored for this group, so leftovers in them do
        // not fail the check.
        return checkPhones(TAG_AGENT_PHONE, NAME_AGENT_PHONE, agentPhones_, code, message)
               && checkPhones(TAG_PAYS_OPERATOR_PHONE, NAME_PAYS_OPERATOR_PHONE,
                              paysOperatorPhones_, code, message);
    }
    // Attorneys, commission agents and other agents have no agent data of their own.
    return fail(code, message, CoreApiConst::ErrBadAgentData,
                tr("Некорректные данные агента. Перечень реквизитов для разных признаков агента "
                   "смотрите в описании ФФД"));
}

bool AgentData::isValid(fdf::ItemPayAgentFlag flag) const
{
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    return isValid(flag, code, message);
}

// Filled fields outside the agent kind are left out: for a payment agent, an operator name held in
// the object does not reach the record.
Tlv AgentData::toTlv(fdf::ItemPayAgentFlag flag) const
{
    Tlv::Stlv children;
    if (isBankAgent(flag)) {
        appendPhones(children, TAG_AGENT_PHONE, agentPhones_);
        appendPhones(children, TAG_OPERATOR_PHONE, operatorPhones_);
        children.append(Tlv::fromString(TAG_OPERATOR_ADDRESS, operatorAddress_));
        children.append(Tlv::fromInn(TAG_OPERATOR_INN, Inn(operatorInn_)));
        children.append(Tlv::fromString(TAG_OPERATOR_NAME, operatorName_));
        children.append(Tlv::fromString(TAG_BANK_OPERATION, bankOperation_));
    } else if (isPayAgent(flag)) {
        appendPhones(children, TAG_AGENT_PHONE, agentPhones_);
        appendPhones(children, TAG_PAYS_OPERATOR_PHONE, paysOperatorPhones_);
    } else {
        // Without this return, a kind that has no agent data would get a 1223 record with no
        // children.
        return Tlv();
    }
    return Tlv::fromStlv(TAG_AGENT_DATA, children);
}

// The record does not say for which agent kind it was written, so the children of both groups are
// looked up.
void AgentData::parseTlv(const Tlv &tlv)
{
    *this = AgentData();
    if (tlv.tag() != TAG_AGENT_DATA)
        return;
    const QMultiMap<quint16, Tlv> children = tlv.toStlvMultiMap();
    agentPhones_ = childTexts(children, TAG_AGENT_PHONE);
    operatorPhones_ = childTexts(children, TAG_OPERATOR_PHONE);
    paysOperatorPhones_ = childTexts(children, TAG_PAYS_OPERATOR_PHONE);
    operatorAddress_ = childText(children, TAG_OPERATOR_ADDRESS);
    operatorInn_ = childText(children, TAG_OPERATOR_INN);
    operatorName_ = childText(children, TAG_OPERATOR_NAME);
    bankOperation_ = childText(children, TAG_BANK_OPERATION);
}

// ---- ProviderData ----

ProviderData::ProviderData(const QVariantMap &map)
{
    parseMap(map);
}

void ProviderData::setName(const QString &name)
{
    name_ = printable(name);
}

void ProviderData::setPhones(const QStringList &phones)
{
    phones_ = phones;
}

// One missing half counts as empty, because a supplier record needs both. A name without phones is
// therefore treated as no supplier by toMap and by isValid with allowEmpty set.
bool ProviderData::isEmpty() const
{
    return phones_.isEmpty() || name_.isEmpty();
}

bool ProviderData::operator==(const ProviderData &other) const
{
    return name_ == other.name_ && phones_ == other.phones_;
}

bool ProviderData::operator!=(const ProviderData &other) const
{
    return !(*this == other);
}

void ProviderData::parseMap(const QVariantMap &map)
{
    name_ = mapText(map, KEY_NAME);
    phones_ = cleanPhones(map.value(KEY_PHONES).toStringList());
}

QVariantMap ProviderData::toMap() const
{
    QVariantMap map;
    // Both entries or none: a name without phones gives an empty map, so that name does not
    // survive a trip through the map.
    if (isEmpty())
        return map;
    map.insert(KEY_NAME, name_);
    map.insert(KEY_PHONES, cleanPhones(phones_));
    return map;
}

// With allowEmpty false, an empty supplier goes on to the field checks. It fails on the name
// first, or on the phones if just those are missing.
bool ProviderData::isValid(bool allowEmpty, CoreApiConst::ErrorCode &code, QString &message) const
{
    code = CoreApiConst::Ok;
    message.clear();
    if (allowEmpty && isEmpty())
        return true;
    return checkText(name_, 256, TAG_PROVIDER_NAME, NAME_PROVIDER_NAME, code, message)
           && checkPhones(TAG_PROVIDER_PHONE, NAME_PROVIDER_PHONE, phones_, code, message);
}

bool ProviderData::isValid() const
{
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    return isValid(false, code, message);
}

// The code and message of a failed check are dropped here; a caller that needs the reason has to
// call the longer isValid itself.
Tlv ProviderData::toTlv() const
{
    if (!isValid())
        return Tlv();
    Tlv::Stlv children;
    children.append(Tlv::fromString(TAG_PROVIDER_NAME, name_));
    appendPhones(children, TAG_PROVIDER_PHONE, phones_);
    return Tlv::fromStlv(TAG_PROVIDER_DATA, children);
}

void ProviderData::parseTlv(const Tlv &tlv)
{
    *this = ProviderData();
    if (tlv.tag() != TAG_PROVIDER_DATA)
        return;
    const QMultiMap<quint16, Tlv> children = tlv.toStlvMultiMap();
    name_ = childText(children, TAG_PROVIDER_NAME);
    phones_ = childTexts(children, TAG_PROVIDER_PHONE);
}

// ---- IndustryProperty ----

IndustryProperty::IndustryProperty(const QVariantMap &map)
{
    parseMap(map);
}

void IndustryProperty::setFedId(const QString &fedId)
{
    fedId_ = printable(fedId);
}

// An invalid QDate is accepted and means that no date is set; isValid refuses it under tag 1263.
void IndustryProperty::setDocDt(const QDate &date)
{
    docDt_ = date;
}

void IndustryProperty::setDocNumber(const QString &number)
{
    docNumber_ = printable(number);
}

void IndustryProperty::setValue(const QString &value)
{
    value_ = printable(value);
}

// The date and document number do not count, so a requisite without them is not empty, though it
// still fails isValid.
bool IndustryProperty::isEmpty() const
{
    return fedId_.isEmpty() || value_.isEmpty();
}

// The authority compares as text: "7" and "007" differ here, although toTlv writes both as 007.
bool IndustryProperty::operator==(const IndustryProperty &other) const
{
    return fedId_ == other.fedId_ && docDt_ == other.docDt_ && docNumber_ == other.docNumber_
           && value_ == other.value_;
}

bool IndustryProperty::operator!=(const IndustryProperty &other) const
{
    return !(*this == other);
}

void IndustryProperty::parseMap(const QVariantMap &map)
{
    fedId_ = mapText(map, KEY_FED_ID);
    // A missing or malformed date becomes an invalid QDate without an error at this point; isValid
    // reports it later.
    docDt_ = QDate::fromString(map.value(KEY_DATE).toString().trimmed(), Qt::ISODate);
    docNumber_ = mapText(map, KEY_DOC_NUMBER);
    value_ = mapText(map, KEY_VALUE);
}

QVariantMap IndustryProperty::toMap() const
{
    QVariantMap map;
    if (isEmpty())
        return map;
    map.insert(KEY_FED_ID, fedId_);
    // An invalid date turns into an empty text, which parseMap reads back as an invalid date.
    map.insert(KEY_DATE, docDt_.toString(Qt::ISODate));
    map.insert(KEY_DOC_NUMBER, docNumber_);
    map.insert(KEY_VALUE, value_);
    return map;
}

bool IndustryProperty::isValid(bool allowEmpty, CoreApiConst::ErrorCode &code,
                               QString &message) const
{
    code = CoreApiConst::Ok;
    message.clear();
    if (allowEmpty && isEmpty())
        return true;
    bool ok = false;
    const int id = fedId_.toInt(&ok);
    // The authority is a number from 1 to 72 in at most three characters. "7" and "007" pass, "73"
    // fails the range, and "0072" fails the length although its value is 72.
    if (!ok || id < 1 || id > 72 || fedId_.size() > 3) {
        code = CoreApiConst::ErrFsBadTag;
        message = badRequisite(TAG_FED_ID, NAME_FED_ID) + tr(BAD_VALUE) + fedId_;
        return false;
    }
    // The message ends with the general text, since an invalid QDate has no value to quote.
    if (!docDt_.isValid()) {
        code = CoreApiConst::ErrFsBadTag;
        message = badRequisite(TAG_DOC_DATE, NAME_DOC_DATE) + tr(BAD_VALUE);
        return false;
    }
    return checkText(docNumber_, 32, TAG_DOC_NUMBER, NAME_DOC_NUMBER, code, message)
           && checkText(value_, 256, TAG_INDUSTRY_VALUE, NAME_INDUSTRY_VALUE, code, message);
}

// Logs at warning level on success as well. toTlv calls this overload, so building a record adds a
// log line; the longer overload logs nothing itself.
bool IndustryProperty::isValid() const
{
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    const bool result = isValid(false, code, message);
    qWarning().noquote() << "Industry requisite valid:" << (result ? "true" : "false")
                         << CoreApiResult::errorText(code) << message;
    return result;
}

Tlv IndustryProperty::toTlv(quint16 tag) const
{
    // The tag is tested first, so a foreign tag returns without running the check or writing its
    // log line.
    if ((tag != RECEIPT_TAG && tag != ITEM_TAG) || !isValid())
        return Tlv();
    Tlv::Stlv children;
    // Zeros are added on the left up to three characters, "7" becoming "007". rightJustified does
    // not shorten longer text by default, so the width relies on the length limit in isValid.
    children.append(Tlv::fromString(TAG_FED_ID, fedId_.rightJustified(3, QLatin1Char('0'))));
    children.append(Tlv::fromString(TAG_DOC_DATE, docDt_.toString(QLatin1String(TLV_DATE_FORMAT))));
    children.append(Tlv::fromString(TAG_DOC_NUMBER, docNumber_));
    children.append(Tlv::fromString(TAG_INDUSTRY_VALUE, value_));
    return Tlv::fromStlv(tag, children);
}

// Both tags are accepted but not remembered, so the caller has to choose the tag again when
// writing.
void IndustryProperty::parseTlv(const Tlv &tlv)
{
    *this = IndustryProperty();
    if (tlv.tag() != RECEIPT_TAG && tlv.tag() != ITEM_TAG)
        return;
    const QMultiMap<quint16, Tlv> children = tlv.toStlvMultiMap();
    // The authority comes back with its padding, "007" even if it was set as "7".
    fedId_ = childText(children, TAG_FED_ID);
    docDt_ = QDate::fromString(childText(children, TAG_DOC_DATE), QLatin1String(TLV_DATE_FORMAT));
    docNumber_ = childText(children, TAG_DOC_NUMBER);
    value_ = childText(children, TAG_INDUSTRY_VALUE);
}
