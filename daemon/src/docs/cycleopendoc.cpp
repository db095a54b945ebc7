/*
 * Carries the data of a shift opening between the request, the storage's records, maps and saved
 * rows. The request's toTlv produces the records for the open command, and the report takes
 * records back one at a time in parseFromTlv. Registration data reaches the report through
 * setRegData and the request's texts through parseFromIncoming. The fields held here are the two
 * warning words and the register's two versions; the rest belongs to BaseWorkDoc or extras_.
 */
#include "docs/cycleopendoc.h"

#include "data/coreregdata.h"
#include "docs/workdocsupport.h"
#include "utils/formatutils.h"

namespace {

// Shared by the map methods and the saved-row methods, so a renamed key no longer matches data
// written before.
const QString KEY_WARNINGS = QStringLiteral("warnings");
const QString KEY_OFD_WARNINGS = QStringLiteral("ofdWarnings");
const QString KEY_CASHBOX_FFD = QStringLiteral("cashboxFfd");
const QString KEY_CASHBOX_VERSION = QStringLiteral("cashboxVersion");

} // namespace

QList<Tlv> CycleOpenIncoming::toTlv(const CoreRegData &regData) const
{
    QList<Tlv> list;
    workdoc::appendCashierTlv(list, *this);
    workdoc::appendAdditionalTlv(list, *this, CycleOpenDoc::TAG_ADDITIONAL_PARAM,
                                 CycleOpenDoc::TAG_ADDITIONAL_DATA);
    workdoc::appendChangedPlaceTlv(list, *this, regData);
    // Unlike the records above, these two are added without a condition, so an empty version text
    // still produces a record.
    list.append(
        Tlv::fromString(CycleOpenDoc::TAG_CASHBOX_VERSION, regData.registeredWithVersion()));
    list.append(Tlv::fromUInt8(CycleOpenDoc::TAG_CASHBOX_FFD, regData.cashboxFfd()));
    return list;
}

CycleOpenDoc::CycleOpenDoc(QObject *parent)
    : BaseWorkDoc(DOC_TYPE, parent),
      extras_(TAG_ADDITIONAL_PARAM, TAG_ADDITIONAL_DATA, true)
{}

void CycleOpenDoc::parseFromIncoming(const CycleOpenIncoming &incoming, bool overwrite)
{
    extras_.takeIncoming(*this, incoming, overwrite);
}

// The format code returns to DEFAULT_CASHBOX_FFD, not to 0, so a cleaned report equals a new one
// in this field.
void CycleOpenDoc::clean()
{
    BaseWorkDoc::clean();
    warnings_ = 0;
    ofdWarnings_ = 0;
    cashboxFfd_ = DEFAULT_CASHBOX_FFD;
    cashboxVersion_ = QString();
    extras_.clean();
}

// The warning words are stored as signed int, so one with bit 31 set shows as a negative number;
// parseMap converts it back.
QVariantMap CycleOpenDoc::toMap() const
{
    QVariantMap own{
        {KEY_WARNINGS, int(warnings_)},
        {KEY_CASHBOX_FFD, int(cashboxFfd_)},
        {KEY_OFD_WARNINGS, int(ofdWarnings_)},
        {KEY_CASHBOX_VERSION, cashboxVersion_},
    };
    extras_.insertInto(own);
    return FormatUtils::unitMaps(BaseWorkDoc::toMap(), own);
}

QVariantMap CycleOpenDoc::toExternalMap() const
{
    QVariantMap own = warningsMap(warnings_, ofdWarnings_);
    // The format code becomes readable text here, while toMap keeps the number that parseMap
    // expects.
    own.insert(KEY_CASHBOX_FFD, CoreRegData::ffdText(cashboxFfd_));
    own.insert(KEY_CASHBOX_VERSION, workdoc::textOrNull(cashboxVersion_));
    extras_.insertExternalInto(own);
    return FormatUtils::unitMaps(BaseWorkDoc::toExternalMap(), own);
}

void CycleOpenDoc::parseMap(const QVariantMap &map)
{
    // Must come before the base reads the map, because this clean() also resets the base and would
    // wipe what it had just read.
    clean();
    BaseWorkDoc::parseMap(map);
    warnings_ = quint32(map.value(KEY_WARNINGS).toInt());
    ofdWarnings_ = map.value(KEY_OFD_WARNINGS).toUInt();
    cashboxFfd_ = workdoc::ffdCode(map.value(KEY_CASHBOX_FFD));
    cashboxVersion_ = map.value(KEY_CASHBOX_VERSION).toString();
    extras_.parseMap(map);
}

// Numbers are written as hexadecimal text and the firmware version as it stands; setSavedField
// decodes them by the same names.
QVariantList CycleOpenDoc::savedFields() const
{
    QVariantList rows = BaseWorkDoc::savedFields();
    workdoc::appendRow(rows, KEY_WARNINGS, workdoc::hexNumber(warnings_));
    workdoc::appendRow(rows, KEY_OFD_WARNINGS, workdoc::hexNumber(ofdWarnings_));
    workdoc::appendRow(rows, KEY_CASHBOX_FFD, workdoc::hexNumber(cashboxFfd_));
    workdoc::appendRow(rows, KEY_CASHBOX_VERSION, cashboxVersion_);
    extras_.appendRows(rows);
    return rows;
}

void CycleOpenDoc::parseFromTlv(const Tlv &tlv)
{
    if (parseWarningTlv(tlv, warnings_, ofdWarnings_) || extras_.parseFromTlv(tlv))
        return;
    switch (tlv.tag()) {
    case TAG_CASHBOX_VERSION:
        // Spaces around the text are dropped, so a version padded to a fixed width compares equal
        // to the plain one: "1.0  " becomes "1.0".
        cashboxVersion_ = tlv.toString().trimmed();
        break;
    case TAG_CASHBOX_FFD:
        cashboxFfd_ = tlv.toUInt8();
        break;
    default:
        BaseWorkDoc::parseFromTlv(tlv);
        break;
    }
}

// Changes only the named field. The format code keeps its low byte, so 0x104 would give 4, and
// names not known here go to the extras.
void CycleOpenDoc::setSavedField(const QString &name, const QString &value)
{
    if (name == KEY_WARNINGS)
        warnings_ = workdoc::numberFromHex(value);
    else if (name == KEY_OFD_WARNINGS)
        ofdWarnings_ = workdoc::numberFromHex(value);
    else if (name == KEY_CASHBOX_FFD)
        cashboxFfd_ = quint8(workdoc::numberFromHex(value) & 0xFF);
    else if (name == KEY_CASHBOX_VERSION)
        cashboxVersion_ = value;
    else
        extras_.setSavedField(name, value);
}

void CycleOpenDoc::setRegData(const CoreRegData &regData, bool overwrite)
{
    BaseWorkDoc::setRegData(regData, overwrite);
    // The overwrite flag has no say over the format code: a value set earlier from a map or a
    // record is replaced even when overwrite is false.
    cashboxFfd_ = regData.cashboxFfd();
    workdoc::take(cashboxVersion_, regData.registeredWithVersion(), overwrite);
}
