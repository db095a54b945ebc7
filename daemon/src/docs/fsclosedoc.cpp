/*
 * Builds the records sent along with the closing of the storage, and holds the report that comes
 * back. Work on the report is split three ways: extras_ handles the cashier and the additional
 * requisite and data, this class handles the totals, and BaseWorkDoc the common fields. Each
 * conversion asks these parts in turn and merges what they give, so a new field has to be added to
 * the map, the saved rows and the TLV reading alike.
 */
#include "docs/fsclosedoc.h"

#include "data/coreregdata.h"
#include "docs/workdocsupport.h"
#include "utils/formatutils.h"

namespace {

const QString KEY_FS_COUNTERS = QStringLiteral("fsCounters");

// The request's text, or the registered one where the request has none.
const QString &orRegistered(const QString &text, const QString &registered)
{
    // Returns a reference to one of its arguments. In toTlv the trimmed name is a temporary that
    // lives only to the end of the statement, so the result must be used there and not stored.
    return text.isEmpty() ? registered : text;
}

} // namespace

Tlv::Stlv FsCloseIncoming::toTlv(const CoreRegData &regData) const
{
    Tlv::Stlv list;
    workdoc::appendAdditionalTlv(list, *this, FsCloseDoc::TAG_ADDITIONAL_PARAM,
                                 FsCloseDoc::TAG_ADDITIONAL_DATA);
    workdoc::appendCashierTlv(list, *this);
    // The closing report always names the user and the place of settlement.
    list.append(Tlv::fromString(workdoc::TAG_OWNER_NAME,
                                orRegistered(ownerName().trimmed(), regData.ownerName())));
    list.append(Tlv::fromString(workdoc::TAG_ADDRESS, orRegistered(address(), regData.address())));
    list.append(Tlv::fromString(workdoc::TAG_PLACE, orRegistered(place(), regData.place())));
    return list;
}

FsCloseDoc::FsCloseDoc(QObject *parent)
    : BaseWorkDoc(DOC_TYPE, parent),
      extras_(TAG_ADDITIONAL_PARAM, TAG_ADDITIONAL_DATA, true)
{}

void FsCloseDoc::parseFromIncoming(const FsCloseIncoming &incoming, bool overwrite)
{
    extras_.takeIncoming(*this, incoming, overwrite);
}

void FsCloseDoc::clean()
{
    extras_.clean();
    fsCounters_.clear();
}

QVariantMap FsCloseDoc::toMap() const
{
    QVariantMap own{{KEY_FS_COUNTERS, fsCounters_.toMap()}};
    extras_.insertInto(own);
    return FormatUtils::unitMaps(BaseWorkDoc::toMap(), own);
}

QVariantMap FsCloseDoc::toExternalMap() const
{
    QVariantMap own{{KEY_FS_COUNTERS, fsCounters_.toExternalMap()}};
    extras_.insertExternalInto(own);
    return FormatUtils::unitMaps(BaseWorkDoc::toExternalMap(), own);
}

void FsCloseDoc::parseMap(const QVariantMap &map)
{
    clean();
    BaseWorkDoc::parseMap(map);
    extras_.parseMap(map);
    fsCounters_.parseMap(map.value(KEY_FS_COUNTERS).toMap());
}

QVariantList FsCloseDoc::savedFields() const
{
    QVariantList rows = BaseWorkDoc::savedFields();
    workdoc::appendRow(rows, KEY_FS_COUNTERS, workdoc::jsonText(fsCounters_.toMap()));
    extras_.appendRows(rows);
    return rows;
}

void FsCloseDoc::parseFromTlv(const Tlv &tlv)
{
    // extras_ sees each record first and reports whether it took it; a record that neither it nor
    // the totals claim goes on to the base class.
    if (extras_.parseFromTlv(tlv))
        return;
    if (tlv.tag() == FsTotalCounters::TAG_FS_TOTALS)
        fsCounters_.parseTlv(tlv);
    else
        BaseWorkDoc::parseFromTlv(tlv);
}

void FsCloseDoc::setSavedField(const QString &name, const QString &value)
{
    QVariantMap json;
    // Counters are replaced only if the text parses as JSON; otherwise they stay as they were.
    if (name != KEY_FS_COUNTERS)
        extras_.setSavedField(name, value);
    else if (workdoc::jsonMap(*this, value, json))
        fsCounters_.parseMap(json);
}

void FsCloseDoc::setRegData(const CoreRegData &regData, bool overwrite)
{
    BaseWorkDoc::setRegData(regData, overwrite);
}
