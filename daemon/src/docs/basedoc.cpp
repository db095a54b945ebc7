/*
 * Holds the data common to documents and moves it between members, maps and TLV records.
 * BaseWorkIncoming carries the texts of an incoming request; BaseDoc holds a document's identity
 * and print texts, and BaseWorkDoc adds the registration data. The BaseWorkDoc versions of clean,
 * toMap, toExternalMap, parseMap and parseFromTlv handle their own fields and leave the rest to
 * BaseDoc. toMap writes the form that parseMap reads back, while toExternalMap marks absent values
 * with null. A new document field therefore has to be added to clean, parseMap and both map
 * writers of its class.
 */
#include "docs/basedoc.h"

#include "data/coreregdata.h"
#include "data/coretransaction.h"
#include "data/namedbits.h"
#include "fs/fscodecname.h"
#include "utils/formatutils.h"
#include "utils/loghelpers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

namespace {

// The same keys serve writing and reading, and some serve several classes. Renaming one changes
// the maps handed out and makes parseMap miss the field in maps written earlier, which leaves it
// empty.
const QString KEY_DOCUMENT = QStringLiteral("document");
const QString KEY_CASHIER = QStringLiteral("cashier");
const QString KEY_CASHIER_INN = QStringLiteral("cashierInn");
const QString KEY_ADDITIONAL_PARAM = QStringLiteral("additionalParam");
const QString KEY_ADDITIONAL_DATA = QStringLiteral("additionalData");
const QString KEY_OWNER_NAME = QStringLiteral("ownerName");
const QString KEY_ADDRESS = QStringLiteral("address");
const QString KEY_PLACE = QStringLiteral("place");
const QString KEY_HEADER = QStringLiteral("header");
const QString KEY_FOOTER = QStringLiteral("footer");
const QString KEY_CTEXT = QStringLiteral("ctext");

const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_DOC_NUMBER = QStringLiteral("docNumber");
const QString KEY_FISCAL_CODE = QStringLiteral("fiscalCode");
const QString KEY_DT = QStringLiteral("dt");
const QString KEY_FS_NUMBER = QStringLiteral("fsNumber");
const QString KEY_EXTERNAL_ID = QStringLiteral("externalId");
const QString KEY_CLIENT_ID = QStringLiteral("clientId");

const QString KEY_FFD = QStringLiteral("ffd");
const QString KEY_CYCLE = QStringLiteral("cycle");
const QString KEY_OWNER_INN = QStringLiteral("ownerInn");
const QString KEY_REG_NUMBER = QStringLiteral("regNumber");

// These four tags are read by BaseDoc::parseFromTlv, the next group by BaseWorkDoc::parseFromTlv.
// The last group is known only to parseWarningTlv, which has to be asked separately.
constexpr quint16 TAG_DT = 1012;
constexpr quint16 TAG_DOC_NUMBER = 1040;
constexpr quint16 TAG_FS_NUMBER = 1041;
constexpr quint16 TAG_FISCAL_CODE = 1077;

constexpr quint16 TAG_ADDRESS = 1009;
constexpr quint16 TAG_OWNER_INN = 1018;
constexpr quint16 TAG_REG_NUMBER = 1037;
constexpr quint16 TAG_CYCLE = 1038;
constexpr quint16 TAG_OWNER_NAME = 1048;
constexpr quint16 TAG_PLACE = 1187;
constexpr quint16 TAG_FFD = 1209;

constexpr quint16 TAG_FS_NEAR_EXPIRED = 1050;
constexpr quint16 TAG_FS_EXPIRED = 1051;
constexpr quint16 TAG_FS_OVERFLOW = 1052;
constexpr quint16 TAG_OFD_TIMED_OUT = 1053;
constexpr quint16 TAG_OFD_WARNINGS = 1206;

// Must equal the context written in the QT_TRANSLATE_NOOP entries below; otherwise the lookup
// finds no translation and the source text is shown.
const char *const TRANSLATION_CONTEXT = "BaseDoc";
const QString COPY_SUFFIX = QStringLiteral("\n(КОПИЯ)");

struct TypeText
{
    int type;
    const char *text;
};

// QT_TRANSLATE_NOOP only marks a text for extraction. The translation happens in translated() at
// each call, so a translator installed after these tables are initialised still takes effect.
const TypeText TYPE_NAMES[] = {
    {1, QT_TRANSLATE_NOOP("BaseDoc", "Отчет о регистрации")},
    {2, QT_TRANSLATE_NOOP("BaseDoc", "Отчет об открытии смены")},
    {3, QT_TRANSLATE_NOOP("BaseDoc", "Кассовый чек")},
    {4, QT_TRANSLATE_NOOP("BaseDoc", "Бланк строгой отчетности")},
    {5, QT_TRANSLATE_NOOP("BaseDoc", "Отчет о закрытии смены")},
    {6, QT_TRANSLATE_NOOP("BaseDoc", "Отчет о закрытии фискального накопителя")},
    {7, QT_TRANSLATE_NOOP("BaseDoc", "Подтверждение оператора")},
    {11, QT_TRANSLATE_NOOP("BaseDoc", "Отчет об изменении параметров регистрации")},
    {21, QT_TRANSLATE_NOOP("BaseDoc", "Отчет о текущем состоянии расчетов")},
    {31, QT_TRANSLATE_NOOP("BaseDoc", "Кассовый чек коррекции")},
    {41, QT_TRANSLATE_NOOP("BaseDoc", "Бланк строгой отчетности коррекции")},
    {81, QT_TRANSLATE_NOOP("BaseDoc", "Запрос о коде маркировки")},
    {82, QT_TRANSLATE_NOOP("BaseDoc", "Уведомление о реализации маркированноготовара")},
    {83, QT_TRANSLATE_NOOP("BaseDoc", "Ответ на запрос")},
    {84, QT_TRANSLATE_NOOP("BaseDoc", "Квитанция на уведомление")},
};

// Types 81 to 84 have a name above but no title here, so printTitle gives them the NOT_A_DOCUMENT
// text.
const TypeText PRINT_TITLES[] = {
    {1, QT_TRANSLATE_NOOP("BaseDoc", "Отчет о рег.")},
    {2, QT_TRANSLATE_NOOP("BaseDoc", "Отчет об откр. см.")},
    {3, QT_TRANSLATE_NOOP("BaseDoc", "Кассовый чек")},
    {4, QT_TRANSLATE_NOOP("BaseDoc", "БСО")},
    {5, QT_TRANSLATE_NOOP("BaseDoc", "Отч. о закр. см.")},
    {6, QT_TRANSLATE_NOOP("BaseDoc", "Отч. о закр. ФН")},
    {7, QT_TRANSLATE_NOOP("BaseDoc", "Подтверждение")},
    {11, QT_TRANSLATE_NOOP("BaseDoc", "Отчет о перерег.")},
    {21, QT_TRANSLATE_NOOP("BaseDoc", "Отчет о расч.")},
    {31, QT_TRANSLATE_NOOP("BaseDoc", "Чек коррекции")},
    {41, QT_TRANSLATE_NOOP("BaseDoc", "БСО коррекции")},
};

const char *const NOT_A_DOCUMENT = QT_TRANSLATE_NOOP("BaseDoc", "НЕ ДОКУМЕНТ");

// The array is taken by reference so that its length is deduced, and a table can grow without a
// count to maintain. Null means that the type has no entry.
template<std::size_t N>
const char *findText(const TypeText (&table)[N], int type)
{
    for (const TypeText &entry : table) {
        if (entry.type == type)
            return entry.text;
    }
    return nullptr;
}

QString translated(const char *text)
{
    return QCoreApplication::translate(TRANSLATION_CONTEXT, text);
}

// An empty text as null, for the external map.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The names become keys of warningsMap. All four bits belong to the warnings word, ofdTimedOut
// included, although its name resembles those of the next table.
const NamedBit FS_WARNING_BITS[] = {
    {"fsIsExpired", BaseWorkDoc::FsExpired},
    {"fsIsNearExpired", BaseWorkDoc::FsNearExpired},
    {"fsIsOwerFlow", BaseWorkDoc::FsOverflow},
    {"ofdTimedOut", BaseWorkDoc::FsOfdTimedOut},
};

const NamedBit OFD_WARNING_BITS[] = {
    {"ofdLogicalError", BaseWorkDoc::OfdLogicalError},
    {"ofdCheckAccount", BaseWorkDoc::OfdCheckAccount},
    {"ofdUpdateFFD", BaseWorkDoc::OfdUpdateFfd},
    {"ofdCashboxInCheckPlan", BaseWorkDoc::OfdCashboxInCheckPlan},
    {"ofdCallToOfd", BaseWorkDoc::OfdCallToOfd},
    {"ofdIsClosed", BaseWorkDoc::OfdIsClosed},
};

} // namespace

BaseWorkIncoming::BaseWorkIncoming(const QVariantMap &map)
{
    parseMap(map);
}

// Swapping with the newly constructed members leaves the source with their initial values.
BaseWorkIncoming::BaseWorkIncoming(BaseWorkIncoming &&other) noexcept
{
    swap(other);
}

// The source receives this object's former content instead of being emptied, so it must not be
// taken for a clean one afterwards.
BaseWorkIncoming &BaseWorkIncoming::operator=(BaseWorkIncoming &&other) noexcept
{
    swap(other);
    return *this;
}

// Both move operations rest on this list: a field left out would silently stay behind in the
// source. A new field also belongs in clean, operator==, parseMap and toMap.
void BaseWorkIncoming::swap(BaseWorkIncoming &other) noexcept
{
    cashier_.swap(other.cashier_);
    cashierInn_.swap(other.cashierInn_);
    additionalParam_.swap(other.additionalParam_);
    additionalData_.swap(other.additionalData_);
    ownerName_.swap(other.ownerName_);
    address_.swap(other.address_);
    place_.swap(other.place_);
    header_.swap(other.header_);
    footer_.swap(other.footer_);
    ctext_.swap(other.ctext_);
}

void BaseWorkIncoming::clean()
{
    cashier_.clear();
    cashierInn_.clear();
    additionalParam_.clear();
    additionalData_.clear();
    ownerName_.clear();
    address_.clear();
    place_.clear();
    header_.clear();
    footer_.clear();
    ctext_.clear();
}

void BaseWorkIncoming::setCashier(const QString &cashier)
{
    cashier_ = cashier;
}

void BaseWorkIncoming::setCashierInn(const QString &cashierInn)
{
    cashierInn_ = cashierInn;
}

// Converted as in parseMap, but not trimmed: blanks at the ends are kept here.
void BaseWorkIncoming::setAdditionalParam(const QString &additionalParam)
{
    additionalParam_ = FormatUtils::toCp866Text(additionalParam);
}

void BaseWorkIncoming::setAdditionalData(const QByteArray &additionalData)
{
    additionalData_ = additionalData;
}

void BaseWorkIncoming::setOwnerName(const QString &ownerName)
{
    ownerName_ = FormatUtils::toCp866Text(ownerName);
}

void BaseWorkIncoming::setAddress(const QString &address)
{
    address_ = address;
}

void BaseWorkIncoming::setPlace(const QString &place)
{
    place_ = FormatUtils::toCp866Text(place);
}

void BaseWorkIncoming::setHeader(const QString &header)
{
    header_ = header;
}

void BaseWorkIncoming::setFooter(const QString &footer)
{
    footer_ = footer;
}

void BaseWorkIncoming::setCtext(const QString &ctext)
{
    ctext_ = ctext;
}

bool BaseWorkIncoming::operator==(const BaseWorkIncoming &other) const
{
    return cashier_ == other.cashier_ && cashierInn_ == other.cashierInn_
           && additionalParam_ == other.additionalParam_ && additionalData_ == other.additionalData_
           && ownerName_ == other.ownerName_ && address_ == other.address_ && place_ == other.place_
           && header_ == other.header_ && footer_ == other.footer_ && ctext_ == other.ctext_;
}

void BaseWorkIncoming::parseMap(const QVariantMap &map)
{
    const auto document = map.constFind(KEY_DOCUMENT);
    // A wrapped request is read from its "document" entry alone, and keys beside it are ignored.
    // If that entry is not a map, toMap() gives an empty one and every field ends up empty.
    if (document != map.constEnd()) {
        parseMap(document.value().toMap());
        return;
    }
    // A missing key yields an empty text, so parsing replaces all ten fields and never merges with
    // earlier content.
    const auto text = [&map](const QString &key) { return map.value(key).toString(); };

    // The cashier's name, INN and additional parameter are trimmed; the other texts keep their
    // outer blanks. Header, footer and ctext also skip the CP866 conversion and are stored exactly
    // as received.
    cashier_ = FormatUtils::toCp866Text(text(KEY_CASHIER).trimmed());
    cashierInn_ = text(KEY_CASHIER_INN).trimmed();
    additionalParam_ = FormatUtils::toCp866Text(text(KEY_ADDITIONAL_PARAM).trimmed());
    // The bytes travel as hex text: "0aff" becomes the two bytes 0A and FF, and toMap writes
    // "0aff" again. fromHex skips characters that are not hex digits instead of failing.
    additionalData_ = QByteArray::fromHex(text(KEY_ADDITIONAL_DATA).toLatin1());
    ownerName_ = FormatUtils::toCp866Text(text(KEY_OWNER_NAME));
    address_ = FormatUtils::toCp866Text(text(KEY_ADDRESS));
    place_ = FormatUtils::toCp866Text(text(KEY_PLACE));
    header_ = text(KEY_HEADER);
    footer_ = text(KEY_FOOTER);
    ctext_ = text(KEY_CTEXT);
}

QVariantMap BaseWorkIncoming::toMap() const
{
    return {
        {KEY_CASHIER, cashier_},
        {KEY_CASHIER_INN, cashierInn_},
        {KEY_ADDITIONAL_PARAM, additionalParam_},
        {KEY_ADDITIONAL_DATA, QString::fromLatin1(additionalData_.toHex())},
        {KEY_OWNER_NAME, ownerName_},
        {KEY_ADDRESS, address_},
        {KEY_PLACE, place_},
        {KEY_HEADER, header_},
        {KEY_FOOTER, footer_},
        {KEY_CTEXT, ctext_},
    };
}

// ---- BaseDoc

BaseDoc::BaseDoc(int type, QObject *parent)
    : QObject(parent),
      type_(type)
{}

void BaseDoc::setType(int type)
{
    type_ = type;
}

void BaseDoc::setDocNumber(quint32 docNumber)
{
    docNumber_ = docNumber;
}

void BaseDoc::setFiscalCode(quint32 fiscalCode)
{
    fiscalCode_ = fiscalCode;
}

void BaseDoc::setDt(const QDateTime &dt)
{
    dt_ = dt;
}

void BaseDoc::setFsNumber(const QString &fsNumber)
{
    fsNumber_ = fsNumber;
}

void BaseDoc::setIsCopy(bool isCopy)
{
    isCopy_ = isCopy;
}

void BaseDoc::setExternalId(const QString &externalId)
{
    externalId_ = externalId;
}

void BaseDoc::setClientId(const QString &clientId)
{
    clientId_ = clientId;
}

void BaseDoc::setHeader(const QString &header)
{
    header_ = header;
}

void BaseDoc::setFooter(const QString &footer)
{
    footer_ = footer;
}

void BaseDoc::setCtext(const QString &ctext)
{
    ctext_ = ctext;
}

// The transaction's own id becomes the document's external id. Both ids are replaced, even by
// empty ones.
void BaseDoc::setTransactionIds(const CoreTransaction &transaction)
{
    clientId_ = transaction.clientId();
    externalId_ = transaction.transactionId();
}

// An unknown type gives an empty text, unlike printTitle, which always returns something to print.
QString BaseDoc::typeName(int type)
{
    const char *text = findText(TYPE_NAMES, type);
    return text ? translated(text) : QString();
}

QString BaseDoc::typeName() const
{
    return typeName(type_);
}

// Type 3 gives "Кассовый чек", and as a copy the same text with "(КОПИЯ)" on a second line. A type
// without a title returns early, so it never gets the copy mark.
QString BaseDoc::printTitle() const
{
    const char *text = findText(PRINT_TITLES, type_);
    if (!text)
        return translated(NOT_A_DOCUMENT);
    return isCopy_ ? translated(text) + COPY_SUFFIX : translated(text);
}

// With clean false the records are laid over the present values, and fields without a record keep
// theirs. Records are applied in list order, so the later of two with the same tag wins. The
// parameter hides the method of the same name, hence this-> in the call.
void BaseDoc::parseTlvList(const QList<Tlv> &tlvs, bool clean)
{
    if (clean)
        this->clean();
    for (const Tlv &tlv : tlvs)
        parseFromTlv(tlv);
}

// The type and the copy flag survive: parseMap compares the type with the map's, so resetting it
// would make the object refuse its own kind of document.
void BaseDoc::clean()
{
    docNumber_ = 0;
    fiscalCode_ = 0;
    dt_ = QDateTime();
    fsNumber_.clear();
    externalId_.clear();
    clientId_.clear();
    header_.clear();
    footer_.clear();
    ctext_.clear();
}

QVariantMap BaseDoc::toMap() const
{
    // The number is stored as a signed int, and parseMap casts it back: 4294967295 is written as
    // -1 and read as 4294967295 again. The fiscal code goes out as decimal text, which holds the
    // full unsigned range without a sign. The copy flag is not written, so it does not survive a
    // round trip.
    return {
        {KEY_TYPE, type_},
        {KEY_DOC_NUMBER, int(docNumber_)},
        {KEY_FISCAL_CODE, QString::number(fiscalCode_)},
        {KEY_DT, FormatUtils::dtToFullIsoStr(dt_)},
        {KEY_FS_NUMBER, fsNumber_},
        {KEY_EXTERNAL_ID, externalId_},
        {KEY_CLIENT_ID, clientId_},
        {KEY_HEADER, header_},
        {KEY_FOOTER, footer_},
        {KEY_CTEXT, ctext_},
    };
}

// An invalid date and empty storage, external and client ids become null, so a reader can tell
// absence from a value. Header, footer and ctext stay texts even when empty.
QVariantMap BaseDoc::toExternalMap() const
{
    return {
        {KEY_TYPE, type_},
        {KEY_DOC_NUMBER, int(docNumber_)},
        {KEY_FISCAL_CODE, QString::number(fiscalCode_)},
        {KEY_DT, dt_.isValid() ? QVariant(FormatUtils::dtToFullIsoStr(dt_)) : QVariant()},
        {KEY_FS_NUMBER, textOrNull(fsNumber_)},
        {KEY_EXTERNAL_ID, textOrNull(externalId_)},
        {KEY_CLIENT_ID, textOrNull(clientId_)},
        {KEY_HEADER, header_},
        {KEY_FOOTER, footer_},
        {KEY_CTEXT, ctext_},
    };
}

void BaseDoc::parseMap(const QVariantMap &map)
{
    // A map of another type leaves the BaseDoc fields as they are. A map without a type counts as
    // type 0.
    if (map.value(KEY_TYPE).toInt() != type_)
        return;
    const auto text = [&map](const QString &key) { return map.value(key).toString(); };

    docNumber_ = static_cast<quint32>(map.value(KEY_DOC_NUMBER).toInt());
    bool ok = false;
    // Text that is not entirely a number in the 32-bit range, such as "12a", gives 0 instead of a
    // partial value.
    const uint fiscalCode = text(KEY_FISCAL_CODE).toUInt(&ok);
    fiscalCode_ = ok ? fiscalCode : 0;
    dt_ = FormatUtils::strToDt(text(KEY_DT));
    fsNumber_ = text(KEY_FS_NUMBER).trimmed();
    externalId_ = text(KEY_EXTERNAL_ID).trimmed();
    clientId_ = text(KEY_CLIENT_ID).trimmed();
    header_ = text(KEY_HEADER);
    footer_ = text(KEY_FOOTER);
    ctext_ = text(KEY_CTEXT);
}

QVariantList BaseDoc::savedFields() const
{
    return {};
}

// Each row is a map of field names to values, and setSavedField gets them one at a time as text.
// For the rows {a: 1} and {b: 2} it is called with "a", "1" and then "b", "2". A row that is not a
// map converts to an empty one and adds nothing.
void BaseDoc::setSavedFields(const QVariantList &rows)
{
    // The rows of a receipt carry the buyer's personal data, and logs go to support: only the
    // names of the fields are logged.
    QStringList names;
    for (const QVariant &row : rows)
        names << row.toMap().keys();
    qWarning().noquote() << "Restoring saved fields:" << names.join(QStringLiteral(", "));

    for (const QVariant &row : rows) {
        const QVariantMap fields = row.toMap();
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
            setSavedField(it.key(), it.value().toString());
    }
}

// The end of the parsing chain: a tag not known here is logged and changes no field, so an
// unexpected record does not stop the rest of a list from being read.
void BaseDoc::parseFromTlv(const Tlv &tlv)
{
    switch (tlv.tag()) {
    case TAG_DT:
        dt_ = tlv.toDateTime();
        break;
    case TAG_DOC_NUMBER:
        docNumber_ = tlv.toUInt32();
        break;
    case TAG_FS_NUMBER:
        // Trimmed as in parseMap, so the number is the same text whichever way the document was
        // loaded.
        fsNumber_ = tlv.toString().trimmed();
        break;
    case TAG_FISCAL_CODE:
        fiscalCode_ = tlv.toUInt32();
        break;
    default:
        qWarning().noquote().nospace() << "UNNKNOWN PARAM: " << tlv.tag() << logtab
                                       << logbinary(tlv.value(), FsCodecName.constData());
        break;
    }
}

// The result is overwritten in either case and is null after a failure. Empty text counts as a
// failure, while "{}" succeeds with an empty map, so the returned flag has to be checked, not the
// result's content.
bool BaseDoc::parseJson(const QString &text, QVariant &result) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    const bool ok = error.error == QJsonParseError::NoError;
    result = ok ? document.toVariant() : QVariant();
    return ok;
}

// ---- BaseWorkDoc

BaseWorkDoc::BaseWorkDoc(int type, QObject *parent)
    : BaseDoc(type, parent)
{}

void BaseWorkDoc::setFfd(quint8 ffd)
{
    ffd_ = ffd;
}

void BaseWorkDoc::setCycle(quint16 cycle)
{
    cycle_ = cycle;
}

// Only this setter converts the address to CP866 text; parseMap, parseFromTlv and setRegData store
// it as it comes.
void BaseWorkDoc::setAddress(const QString &address)
{
    address_ = FormatUtils::toCp866Text(address);
}

void BaseWorkDoc::setOwnerInn(const QString &ownerInn)
{
    ownerInn_ = ownerInn;
}

void BaseWorkDoc::setRegNumber(const QString &regNumber)
{
    regNumber_ = regNumber;
}

void BaseWorkDoc::setOwnerName(const QString &ownerName)
{
    ownerName_ = ownerName;
}

void BaseWorkDoc::setPlace(const QString &place)
{
    place_ = place;
}

void BaseWorkDoc::clean()
{
    BaseDoc::clean();
    // A cleaned document starts from the default format version, not from the 0 that parseMap
    // stores for an unknown one.
    ffd_ = DEFAULT_FFD;
    cycle_ = 0;
    address_.clear();
    ownerInn_.clear();
    regNumber_.clear();
    ownerName_.clear();
    place_.clear();
}

QVariantMap BaseWorkDoc::toMap() const
{
    const QVariantMap own = {
        {KEY_FFD, int(ffd_)},       {KEY_CYCLE, int(cycle_)},     {KEY_ADDRESS, address_},
        {KEY_OWNER_INN, ownerInn_}, {KEY_REG_NUMBER, regNumber_}, {KEY_OWNER_NAME, ownerName_},
        {KEY_PLACE, place_},
    };
    // The two maps have no key in common, so neither can hide a value of the other. A new key here
    // must not repeat one of BaseDoc.
    return FormatUtils::unitMaps(BaseDoc::toMap(), own);
}

QVariantMap BaseWorkDoc::toExternalMap() const
{
    // The format version is given as the text from CoreRegData::ffdText, whereas parseMap expects
    // the number that toMap writes. The cycle stays a number even when it is 0; the empty texts
    // become null.
    const QVariantMap own = {
        {KEY_FFD, CoreRegData::ffdText(ffd_)},    {KEY_CYCLE, int(cycle_)},
        {KEY_ADDRESS, textOrNull(address_)},      {KEY_OWNER_INN, textOrNull(ownerInn_)},
        {KEY_REG_NUMBER, textOrNull(regNumber_)}, {KEY_OWNER_NAME, textOrNull(ownerName_)},
        {KEY_PLACE, textOrNull(place_)},
    };
    return FormatUtils::unitMaps(BaseDoc::toExternalMap(), own);
}

void BaseWorkDoc::parseMap(const QVariantMap &map)
{
    BaseDoc::parseMap(map);
    const auto text = [&map](const QString &key) { return map.value(key).toString(); };

    const quint8 ffd = static_cast<quint8>(map.value(KEY_FFD).toUInt());
    // ffdText serves as the list of known versions: a code for which it has no text, or a missing
    // key, is stored as 0.
    ffd_ = CoreRegData::ffdText(ffd).isEmpty() ? 0 : ffd;
    cycle_ = static_cast<quint16>(map.value(KEY_CYCLE).toUInt());
    address_ = text(KEY_ADDRESS);
    ownerInn_ = text(KEY_OWNER_INN);
    regNumber_ = text(KEY_REG_NUMBER);
    ownerName_ = text(KEY_OWNER_NAME);
    place_ = text(KEY_PLACE);
}

// Takes the registration tags and passes the others on to BaseDoc, which logs those it does not
// know either. A new tag handled here must not be one that BaseDoc reads, or the base field would
// stop being filled.
void BaseWorkDoc::parseFromTlv(const Tlv &tlv)
{
    switch (tlv.tag()) {
    case TAG_ADDRESS:
        address_ = tlv.toString().trimmed();
        break;
    case TAG_OWNER_INN:
        ownerInn_ = tlv.toString().trimmed();
        break;
    case TAG_REG_NUMBER:
        regNumber_ = tlv.toString().trimmed();
        break;
    case TAG_CYCLE:
        cycle_ = static_cast<quint16>(tlv.toUInt32());
        break;
    case TAG_OWNER_NAME:
        ownerName_ = tlv.toString().trimmed();
        break;
    case TAG_PLACE:
        place_ = tlv.toString().trimmed();
        break;
    case TAG_FFD:
        ffd_ = tlv.toUInt8();
        break;
    default:
        BaseDoc::parseFromTlv(tlv);
        break;
    }
}

// The format version, INN and registration number always come from the registration data. Address,
// owner name and place are replaced only when empty or when overwrite is set: with overwrite
// false, a document whose place is "A" keeps it even if the registration says "B". The cycle is
// not touched.
void BaseWorkDoc::setRegData(const CoreRegData &regData, bool overwrite)
{
    ffd_ = regData.ffd();
    if (address_.isEmpty() || overwrite)
        address_ = regData.address();
    ownerInn_ = regData.ownerInn();
    regNumber_ = regData.regNumber();
    if (ownerName_.isEmpty() || overwrite)
        ownerName_ = regData.ownerName();
    if (place_.isEmpty() || overwrite)
        place_ = regData.place();
}

// Returns true when the record was a warning and has been used up. For any other tag both words
// stay unchanged and false is returned, so the caller can hand the record to another parser.
bool BaseWorkDoc::parseWarningTlv(const Tlv &tlv, quint32 &warnings, quint32 &ofdWarnings)
{
    quint32 bit = 0;
    switch (tlv.tag()) {
    case TAG_FS_EXPIRED:
        bit = FsExpired;
        break;
    case TAG_FS_NEAR_EXPIRED:
        bit = FsNearExpired;
        break;
    case TAG_FS_OVERFLOW:
        bit = FsOverflow;
        break;
    case TAG_OFD_TIMED_OUT:
        bit = FsOfdTimedOut;
        break;
    case TAG_OFD_WARNINGS:
        // This record carries the whole set of operator flags in one byte, so it replaces the word
        // instead of being merged into it.
        ofdWarnings = tlv.toUInt8();
        return true;
    default:
        return false;
    }
    // Each storage warning has a record of its own, so only its bit changes. A false value clears
    // the bit: with FsExpired and FsOverflow set, tag 1051 holding false leaves FsOverflow alone.
    if (tlv.toBool())
        warnings |= bit;
    else
        warnings &= ~bit;
    return true;
}

// Both words go into one flat map. That works because no name occurs in both bit tables; a name
// added to one must not exist in the other, or one flag would hide the other.
QVariantMap BaseWorkDoc::warningsMap(quint32 warnings, quint32 ofdWarnings)
{
    return FormatUtils::unitMaps(namedBitsMap(warnings, FS_WARNING_BITS),
                                 namedBitsMap(ofdWarnings, OFD_WARNING_BITS));
}
