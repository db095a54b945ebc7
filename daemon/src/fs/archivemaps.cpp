/*
 * Turns decoded archive documents into QVariantMap form. baseMap or ticketMap starts a new map,
 * while the add functions write one document kind's fields into the map the caller passes in, and
 * nothing is kept between calls. The external flag changes both the keys that appear and the types
 * of their values, so calls that fill the same map need the same flag to give one consistent form.
 * Flag words are expanded by RegistrationFlags1290 and RegReasons, whose maps are merged into the
 * caller's.
 */
#include "fs/archivemaps.h"

#include "data/coreregdata.h"
#include "data/registrationflags1290.h"
#include "data/regreasons.h"
#include "utils/formatutils.h"

namespace archivemaps {

namespace {

constexpr quint8 MODE_ENCRYPTION = 0x01;
constexpr quint8 MODE_OFFLINE = 0x02;
constexpr quint8 MODE_AUTOMATIC = 0x04;

// Two lower-case hex digits a byte: the bytes 0A FF give "0aff", and an empty array gives an empty
// string.
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QVariant nullIfInvalid(const QDateTime &dt)
{
    return dt.isValid() ? QVariant(FormatUtils::dtToFullIsoStr(dt)) : QVariant();
}

} // namespace

QVariantMap baseMap(const Base &base, bool external)
{
    QVariantMap map;
    map.insert(KEY_TYPE, static_cast<int>(base.type));
    map.insert(KEY_DOC_NUMBER, static_cast<uint>(base.docNumber));
    map.insert(KEY_DT, FormatUtils::dtToFullIsoStr(base.docDt));
    // The external form shows absence as null: a zero fiscal sign, an empty ticket, an invalid
    // ticket date-time. The internal form writes the value as it is, and the types differ as well:
    // hasTicket is a bool here and 1 or 0 below.
    if (external) {
        map.insert(KEY_HAS_TICKET, base.hasTicket);
        map.insert(KEY_FISCAL_CODE,
                   base.fiscalCode == 0 ? QVariant() : QVariant(QString::number(base.fiscalCode)));
        map.insert(KEY_FFD, CoreRegData::ffdText(base.ffd));
        map.insert(KEY_TICKET, base.ticket.isEmpty() ? QVariant() : QVariant(hex(base.ticket)));
        map.insert(KEY_TICKET_DT, nullIfInvalid(base.ticketDt));
    } else {
        map.insert(KEY_HAS_TICKET, base.hasTicket ? 1 : 0);
        map.insert(KEY_FISCAL_CODE, QString::number(base.fiscalCode));
        map.insert(KEY_FFD, static_cast<int>(base.ffd));
        map.insert(KEY_TICKET, hex(base.ticket));
        map.insert(KEY_TICKET_DT, FormatUtils::dtToFullIsoStr(base.ticketDt));
    }
    return map;
}

void addRegistration(QVariantMap &map, const archivelayout::Registration &r, bool external)
{
    map.insert(KEY_OWNER_INN, r.ownerInn);
    map.insert(KEY_REG_NUMBER, r.regNumber);
    map.insert(KEY_TAXES, static_cast<int>(r.taxes));
    const bool longForm = r.ffd == archivelayout::FFD_12;
    if (!external) {
        map.insert(KEY_MODE, static_cast<int>(r.mode));
        if (longForm) {
            map.insert(KEY_EXT_FLAGS, static_cast<int>(r.extFlags));
            map.insert(KEY_OFD_INN, r.ofdInn);
        }
        return;
    }
    // A mode of 0x06 gives autoMode and offlineMode true and useEncription false.
    map.insert(KEY_AUTO_MODE, (r.mode & MODE_AUTOMATIC) != 0);
    map.insert(KEY_OFFLINE_MODE, (r.mode & MODE_OFFLINE) != 0);
    map.insert(KEY_USE_ENCRIPTION, (r.mode & MODE_ENCRYPTION) != 0);
    if (longForm) {
        RegistrationFlags1290 flags;
        flags.setFlags(fs::RegFlags::fromInt(r.mode), fs::ExtRegFlags::fromInt(r.extFlags));
        map = FormatUtils::unitMaps(map, flags.toExternalMap());
        // Inserted after the merge, so that no key of the merged flags can replace it.
        map.insert(KEY_OFD_INN, (r.mode & MODE_OFFLINE) ? QVariant() : QVariant(r.ofdInn));
    }
}

void addReRegistration(QVariantMap &map, quint8 ffd, quint8 reason, quint32 reasons, bool external)
{
    const bool longForm = ffd == archivelayout::FFD_12;
    if (external && longForm) {
        map = FormatUtils::unitMaps(
            map,
            RegReasons(QFlags<fdf::Reason>::fromInt(static_cast<int>(reasons))).toExternalMap());
        return;
    }
    // Both branches convert to quint32, so the one-byte reason is printed as a number, 3 as "3",
    // and not as a character.
    map.insert(KEY_REASON, QString::number(longForm && !external ? reasons : reason));
}

void addCheck(QVariantMap &map, int receiptType, const FixNumber &amount, bool external)
{
    map.insert(KEY_RECEIPT_TYPE, receiptType);
    map.insert(KEY_AMOUNT, external ? QVariant(amount.toString()) : QVariant(amount.toMap()));
}

void addCycle(QVariantMap &map, quint16 cycle)
{
    map.insert(KEY_CYCLE, static_cast<int>(cycle));
}

void addCycleState(QVariantMap &map, quint32 notSendedDocs, const QDateTime &firstNotSendedDocDt,
                   bool external)
{
    map.insert(KEY_NOT_SENDED_DOCS, static_cast<uint>(notSendedDocs));
    map.insert(KEY_FIRST_NOT_SENDED_DOC_DT,
               external ? nullIfInvalid(firstNotSendedDocDt)
                        : QVariant(FormatUtils::dtToFullIsoStr(firstNotSendedDocDt)));
}

QVariantMap ticketMap(qint64 docNumber, const QDateTime &dt, const QByteArray &sign)
{
    QVariantMap map;
    map.insert(KEY_DOC_NUMBER, static_cast<int>(docNumber));
    map.insert(KEY_DT, FormatUtils::dtToFullIsoStr(dt));
    map.insert(KEY_SIGN, hex(sign));
    return map;
}

} // namespace archivemaps
