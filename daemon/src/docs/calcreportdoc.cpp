/*
 * Handles the settlement-state report from request to archive: it builds the extra records that a
 * request adds, then fills the document from the storage's records, a map or saved rows, and
 * writes it out again. The document's own counters and date live in plain fields, while extras_
 * looks after the additional parameter and data in each of these forms. Both map forms come from
 * ownMap() merged with the base class's map. savedFields() and setSavedField() are a pair and have
 * to change together.
 */
#include "docs/calcreportdoc.h"

#include "data/coreregdata.h"
#include "docs/workdocsupport.h"
#include "utils/formatutils.h"

namespace {

// The same names serve as map keys and as archive row names, so a rename affects both, and data
// stored under the old name would no longer be found.
const QString KEY_OFFLINE_MODE = QStringLiteral("offlineMode");
const QString KEY_NOT_SENDED_DOCS = QStringLiteral("notSendedDocs");
const QString KEY_FIRST_NOT_SENDED_DOC = QStringLiteral("firstNotSendedDoc");
const QString KEY_NOT_SENDED_NOTIFICATIONS = QStringLiteral("notSendedNotifications");
const QString KEY_KEYS_RESOURCE = QStringLiteral("keysResource");
const QString KEY_FIRST_NOT_SENDED_DOC_DT = QStringLiteral("firstNotSendedDocDt");
const QString KEY_FS_COUNTERS = QStringLiteral("fsCounters");
const QString KEY_NOT_SENDED_COUNTERS = QStringLiteral("notSendedCounters");

} // namespace

Tlv::Stlv CalcReportIncoming::toTlv(const CoreRegData &regData) const
{
    Tlv::Stlv list;
    // Uses the same two tags that the document's constructor gives to extras_, so what a request
    // sends under a tag is read back from the signed document under that tag.
    workdoc::appendAdditionalTlv(list, *this, CalcReportDoc::TAG_ADDITIONAL_PARAM,
                                 CalcReportDoc::TAG_ADDITIONAL_DATA);
    workdoc::appendChangedPlaceTlv(list, *this, regData);
    return list;
}

CalcReportDoc::CalcReportDoc(QObject *parent)
    : BaseWorkDoc(DOC_TYPE, parent),
      extras_(TAG_ADDITIONAL_PARAM, TAG_ADDITIONAL_DATA, false)
{}

void CalcReportDoc::parseFromIncoming(const CalcReportIncoming &incoming, bool overwrite)
{
    extras_.takeIncoming(*this, incoming, overwrite);
}

void CalcReportDoc::clean()
{
    offlineMode_ = false;
    notSendedDocs_ = 0;
    firstNotSendedDoc_ = 0;
    notSendedNotifications_ = 0;
    keysResource_ = 0;
    firstNotSendedDocDt_ = QDate();
    extras_.clean();
    fsCounters_.clear();
    notSendedCounters_.clear();
}

QVariantMap CalcReportDoc::toMap() const
{
    return FormatUtils::unitMaps(BaseWorkDoc::toMap(), ownMap(false));
}

QVariantMap CalcReportDoc::toExternalMap() const
{
    return FormatUtils::unitMaps(BaseWorkDoc::toExternalMap(), ownMap(true));
}

// Builds the keys that this class adds to the base's map. The numbers are the same in both forms;
// the date, the two counter structures and the extras depend on the flag.
QVariantMap CalcReportDoc::ownMap(bool external) const
{
    QVariantMap own{
        {KEY_OFFLINE_MODE, int(offlineMode_ ? 1 : 0)},
        {KEY_NOT_SENDED_DOCS, uint(notSendedDocs_)},
        {KEY_FIRST_NOT_SENDED_DOC, uint(firstNotSendedDoc_)},
        {KEY_NOT_SENDED_NOTIFICATIONS, uint(notSendedNotifications_)},
        {KEY_KEYS_RESOURCE, int(keysResource_)},
    };
    if (external) {
        // For API clients a missing date is null; the internal form below carries the date as
        // text, which parseMap() reads back.
        own.insert(KEY_FIRST_NOT_SENDED_DOC_DT, workdoc::dateOrNull(firstNotSendedDocDt_));
        own.insert(KEY_FS_COUNTERS, fsCounters_.toExternalMap());
        own.insert(KEY_NOT_SENDED_COUNTERS, notSendedCounters_.toExternalMap());
        extras_.insertExternalInto(own);
    } else {
        own.insert(KEY_FIRST_NOT_SENDED_DOC_DT, workdoc::dateText(firstNotSendedDocDt_));
        own.insert(KEY_FS_COUNTERS, fsCounters_.toMap());
        own.insert(KEY_NOT_SENDED_COUNTERS, notSendedCounters_.toMap());
        extras_.insertInto(own);
    }
    return own;
}

void CalcReportDoc::parseMap(const QVariantMap &map)
{
    clean();
    BaseWorkDoc::parseMap(map);
    // An absent key yields an invalid QVariant, which converts to false here and to 0 for the
    // numbers below.
    offlineMode_ = map.value(KEY_OFFLINE_MODE).toBool();
    notSendedDocs_ = map.value(KEY_NOT_SENDED_DOCS).toUInt();
    firstNotSendedDoc_ = map.value(KEY_FIRST_NOT_SENDED_DOC).toUInt();
    notSendedNotifications_ = map.value(KEY_NOT_SENDED_NOTIFICATIONS).toUInt();
    // Cut to the field's 16 bits: 65537 gives 1.
    keysResource_ = quint16(map.value(KEY_KEYS_RESOURCE).toUInt() & 0xFFFF);
    firstNotSendedDocDt_ = workdoc::dateFromText(map.value(KEY_FIRST_NOT_SENDED_DOC_DT).toString());
    // The extras are read from the top level of the map, where insertInto() put them, while each
    // counter structure has an inner map under its own key.
    extras_.parseMap(map);
    fsCounters_.parseMap(map.value(KEY_FS_COUNTERS).toMap());
    notSendedCounters_.parseMap(map.value(KEY_NOT_SENDED_COUNTERS).toMap());
}

QVariantList CalcReportDoc::savedFields() const
{
    QVariantList rows = BaseWorkDoc::savedFields();
    // Written as one digit, which reads the same in hexadecimal, so setSavedField() can treat it
    // like the other numbers.
    workdoc::appendRow(rows, KEY_OFFLINE_MODE,
                       offlineMode_ ? QStringLiteral("1") : QStringLiteral("0"));
    workdoc::appendRow(rows, KEY_NOT_SENDED_DOCS, workdoc::hexNumber(notSendedDocs_));
    workdoc::appendRow(rows, KEY_FIRST_NOT_SENDED_DOC, workdoc::hexNumber(firstNotSendedDoc_));
    workdoc::appendRow(rows, KEY_NOT_SENDED_NOTIFICATIONS,
                       workdoc::hexNumber(notSendedNotifications_));
    workdoc::appendRow(rows, KEY_KEYS_RESOURCE, workdoc::hexNumber(keysResource_));
    // The JSON holds the internal map form, not the external one, because setSavedField() hands
    // the parsed map to the counters' parseMap().
    workdoc::appendRow(rows, KEY_FS_COUNTERS, workdoc::jsonText(fsCounters_.toMap()));
    workdoc::appendRow(rows, KEY_NOT_SENDED_COUNTERS,
                       workdoc::jsonText(notSendedCounters_.toMap()));
    workdoc::appendTextRow(rows, KEY_FIRST_NOT_SENDED_DOC_DT,
                           workdoc::dateText(firstNotSendedDocDt_));
    extras_.appendRows(rows);
    return rows;
}

void CalcReportDoc::parseFromTlv(const Tlv &tlv)
{
    // The extras are asked first, and a record they accept goes no further. The others are matched
    // against this class's tags, and the default branch passes the rest down to BaseWorkDoc.
    if (extras_.parseFromTlv(tlv))
        return;
    switch (tlv.tag()) {
    case TAG_OFFLINE_MODE:
        offlineMode_ = tlv.toBool();
        break;
    case TAG_NOT_SENDED_DOCS:
        notSendedDocs_ = tlv.toUInt32();
        break;
    case TAG_FIRST_NOT_SENDED_DOC_DT:
        firstNotSendedDocDt_ = tlv.toDate();
        break;
    case TAG_FIRST_NOT_SENDED_DOC:
        firstNotSendedDoc_ = tlv.toUInt32();
        break;
    case FsTotalCounters::TAG_FS_TOTALS:
        // The counters arrive as one structured record and are handed over whole; the counter
        // class takes its parts out.
        fsCounters_.parseTlv(tlv);
        break;
    case FsShortCounters::TAG_NOT_SENT:
        notSendedCounters_.parseTlv(tlv);
        break;
    case TAG_KEYS_RESOURCE:
        keysResource_ = tlv.toUInt16();
        break;
    case TAG_NOT_SENDED_NOTIFICATIONS:
        notSendedNotifications_ = tlv.toUInt32();
        break;
    default:
        BaseWorkDoc::parseFromTlv(tlv);
        break;
    }
}

// Reads one row in the form in which savedFields() wrote it: numbers in hexadecimal, so "1f" gives
// 31, counters as JSON and the date as text.
void CalcReportDoc::setSavedField(const QString &name, const QString &value)
{
    QVariantMap json;
    if (name == KEY_OFFLINE_MODE)
        offlineMode_ = workdoc::numberFromHex(value) != 0;
    else if (name == KEY_NOT_SENDED_DOCS)
        notSendedDocs_ = workdoc::numberFromHex(value);
    else if (name == KEY_FIRST_NOT_SENDED_DOC)
        firstNotSendedDoc_ = workdoc::numberFromHex(value);
    else if (name == KEY_NOT_SENDED_NOTIFICATIONS)
        notSendedNotifications_ = workdoc::numberFromHex(value);
    else if (name == KEY_KEYS_RESOURCE)
        keysResource_ = quint16(workdoc::numberFromHex(value) & 0xFFFF);
    else if (name == KEY_FS_COUNTERS) {
        // When the text can't be read as a JSON map, the counters keep the values they had, and
        // loading goes on with the next row.
        if (workdoc::jsonMap(*this, value, json))
            fsCounters_.parseMap(json);
    } else if (name == KEY_NOT_SENDED_COUNTERS) {
        if (workdoc::jsonMap(*this, value, json))
            notSendedCounters_.parseMap(json);
    } else if (name == KEY_FIRST_NOT_SENDED_DOC_DT) {
        firstNotSendedDocDt_ = workdoc::dateFromText(value);
    } else {
        // Names not matched above end here, so a row of this class must be tested before this
        // branch.
        extras_.setSavedField(name, value);
    }
}

void CalcReportDoc::setRegData(const CoreRegData &regData, bool overwrite)
{
    // The report keeps no registration details of its own, so BaseWorkDoc does all the work;
    // without overwrite, an address, user name or place that the document already has stays.
    BaseWorkDoc::setRegData(regData, overwrite);
}
