/*
 * Derives from a registration request what its storage commands carry: the kind of the start
 * command, two flag bytes, the ordered list of records and the reasons word. The functions keep no
 * state, so equal requests give equal values. signsSame() relies on this: it builds the values for
 * two requests and compares them, so a change to what is sent also changes which requests count as
 * the same.
 */
#include "processing/registrationrecords.h"

#include "data/modeldata.h"
#include "data/regdata.h"
#include "utils/inn.h"

namespace {

constexpr quint16 TAG_ADDRESS = 1009;
constexpr quint16 TAG_SERIAL = 1013;
constexpr quint16 TAG_CASHIER = 1021;
constexpr quint16 TAG_CASHIER_INN = 1203;
constexpr quint16 TAG_BOX_ID = 1036;
constexpr quint16 TAG_OFD_NAME = 1046;
constexpr quint16 TAG_FTS_SITE = 1060;
constexpr quint16 TAG_EMAIL = 1117;
constexpr quint16 TAG_OWNER_NAME = 1048;
constexpr quint16 TAG_PLACE = 1187;
constexpr quint16 TAG_VERSION = 1188;
constexpr quint16 TAG_FFD = 1189;
constexpr quint16 TAG_ADDITIONAL_PARAM = 1274;
constexpr quint16 TAG_ADDITIONAL_PARAM_DATA = 1275;

} // namespace

RegistrationRecords::Kind RegistrationRecords::kind(const IncomingReg &reg)
{
    if (reg.isRegistration())
        return KindRegistration;
    if (reg.isFsChange())
        return KindFsChange;
    // Whatever is neither a first registration nor a storage change ends up here, so there is no
    // error result for an unclear request.
    return KindReRegistration;
}

// Three flags come from the request's own mode getters and the other five from its extended flags.
// Setting them by name avoids copying a word whose bits stand in another order. The result is cut
// to one byte, so a flag above bit 7 would be lost.
quint8 RegistrationRecords::modeByte(const IncomingReg &reg)
{
    const RegistrationFlags1290 &ext = reg.extFlags();
    fs::RegFlags flags;
    flags.setFlag(fs::RegFlag::Encryption, reg.getEncriptionMode());
    flags.setFlag(fs::RegFlag::Offline, reg.getOfflineMode());
    flags.setFlag(fs::RegFlag::Automatic, reg.getAutoMode());
    flags.setFlag(fs::RegFlag::ServicesOnly, ext.getServicesOnly());
    flags.setFlag(fs::RegFlag::FosaCashbox, ext.getFosaCashbox());
    flags.setFlag(fs::RegFlag::InternetOnly, ext.getInternetOnly());
    flags.setFlag(fs::RegFlag::Restaurant, ext.getRestaurant());
    flags.setFlag(fs::RegFlag::Wholesale, ext.getWholesale());
    return quint8(flags.toInt());
}

quint8 RegistrationRecords::extModeByte(const IncomingReg &reg)
{
    const RegistrationFlags1290 &ext = reg.extFlags();
    fs::ExtRegFlags flags;
    flags.setFlag(fs::ExtRegFlag::ExcisableProducts, ext.getExcisableProducts());
    flags.setFlag(fs::ExtRegFlag::GamesCashbox, ext.getGamesCashbox());
    flags.setFlag(fs::ExtRegFlag::LotteryCashbox, ext.getLotteryCashbox());
    // A printer in a vending machine counts only for a register in automatic mode.
    flags.setFlag(fs::ExtRegFlag::ExternalPrinter, reg.getAutoMode() && ext.getExternalPrinter());
    flags.setFlag(fs::ExtRegFlag::LabledProducts, ext.getLabledProducts());
    flags.setFlag(fs::ExtRegFlag::Pawnshop, ext.getPawnshop());
    flags.setFlag(fs::ExtRegFlag::Insurance, ext.getInsurance());
    flags.setFlag(fs::ExtRegFlag::AutoCashboxForLabled, ext.getAutoCashboxForLabled());
    return quint8(flags.toInt());
}

// The order of the appends is part of the result: it is the order of sending, and signsSame()
// compares the finished lists. Optional records are left out, not sent empty.
Tlv::Stlv RegistrationRecords::parameters(const IncomingReg &reg, const ModelData &model)
{
    Tlv::Stlv list;
    list.append(Tlv::fromString(TAG_ADDRESS, reg.address()));
    list.append(Tlv::fromString(TAG_SERIAL, model.serial()));
    // Outside automatic mode the cashier record is sent even when the name is empty; in automatic
    // mode it needs a name. The cashier's INN goes only with that record, and only if it is valid.
    if (!reg.getAutoMode() || !reg.cashier().isEmpty()) {
        list.append(Tlv::fromString(TAG_CASHIER, reg.cashier()));
        const Inn cashierInn(reg.cashierInn());
        if (cashierInn.isValid(false))
            list.append(Tlv::fromInn(TAG_CASHIER_INN, cashierInn));
    }
    if (reg.getAutoMode() && !reg.boxId().isEmpty())
        list.append(Tlv::fromString(TAG_BOX_ID, reg.boxId()));
    // In offline mode these three records are left out, so two offline requests that differ only
    // in one of them have equal lists.
    if (!reg.getOfflineMode()) {
        list.append(Tlv::fromString(TAG_OFD_NAME, reg.ofdName()));
        list.append(Tlv::fromString(TAG_FTS_SITE, reg.ftsSite()));
        list.append(Tlv::fromString(TAG_EMAIL, reg.email()));
    }
    list.append(Tlv::fromString(TAG_OWNER_NAME, reg.ownerName()));
    list.append(Tlv::fromString(TAG_PLACE, reg.place()));
    list.append(Tlv::fromString(TAG_VERSION, model.version()));
    list.append(Tlv::fromUInt8(TAG_FFD, FFD_1_2));
    if (!reg.additionalParam().isEmpty())
        list.append(Tlv::fromString(TAG_ADDITIONAL_PARAM, reg.additionalParam()));
    if (!reg.additionalParamData().isEmpty())
        list.append(Tlv::fromBytes(TAG_ADDITIONAL_PARAM_DATA, reg.additionalParamData()));
    return list;
}

std::optional<quint32> RegistrationRecords::commitReasons(const IncomingReg &reg, quint8 currentFfd)
{
    if (reg.isRegistration())
        return std::nullopt;
    quint32 reasons = reg.reasons().toInt();
    // The upgrade bits are joined to the request's own reasons: 0x4 becomes 0x200044. A
    // re-registration that comes with a storage change does not get them, whatever the current
    // format is.
    if (reg.isReRegistrationWithoutFsChange() && currentFfd != FFD_1_2)
        reasons |= FFD_UPGRADE_REASONS;
    return reasons;
}

bool RegistrationRecords::signsSame(const QVariantMap &first, const QVariantMap &repeat,
                                    const RegData &)
{
    const IncomingReg a(first);
    const IncomingReg b(repeat);
    // The same empty model serves both sides, so the serial and version records cannot make a
    // difference.
    const ModelData model;
    // The reasons as the commit would send them on the same storage.
    return kind(a) == kind(b) && parameters(a, model) == parameters(b, model)
           && modeByte(a) == modeByte(b) && extModeByte(a) == extModeByte(b)
           && a.taxes() == b.taxes() && a.ownerInn() == b.ownerInn()
           && a.regNumber() == b.regNumber() && a.ofdInn() == b.ofdInn()
           && commitReasons(a, FFD_1_2) == commitReasons(b, FFD_1_2);
}
