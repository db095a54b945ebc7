/*
 * Holds the data of a registration request and converts it to and from two map forms. The internal
 * form packs the modes into one number, the external one spells them out as booleans, and parseMap
 * accepts both by looking at which keys are present. The text fields are handled through the
 * TEXT_FIELDS table, which comparison, writing, reading and reset all loop over. Reading starts
 * with a reset, so nothing of the earlier request survives.
 */
#include "data/incomingreg.h"

#include "utils/formatutils.h"

namespace {

const QString KEY_FLAGS = QStringLiteral("flags");
const QString KEY_AUTO_MODE = QStringLiteral("autoMode");
const QString KEY_OFFLINE_MODE = QStringLiteral("offlineMode");
const QString KEY_ENCRIPTION = QStringLiteral("useEncription");
const QString KEY_TAXES = QStringLiteral("taxes");
const QString KEY_ADDITIONAL_PARAM_DATA = QStringLiteral("additionalParamData");
const QString KEY_REASON = QStringLiteral("reason");
const QString KEY_REASONS = QStringLiteral("reasons");

// Bits 3, 6 and 7 of the taxes word name no system in use; a word that holds any of them
// keeps only the five valid systems.
constexpr qint32 TAXES_INVALID_BITS = 0xC8;
// 0x37 is bits 0, 1, 2, 4 and 5. A word of 0x09 holds bit 3, so it is cut to 0x01; a word with
// none of the three invalid bits is kept as read.
constexpr qint32 TAXES_VALID_BITS = 0x37;

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Takes the key names from the external map of an empty RegReasons, so they are not repeated here;
// this relies on that map listing reasons that are off. Only the presence of a key counts: a
// reason given as false still makes the top level the source.
bool namesAnyReason(const QVariantMap &map)
{
    const QVariantMap named = RegReasons().toExternalMap();
    for (auto it = named.constBegin(); it != named.constEnd(); ++it) {
        if (map.contains(it.key()))
            return true;
    }
    return false;
}

// A registration request names its reasons at the top level ("reason" or the named keys);
// the external form, as status answers carry it, nests the named reasons under "reasons".
// The nested map is read only when the top level gives no reason key at all.
RegReasons readReasons(const QVariantMap &map)
{
    if (map.contains(KEY_REASON) || namesAnyReason(map))
        return RegReasons(map);
    QVariantMap nested = map.value(KEY_REASONS).toMap();
    // Under "reasons" only the named keys are to count, so a number under "reason" is dropped
    // before reading. A missing "reasons" key gives an empty map here.
    nested.remove(KEY_REASON);
    return RegReasons(nested);
}

} // namespace

// A new text field needs a row here and a larger array size both here and in the header. Raising
// the size without adding a row would leave a null member pointer, which the loops would then use.
const IncomingReg::TextField IncomingReg::TEXT_FIELDS[13] = {
    {"address", &IncomingReg::address_, false},
    {"ofdInn", &IncomingReg::ofdInn_, false},
    {"ownerInn", &IncomingReg::ownerInn_, true},
    {"cashier", &IncomingReg::cashier_, false},
    {"boxId", &IncomingReg::boxId_, false},
    {"regNumber", &IncomingReg::regNumber_, true},
    {"ofdName", &IncomingReg::ofdName_, false},
    {"ownerName", &IncomingReg::ownerName_, false},
    {"ftsSite", &IncomingReg::ftsSite_, false},
    {"email", &IncomingReg::email_, false},
    {"place", &IncomingReg::place_, false},
    {"cashierInn", &IncomingReg::cashierInn_, false},
    {"additionalParam", &IncomingReg::additionalParam_, false},
};

IncomingReg::IncomingReg(const QVariantMap &map)
{
    // During construction a virtual call cannot reach a derived class, so a derived class has to
    // read its own keys in its own constructor.
    IncomingReg::parseMap(map);
}

bool IncomingReg::operator==(const IncomingReg &other) const
{
    if (flags_ != other.flags_ || taxes_ != other.taxes_
        || additionalParamData_ != other.additionalParamData_ || extFlags_ != other.extFlags_
        || reasons_ != other.reasons_)
        return false;
    for (const TextField &text : TEXT_FIELDS) {
        if (this->*text.field != other.*text.field)
            return false;
    }
    return true;
}

// Changes one bit and leaves the others: switching EncriptionMode off in 0x05 gives 0x01.
void IncomingReg::setModeFlag(ModeFlag flag, bool on)
{
    if (on)
        flags_ |= flag;
    else
        flags_ &= ~static_cast<quint32>(flag);
}

void IncomingReg::setTax(const fdf::Tax &tax, bool on)
{
    if (on)
        taxes_ |= tax;
    else
        taxes_ &= ~static_cast<qint32>(tax);
}

QVariantMap IncomingReg::toMap() const
{
    QVariantMap map;
    // Written as signed, so a word with bit 31 set appears as a negative number; parseMap takes
    // the low 32 bits back and restores the same word.
    map.insert(KEY_FLAGS, static_cast<qint32>(flags_));
    for (const TextField &text : TEXT_FIELDS)
        map.insert(QLatin1String(text.key), this->*text.field);
    map.insert(KEY_TAXES, taxes_);
    map.insert(KEY_ADDITIONAL_PARAM_DATA, hexText(additionalParamData_));
    map = FormatUtils::unitMaps(map, extFlags_.toMap());
    return FormatUtils::unitMaps(map, reasons_.toMap());
}

QVariantMap IncomingReg::toExternalMap() const
{
    QVariantMap map;
    for (const TextField &text : TEXT_FIELDS) {
        const QString &value = this->*text.field;
        // An empty text keeps its key with a null value. Read back, null becomes an empty string
        // again, so parseMap needs no special case.
        map.insert(QLatin1String(text.key),
                   value.isEmpty() && !text.alwaysText ? QVariant() : QVariant(value));
    }
    map.insert(KEY_TAXES, taxes_);
    map.insert(KEY_ADDITIONAL_PARAM_DATA, additionalParamData_.isEmpty()
                                              ? QVariant()
                                              : QVariant(hexText(additionalParamData_)));
    map.insert(KEY_AUTO_MODE, getAutoMode());
    map.insert(KEY_OFFLINE_MODE, getOfflineMode());
    map.insert(KEY_ENCRIPTION, getEncriptionMode());
    map = FormatUtils::unitMaps(map, extFlags_.toExternalMap());
    if (reasons_.toInt() != 0)
        map.insert(KEY_REASONS, reasons_.toExternalMap());
    return map;
}

void IncomingReg::parseMap(const QVariantMap &map)
{
    // The call is virtual, so on a derived object its own clean() runs. A derived parseMap should
    // therefore call this one before it reads its own fields, or the reset may wipe them.
    clean();

    // The presence of "flags" decides, not its value: even a null there gives 0 and the named
    // booleans are ignored.
    const auto flags = map.constFind(KEY_FLAGS);
    if (flags != map.constEnd()) {
        // The internal map writes the word as a signed integer; its low 32 bits are the word.
        flags_ = static_cast<quint32>(flags.value().toLongLong());
    } else {
        setAutoMode(map.value(KEY_AUTO_MODE).toBool());
        setOfflineMode(map.value(KEY_OFFLINE_MODE).toBool());
        setEncriptionMode(map.value(KEY_ENCRIPTION).toBool());
    }

    for (const TextField &text : TEXT_FIELDS)
        this->*text.field = map.value(QLatin1String(text.key)).toString().trimmed();

    taxes_ = map.value(KEY_TAXES).toInt();
    if (taxes_ & TAXES_INVALID_BITS)
        taxes_ &= TAXES_VALID_BITS;

    additionalParamData_ =
        QByteArray::fromHex(map.value(KEY_ADDITIONAL_PARAM_DATA).toString().trimmed().toLatin1());

    extFlags_ = RegistrationFlags1290(map);
    reasons_ = readReasons(map);
}

void IncomingReg::clean()
{
    flags_ = 0;
    for (const TextField &text : TEXT_FIELDS)
        (this->*text.field).clear();
    taxes_ = 0;
    additionalParamData_.clear();
    extFlags_ = RegistrationFlags1290();
    reasons_ = RegReasons();
}
