/*
 * Moves the registration parameters between three forms: the tagged records of the fiscal storage,
 * the internal map and the external map. parseFromTlv() fills the object one record at a time,
 * while parseMap() replaces the whole of it. The map methods, clean() and the comparison let
 * IncomingReg handle the request's fields and deal themselves with the six fields kept here. A
 * field added to the class therefore needs its place in each of them.
 */
#include "data/coreregdata.h"

#include "data/regnumber.h"
#include "fs/tlv.h"

#include <limits>

namespace {

// Text records of the report that are stored without their surrounding white space.
struct TrimmedTag
{
    quint16 tag;
    // The table mixes setters of this class with inherited ones: a pointer to a base member
    // converts implicitly to a pointer to a CoreRegData member.
    void (CoreRegData::*set)(const QString &);
};

// parseFromTlv() searches this table before its switch, so a tag listed here never reaches a case
// there. The serial needs no entry, since setSerial() trims by itself.
const TrimmedTag TRIMMED_TAGS[] = {
    {1017, &CoreRegData::setOfdInn},
    {1018, &CoreRegData::setOwnerInn},
    {1021, &CoreRegData::setCashier},
    {1036, &CoreRegData::setBoxId},
    {1037, &CoreRegData::setRegNumber},
    {1046, &CoreRegData::setOfdName},
    {1048, &CoreRegData::setOwnerName},
    {1060, &CoreRegData::setFtsSite},
    {1117, &CoreRegData::setEmail},
    {1187, &CoreRegData::setPlace},
    {1188, &CoreRegData::setRegisteredWithVersion},
    {1203, &CoreRegData::setCashierInn},
    {1274, &CoreRegData::setAdditionalParam},
};

constexpr quint16 TAG_AUTO_MODE = 1001;
constexpr quint16 TAG_OFFLINE_MODE = 1002;
constexpr quint16 TAG_ADDRESS = 1009;
constexpr quint16 TAG_SERIAL = 1013;
constexpr quint16 TAG_ENCRIPTION = 1056;
constexpr quint16 TAG_TAXES = 1062;
constexpr quint16 TAG_CASHBOX_FFD = 1189;
constexpr quint16 TAG_FS_FFD = 1190;
constexpr quint16 TAG_REASONS = 1205;
constexpr quint16 TAG_FFD = 1209;
constexpr quint16 TAG_KEYS_RESOURCE = 1213;
constexpr quint16 TAG_ADDITIONAL_PARAM_DATA = 1275;
constexpr quint16 TAG_EXT_FLAGS = 1290;

const QString KEY_SERIAL = QStringLiteral("registeredWith");
const QString KEY_FS_FFD = QStringLiteral("fsFfd");
const QString KEY_FFD = QStringLiteral("ffd");
const QString KEY_CASHBOX_FFD = QStringLiteral("cashboxFfd");
const QString KEY_VERSION = QStringLiteral("registeredWithVersion");
const QString KEY_KEYS_RESOURCE = QStringLiteral("keysResource");

// Only the known FFD codes survive a map; the value is cut to a byte first.
quint8 readFfd(const QVariantMap &map, const QString &key)
{
    // A code without a version text counts as unknown: 2 becomes 0, 3 stays 3. The texts of
    // toExternalMap() are no whole numbers, so "1.05" reads as 0 too.
    const quint8 code = static_cast<quint8>(CoreRegData::readUInt(map, key));
    return CoreRegData::ffdText(code).isEmpty() ? 0 : code;
}

} // namespace

CoreRegData::CoreRegData(const IncomingReg &request)
    : IncomingReg(request)
{}

CoreRegData::CoreRegData(const QVariantMap &map)
{
    // Virtual calls made during construction stop at this class, so a class derived from it has to
    // read its own keys in its own constructor.
    CoreRegData::parseMap(map);
}

bool CoreRegData::operator==(const CoreRegData &other) const
{
    return IncomingReg::operator==(other) && serial_ == other.serial_ && fsFfd_ == other.fsFfd_
           && ffd_ == other.ffd_ && cashboxFfd_ == other.cashboxFfd_
           && registeredWithVersion_ == other.registeredWithVersion_
           && keysResource_ == other.keysResource_;
}

quint32 CoreRegData::readUInt(const QVariantMap &map, const QString &key)
{
    bool ok = false;
    // The signed 64-bit read keeps out-of-range values recognisable until the check: cast at once,
    // -1 would turn into 4294967295 and 4294967297 into 1, whereas here both give 0.
    const qlonglong value = map.value(key).toLongLong(&ok);
    if (!ok || value < 0 || value > qlonglong(std::numeric_limits<quint32>::max()))
        return 0;
    return static_cast<quint32>(value);
}

QString CoreRegData::ffdText(quint8 code)
{
    // readFfd() takes the empty text as the mark of an unknown code, so a version added here is
    // accepted from maps as well.
    switch (code) {
    case Ffd105:
        return QStringLiteral("1.05");
    case Ffd11:
        return QStringLiteral("1.1");
    case Ffd12:
        return QStringLiteral("1.2");
    default:
        return QString();
    }
}

QVariantMap CoreRegData::toMap() const
{
    QVariantMap map = IncomingReg::toMap();
    map.insert(KEY_SERIAL, serial_);
    map.insert(KEY_FS_FFD, static_cast<uint>(fsFfd_));
    map.insert(KEY_FFD, static_cast<uint>(ffd_));
    map.insert(KEY_CASHBOX_FFD, static_cast<uint>(cashboxFfd_));
    map.insert(KEY_VERSION, registeredWithVersion_);
    map.insert(KEY_KEYS_RESOURCE, static_cast<int>(keysResource_));
    return map;
}

QVariantMap CoreRegData::toExternalMap() const
{
    QVariantMap map = IncomingReg::toExternalMap();
    map.insert(KEY_SERIAL, serial_);
    map.insert(KEY_FS_FFD, ffdText(fsFfd_));
    map.insert(KEY_FFD, ffdText(ffd_));
    map.insert(KEY_CASHBOX_FFD, ffdText(cashboxFfd_));
    map.insert(KEY_VERSION, registeredWithVersion_);
    map.insert(KEY_KEYS_RESOURCE, static_cast<int>(keysResource_));
    return map;
}

void CoreRegData::parseMap(const QVariantMap &map)
{
    // The request part resets the whole object through the most-derived clean.
    IncomingReg::parseMap(map);
    serial_ = map.value(KEY_SERIAL).toString().trimmed();
    fsFfd_ = readFfd(map, KEY_FS_FFD);
    ffd_ = readFfd(map, KEY_FFD);
    cashboxFfd_ = readFfd(map, KEY_CASHBOX_FFD);
    registeredWithVersion_ = map.value(KEY_VERSION).toString();
    keysResource_ = static_cast<quint16>(readUInt(map, KEY_KEYS_RESOURCE));
}

void CoreRegData::clean()
{
    IncomingReg::clean();
    serial_.clear();
    fsFfd_ = 0;
    ffd_ = 0;
    cashboxFfd_ = 0;
    registeredWithVersion_.clear();
    keysResource_ = 0;
}

bool CoreRegData::isValid() const
{
    if (serial_.isEmpty() || ownerInn().isEmpty() || regNumber().isEmpty())
        return false;
    // The test above looks only for empty texts; one made of blanks is cut to nothing here and
    // left for RegNumber to judge.
    return RegNumber(regNumber().trimmed(), serial_.trimmed(), ownerInn().trimmed()).isValid();
}

QString CoreRegData::toHtml() const
{
    return QString();
}

bool CoreRegData::parseFromTlv(const Tlv &tlv)
{
    CoreRegData &reg = *this;
    for (const TrimmedTag &text : TRIMMED_TAGS) {
        if (tlv.tag() == text.tag) {
            (reg.*text.set)(tlv.toString().trimmed());
            return true;
        }
    }
    switch (tlv.tag()) {
    case TAG_AUTO_MODE:
        reg.setAutoMode(tlv.toBool());
        break;
    case TAG_OFFLINE_MODE:
        reg.setOfflineMode(tlv.toBool());
        break;
    case TAG_ENCRIPTION:
        reg.setEncriptionMode(tlv.toBool());
        break;
    case TAG_ADDRESS:
        reg.setAddress(tlv.toString());
        break;
    case TAG_SERIAL:
        reg.setSerial(tlv.toString());
        break;
    case TAG_TAXES:
        // One byte holds the whole set: the general system together with patent is 0x01 | 0x20 =
        // 0x21.
        reg.setTaxes(tlv.toUInt8());
        break;
    case TAG_CASHBOX_FFD:
        reg.setCashboxFfd(tlv.toUInt8());
        break;
    case TAG_FS_FFD:
        // Codes from a record are stored unchecked. A 2 stays 2 in toMap(), shows as an empty text
        // in toExternalMap() and comes back as 0 from parseMap().
        reg.setFsFfd(tlv.toUInt8());
        break;
    case TAG_REASONS:
        // fromInt() keeps all 32 bits, also those that fdf::Reason does not name.
        reg.setReasons(QFlags<fdf::Reason>::fromInt(tlv.toUInt32()));
        break;
    case TAG_FFD:
        reg.setFfd(tlv.toUInt8());
        break;
    case TAG_KEYS_RESOURCE:
        reg.setKeysResource(tlv.toUInt16());
        break;
    case TAG_ADDITIONAL_PARAM_DATA:
        reg.setAdditionalParamData(tlv.value());
        break;
    case TAG_EXT_FLAGS:
        reg.setExtFlags(tlv.toUInt32());
        break;
    default:
        // No field has been changed at this point, so the caller may offer the record elsewhere.
        return false;
    }
    return true;
}
