/*
 * Carries the data of a shift close between the forms it takes. The request turns itself into
 * storage records with toTlv, while the report is filled from storage records by parseFromTlv, one
 * record per call, from the request by parseFromIncoming and from the registration by setRegData.
 * The report leaves as an internal map, an external map or saved name and value rows; parseMap
 * reads the internal map back and setSavedField takes one row at a time. The outgoing forms start
 * from what BaseWorkDoc gives and add this class's fields, with the cashier and the additional
 * requisite left to extras_.
 */
#include "docs/cycleclosedoc.h"

#include "data/coreregdata.h"
#include "data/namedbits.h"
#include "docs/workdocsupport.h"
#include "utils/formatutils.h"

namespace {

// These names serve both as map keys and as names of saved rows, so writer and reader must share
// them. Changing one makes maps and rows already written under the old name unreadable for that
// field.
const QString KEY_WARNINGS = QStringLiteral("warnings");
const QString KEY_OFD_WARNINGS = QStringLiteral("ofdWarnings");
const QString KEY_INCORRECT_LABELS_FLAGS = QStringLiteral("incorrectLabelsFlags");
const QString KEY_INCORRECT_NOTIFICATIONS_FLAGS = QStringLiteral("incorrectNotificationsFlags");
const QString KEY_DOCUMENTS_COUNT = QStringLiteral("documentsCount");
const QString KEY_RECEIPTS_COUNT = QStringLiteral("receiptsCount");
const QString KEY_NOT_SENDED_DOCS = QStringLiteral("notSendedDocs");
const QString KEY_NOT_SENDED_NOTIFICATIONS = QStringLiteral("notSendedNotifications");
const QString KEY_KEYS_RESOURCE = QStringLiteral("keysResource");
const QString KEY_FIRST_NOT_SENDED_DOC_DT = QStringLiteral("firstNotSendedDocDt");
const QString KEY_FS_COUNTERS = QStringLiteral("fsCounters");
const QString KEY_CYCLE_COUNTERS = QStringLiteral("cycleCounters");
const QString KEY_CASH_STATUS = QStringLiteral("cashStatus");

// Bit 0 of the marking-code word and all higher bits have no name.
const NamedBit INCORRECT_LABELS_BITS[] = {
    {"incorrectLabelResponse", 0x02},
    {"incorrectLabelTicket", 0x04},
};

// The value 0x02 also stands in the table above under another name, so each table fits only its
// own word. A word of 0x03 has both bits of this one set.
const NamedBit INCORRECT_NOTIFICATIONS_BITS[] = {
    {"incorrectRequest", 0x01},
    {"incorrectNotification", 0x02},
};

} // namespace

// The optional records come from helpers shared with the shift-open request; only the tags passed
// in differ, here 1278 and 1279. The two marking-check words are parameters because the request
// does not hold them.
Tlv::Stlv CycleCloseIncoming::toTlv(const CoreRegData &regData, const quint32 &incorrectLabelsFlags,
                                    const quint32 &incorrectNotificationsFlags) const
{
    Tlv::Stlv list;
    workdoc::appendCashierTlv(list, *this);
    workdoc::appendAdditionalTlv(list, *this, CycleCloseDoc::TAG_ADDITIONAL_PARAM,
                                 CycleCloseDoc::TAG_ADDITIONAL_DATA);
    workdoc::appendChangedPlaceTlv(list, *this, regData);
    // The storage takes one byte of each word.
    if (incorrectLabelsFlags != 0)
        list.append(Tlv::fromUInt8(CycleCloseDoc::TAG_INCORRECT_LABELS,
                                   quint8(incorrectLabelsFlags & 0xFF)));
    // The whole word decides whether there is a record, but only the low byte goes into it: 0x0003
    // is sent as 3, and 0 adds nothing.
    if (incorrectNotificationsFlags != 0)
        list.append(Tlv::fromUInt8(CycleCloseDoc::TAG_INCORRECT_NOTIFICATIONS,
                                   quint8(incorrectNotificationsFlags & 0xFF)));
    return list;
}

// The extras get the same two tags that CycleCloseIncoming::toTlv writes, so parseFromTlv can
// recognise the additional requisite and data when they come back as records.
CycleCloseDoc::CycleCloseDoc(QObject *parent)
    : BaseWorkDoc(DOC_TYPE, parent),
      extras_(TAG_ADDITIONAL_PARAM, TAG_ADDITIONAL_DATA, true)
{}

void CycleCloseDoc::parseFromIncoming(const CycleCloseIncoming &incoming, bool overwrite)
{
    extras_.takeIncoming(*this, incoming, overwrite);
}

// The fields are listed by hand, so a new member has to be added here as well, or it would keep
// its old value through clean().
void CycleCloseDoc::clean()
{
    warnings_ = 0;
    ofdWarnings_ = 0;
    incorrectLabelsFlags_ = 0;
    incorrectNotificationsFlags_ = 0;
    documentsCount_ = 0;
    receiptsCount_ = 0;
    notSendedDocs_ = 0;
    notSendedNotifications_ = 0;
    keysResource_ = 0;
    firstNotSendedDocDt_ = QDate();
    extras_.clean();
    fsCounters_.clear();
    cycleCounters_.clear();
    cashStatus_ = CashStatusData();
}

// Flag words go in as int and counts as uint. A word with bit 31 set therefore appears negative,
// 0x80000000 as -2147483648, while a count of the same size stays positive.
QVariantMap CycleCloseDoc::toMap() const
{
    QVariantMap own{
        {KEY_WARNINGS, int(warnings_)},
        {KEY_OFD_WARNINGS, int(ofdWarnings_)},
        {KEY_INCORRECT_LABELS_FLAGS, int(incorrectLabelsFlags_)},
        {KEY_INCORRECT_NOTIFICATIONS_FLAGS, int(incorrectNotificationsFlags_)},
        {KEY_DOCUMENTS_COUNT, uint(documentsCount_)},
        {KEY_RECEIPTS_COUNT, uint(receiptsCount_)},
        {KEY_NOT_SENDED_DOCS, uint(notSendedDocs_)},
        {KEY_NOT_SENDED_NOTIFICATIONS, uint(notSendedNotifications_)},
        {KEY_KEYS_RESOURCE, int(keysResource_)},
        {KEY_FIRST_NOT_SENDED_DOC_DT, workdoc::dateText(firstNotSendedDocDt_)},
        {KEY_FS_COUNTERS, fsCounters_.toMap()},
        {KEY_CYCLE_COUNTERS, cycleCounters_.toMap()},
        {KEY_CASH_STATUS, cashStatus_.toMap()},
    };
    extras_.insertInto(own);
    return FormatUtils::unitMaps(BaseWorkDoc::toMap(), own);
}

// The flag words are spread into named entries beside the other fields, so parseMap, which looks
// for the numbers under their own keys, cannot restore them from this map.
QVariantMap CycleCloseDoc::toExternalMap() const
{
    QVariantMap own = warningsMap(warnings_, ofdWarnings_);
    own.insert(namedBitsMap(incorrectLabelsFlags_, INCORRECT_LABELS_BITS));
    own.insert(namedBitsMap(incorrectNotificationsFlags_, INCORRECT_NOTIFICATIONS_BITS));
    own.insert(KEY_DOCUMENTS_COUNT, uint(documentsCount_));
    own.insert(KEY_RECEIPTS_COUNT, uint(receiptsCount_));
    own.insert(KEY_NOT_SENDED_DOCS, uint(notSendedDocs_));
    own.insert(KEY_NOT_SENDED_NOTIFICATIONS, uint(notSendedNotifications_));
    own.insert(KEY_KEYS_RESOURCE, int(keysResource_));
    // A null date goes through a different helper here than in toMap, which stores the date as
    // text.
    own.insert(KEY_FIRST_NOT_SENDED_DOC_DT, workdoc::dateOrNull(firstNotSendedDocDt_));
    own.insert(KEY_FS_COUNTERS, fsCounters_.toExternalMap());
    own.insert(KEY_CYCLE_COUNTERS, cycleCounters_.toExternalMap());
    own.insert(KEY_CASH_STATUS, cashStatus_.toExtMap());
    extras_.insertExternalInto(own);
    return FormatUtils::unitMaps(BaseWorkDoc::toExternalMap(), own);
}

void CycleCloseDoc::parseMap(const QVariantMap &map)
{
    clean();
    BaseWorkDoc::parseMap(map);
    // Reads the signed form that toMap writes and turns it back into the same bits: -2147483648
    // becomes 0x80000000 again.
    warnings_ = quint32(map.value(KEY_WARNINGS).toInt());
    ofdWarnings_ = map.value(KEY_OFD_WARNINGS).toUInt();
    incorrectLabelsFlags_ = map.value(KEY_INCORRECT_LABELS_FLAGS).toUInt();
    incorrectNotificationsFlags_ = map.value(KEY_INCORRECT_NOTIFICATIONS_FLAGS).toUInt();
    documentsCount_ = map.value(KEY_DOCUMENTS_COUNT).toUInt();
    receiptsCount_ = map.value(KEY_RECEIPTS_COUNT).toUInt();
    notSendedDocs_ = map.value(KEY_NOT_SENDED_DOCS).toUInt();
    notSendedNotifications_ = map.value(KEY_NOT_SENDED_NOTIFICATIONS).toUInt();
    // Keeps the low 16 bits, the width of the field: 0x1000F would give 15.
    keysResource_ = quint16(map.value(KEY_KEYS_RESOURCE).toUInt() & 0xFFFF);
    firstNotSendedDocDt_ = workdoc::dateFromText(map.value(KEY_FIRST_NOT_SENDED_DOC_DT).toString());
    extras_.parseMap(map);
    fsCounters_.parseMap(map.value(KEY_FS_COUNTERS).toMap());
    cycleCounters_.parseMap(map.value(KEY_CYCLE_COUNTERS).toMap());
    cashStatus_.parseMap(map.value(KEY_CASH_STATUS).toMap());
}

// Numbers are saved as hexadecimal text and the nested records as JSON text of their internal
// maps. setSavedField must undo the same encoding for each name, so the two methods have to change
// together.
QVariantList CycleCloseDoc::savedFields() const
{
    QVariantList rows = BaseWorkDoc::savedFields();
    // The pairs refer to the key constants instead of copying them, which is sound because the
    // constants outlive this local array. The 16-bit key resource widens to 32 bits without loss.
    const std::pair<const QString &, quint32> numbers[] = {
        {KEY_WARNINGS, warnings_},
        {KEY_OFD_WARNINGS, ofdWarnings_},
        {KEY_INCORRECT_LABELS_FLAGS, incorrectLabelsFlags_},
        {KEY_INCORRECT_NOTIFICATIONS_FLAGS, incorrectNotificationsFlags_},
        {KEY_DOCUMENTS_COUNT, documentsCount_},
        {KEY_RECEIPTS_COUNT, receiptsCount_},
        {KEY_NOT_SENDED_DOCS, notSendedDocs_},
        {KEY_NOT_SENDED_NOTIFICATIONS, notSendedNotifications_},
        {KEY_KEYS_RESOURCE, keysResource_},
    };
    for (const auto &[name, value] : numbers)
        workdoc::appendRow(rows, name, workdoc::hexNumber(value));
    workdoc::appendRow(rows, KEY_FS_COUNTERS, workdoc::jsonText(fsCounters_.toMap()));
    workdoc::appendRow(rows, KEY_CYCLE_COUNTERS, workdoc::jsonText(cycleCounters_.toMap()));
    workdoc::appendRow(rows, KEY_CASH_STATUS, workdoc::jsonText(cashStatus_.toMap()));
    workdoc::appendTextRow(rows, KEY_FIRST_NOT_SENDED_DOC_DT,
                           workdoc::dateText(firstNotSendedDocDt_));
    extras_.appendRows(rows);
    return rows;
}

// Takes one record per call, so the report builds up over a series of calls and a repeated plain
// number replaces the earlier one. The warning words and the extras get the first look; a record
// that either accepts goes no further.
void CycleCloseDoc::parseFromTlv(const Tlv &tlv)
{
    if (parseWarningTlv(tlv, warnings_, ofdWarnings_) || extras_.parseFromTlv(tlv))
        return;
    switch (tlv.tag()) {
    case TAG_INCORRECT_LABELS:
        // One byte is read, matching the single byte that toTlv sends, so the upper 24 bits of the
        // word end up zero.
        incorrectLabelsFlags_ = tlv.toUInt8();
        break;
    case TAG_INCORRECT_NOTIFICATIONS:
        incorrectNotificationsFlags_ = tlv.toUInt8();
        break;
    case TAG_DOCUMENTS_COUNT:
        documentsCount_ = tlv.toUInt32();
        break;
    case TAG_RECEIPTS_COUNT:
        receiptsCount_ = tlv.toUInt32();
        break;
    case TAG_NOT_SENDED_DOCS:
        notSendedDocs_ = tlv.toUInt32();
        break;
    case TAG_NOT_SENDED_NOTIFICATIONS:
        notSendedNotifications_ = tlv.toUInt32();
        break;
    case TAG_KEYS_RESOURCE:
        keysResource_ = tlv.toUInt16();
        break;
    case TAG_FIRST_NOT_SENDED_DOC_DT:
        firstNotSendedDocDt_ = tlv.toDate();
        break;
    // The storage's totals and the shift's totals have the same type and differ only in the tag,
    // which alone decides the member that receives them.
    case FsTotalCounters::TAG_FS_TOTALS:
        fsCounters_.parseTlv(tlv);
        break;
    case FsTotalCounters::TAG_CYCLE_TOTALS:
        cycleCounters_.parseTlv(tlv);
        break;
    // Tags unknown to this class go to the shift-bound base. The cash totals have no case here:
    // they arrive through setCashStatus, parseMap or setSavedField.
    default:
        BaseWorkDoc::parseFromTlv(tlv);
        break;
    }
}

// Restores one saved row and leaves the other fields as they are. There is no clean() here, so
// rows can come in any order, and a field without a row keeps its present value.
void CycleCloseDoc::setSavedField(const QString &name, const QString &value)
{
    QVariantMap json;
    if (name == KEY_WARNINGS)
        warnings_ = workdoc::numberFromHex(value);
    else if (name == KEY_OFD_WARNINGS)
        ofdWarnings_ = workdoc::numberFromHex(value);
    else if (name == KEY_INCORRECT_LABELS_FLAGS)
        incorrectLabelsFlags_ = workdoc::numberFromHex(value);
    else if (name == KEY_INCORRECT_NOTIFICATIONS_FLAGS)
        incorrectNotificationsFlags_ = workdoc::numberFromHex(value);
    else if (name == KEY_DOCUMENTS_COUNT)
        documentsCount_ = workdoc::numberFromHex(value);
    else if (name == KEY_RECEIPTS_COUNT)
        receiptsCount_ = workdoc::numberFromHex(value);
    else if (name == KEY_NOT_SENDED_DOCS)
        notSendedDocs_ = workdoc::numberFromHex(value);
    else if (name == KEY_NOT_SENDED_NOTIFICATIONS)
        notSendedNotifications_ = workdoc::numberFromHex(value);
    else if (name == KEY_KEYS_RESOURCE)
        keysResource_ = quint16(workdoc::numberFromHex(value) & 0xFFFF);
    else if (name == KEY_FIRST_NOT_SENDED_DOC_DT)
        firstNotSendedDocDt_ = workdoc::dateFromText(value);
    else if (name == KEY_FS_COUNTERS) {
        // When the text does not yield a map, the counters keep their previous contents instead of
        // being parsed from an empty one. The shift's totals and the cash totals below follow the
        // same rule.
        if (workdoc::jsonMap(*this, value, json))
            fsCounters_.parseMap(json);
    } else if (name == KEY_CYCLE_COUNTERS) {
        if (workdoc::jsonMap(*this, value, json))
            cycleCounters_.parseMap(json);
    } else if (name == KEY_CASH_STATUS) {
        if (workdoc::jsonMap(*this, value, json))
            cashStatus_.parseMap(json);
    } else {
        // A name that matches none of the keys above is offered to the extras, which hold the
        // cashier and the additional requisite and data.
        extras_.setSavedField(name, value);
    }
}

// None of this class's own fields comes from the registration, so the base does all the work.
void CycleCloseDoc::setRegData(const CoreRegData &regData, bool overwrite)
{
    BaseWorkDoc::setRegData(regData, overwrite);
}
