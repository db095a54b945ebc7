/*
 * Adds the registration report's own date-time, document number, fiscal storage number and fiscal
 * sign to the base class's parameters. Comparison, map writing and reading, reset and TLV reading
 * all call the base class first and then deal with these four fields, so a new field has to be
 * added to each of these paths. Both map forms share one writer for the four. The HTML printout is
 * the exception: it builds its own text from the getters, and nothing reads it back.
 */
#include "data/regdata.h"

#include "data/fdfnames.h"
#include "fs/tlv.h"
#include "utils/formatutils.h"

#include <QStringList>

namespace {

// The records of the registration report that RegData holds itself.
constexpr quint16 TAG_REG_DT = 1012;
constexpr quint16 TAG_REG_DOC_NUMBER = 1040;
constexpr quint16 TAG_REG_FS_NUMBER = 1041;
constexpr quint16 TAG_REG_FISCAL_CODE = 1077;

const QString KEY_REG_DT = QStringLiteral("regDt");
const QString KEY_REG_DOC_NUMBER = QStringLiteral("regDocNumber");
const QString KEY_FS_NUMBER = QStringLiteral("fsNumber");
const QString KEY_FISCAL_CODE = QStringLiteral("fiscalCode");

const QString MODE_SEPARATOR = QStringLiteral(", ");

// A line of the printout with the field's text escaped for HTML.
QString htmlLine(const char *pattern, const QString &text)
{
    // The text is escaped before it is put in, so an owner name with "<" or "&" shows as written
    // instead of becoming markup.
    return QString::fromUtf8(pattern).arg(text.toHtmlEscaped());
}

// A table row of the printout.
QString htmlRow(const char *label, const QString &text)
{
    // Both strings go in by one arg call, which fills the places in a single pass, so a "%2"
    // inside the label is not taken for a place.
    return QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>")
        .arg(QString::fromUtf8(label), text.toHtmlEscaped());
}

} // namespace

// The four result fields keep their defaults, so the object is not valid until a fiscal storage
// number is set.
RegData::RegData(const CoreRegData &params)
    : CoreRegData(params)
{}

RegData::RegData(const QVariantMap &map)
{
    // Named with its class because a constructor never reaches an override of a further derived
    // class.
    RegData::parseMap(map);
}

bool RegData::operator==(const RegData &other) const
{
    return CoreRegData::operator==(other) && regDt_ == other.regDt_
           && regDocNumber_ == other.regDocNumber_ && fsNumber_ == other.fsNumber_
           && fiscalCode_ == other.fiscalCode_;
}

QVariantMap RegData::toMap() const
{
    QVariantMap map = CoreRegData::toMap();
    insertResult(map);
    return map;
}

QVariantMap RegData::toExternalMap() const
{
    QVariantMap map = CoreRegData::toExternalMap();
    insertResult(map);
    return map;
}

void RegData::insertResult(QVariantMap &map) const
{
    // An invalid date-time leaves the key out, while the other three are written even when zero or
    // empty.
    if (regDt_.isValid())
        map.insert(KEY_REG_DT, FormatUtils::dtToFullIsoStr(regDt_));
    map.insert(KEY_REG_DOC_NUMBER, static_cast<uint>(regDocNumber_));
    map.insert(KEY_FS_NUMBER, fsNumber_);
    map.insert(KEY_FISCAL_CODE, QString::number(fiscalCode_));
}

void RegData::parseMap(const QVariantMap &map)
{
    CoreRegData::parseMap(map);
    // Without the key the date-time already held stays; a missing fsNumber key, in contrast,
    // empties that field.
    if (map.contains(KEY_REG_DT))
        regDt_ = FormatUtils::strToDt(map.value(KEY_REG_DT).toString());
    regDocNumber_ = readUInt(map, KEY_REG_DOC_NUMBER);
    fsNumber_ = map.value(KEY_FS_NUMBER).toString();
    // Written as decimal text; a number, as JSON clients send it, reads too.
    fiscalCode_ = readUInt(map, KEY_FISCAL_CODE);
}

void RegData::clean()
{
    CoreRegData::clean();
    regDt_ = QDateTime();
    regDocNumber_ = 0;
    fsNumber_.clear();
    fiscalCode_ = 0;
}

bool RegData::isValid() const
{
    // The date-time, the document number and the fiscal sign may still be unset here.
    return CoreRegData::isValid() && !fsNumber_.isEmpty();
}

QString RegData::toHtml() const
{
    QStringList modes;
    if (getAutoMode())
        modes << QStringLiteral("АВТ.РЕЖ");
    if (getOfflineMode())
        modes << QStringLiteral("АВТОНОМНО");
    if (getEncriptionMode())
        modes << QStringLiteral("ШФД");
    modes << fdf::regUsageNames(extFlags().flags());

    QStringList lines;
    lines << htmlLine("<p align=\"center\"><b>%1</b></p>", ownerName())
          << htmlLine("<p align=\"center\">ИНН<b>: %1</b></p>", ownerInn())
          << htmlLine("<p align=\"center\">%1</p>", address())
          << htmlLine("<p align=\"center\">%1</p>", place())
          << htmlLine("<p align=\"right\">%1</p>", modes.join(MODE_SEPARATOR))
          << QStringLiteral("<table align=\"center\" width=100%><tbody>")
          << htmlRow("РНМ:", regNumber());
    if (taxes() != 0)
        lines << htmlRow("СНО:", fdf::taxSystemNames(fdf::Taxes::fromInt(taxes())));
    // In offline mode the rows of the data operator, the tax service site and the e-mail are left
    // out.
    if (!getOfflineMode()) {
        lines << htmlRow("ОФД:", ofdName()) << htmlRow("ОФД ИНН:", ofdInn())
              << htmlRow("САЙТ ФНС:", ftsSite()) << htmlRow("Эл. почта", email());
    }
    lines << htmlRow("ФФД ФН:", ffdText(fsFfd())) << htmlRow("ФФД ККТ:", ffdText(cashboxFfd()))
          << htmlRow("ФФД :", ffdText(ffd()));
    // A box id of nothing but spaces counts as absent and gets no row.
    if (!boxId().trimmed().isEmpty())
        lines << htmlRow("АВТОМАТ:", boxId());
    if (!cashier().isEmpty())
        lines << htmlRow("Регистрировал:", cashier());
    // This row is always printed; an invalid date-time gives an empty cell.
    lines << htmlRow("Дата регистрации:", regDt_.toString(QStringLiteral("dd.MM.yyyy")));
    if (reasons().toInt() != 0)
        lines << htmlRow("Причины перерегистрации:", fdf::flagNumbers(reasons().toInt()));
    lines << QStringLiteral("</tbody></table><hr>");
    return lines.join(QLatin1Char('\n'));
}

void RegData::parseTlvList(const QList<Tlv> &list, bool clean)
{
    // The parameter hides the method of the same name, hence the explicit this.
    if (clean)
        this->clean();
    for (const Tlv &record : list)
        parseFromTlv(record);
}

void RegData::parseFromTlv(const Tlv &record)
{
    // The base class is offered the record first, and true from it ends the work, so the tags
    // below are reached only when it returns false.
    if (CoreRegData::parseFromTlv(record))
        return;
    switch (record.tag()) {
    case TAG_REG_DT:
        regDt_ = record.toDateTime();
        break;
    case TAG_REG_DOC_NUMBER:
        regDocNumber_ = record.toUInt32();
        break;
    case TAG_REG_FS_NUMBER:
        // Trimmed as in setFsNumber, so padding does not affect comparison and a blank number
        // fails isValid.
        fsNumber_ = record.toString().trimmed();
        break;
    case TAG_REG_FISCAL_CODE:
        fiscalCode_ = record.toUInt32();
        break;
    default:
        break;
    }
}
