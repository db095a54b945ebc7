#ifndef REGISTRATIONFLAGS1290_H
#define REGISTRATIONFLAGS1290_H

#include "data/fdfconstants.h"

#include <QFlags>
#include <QVariantMap>

namespace fs {

// The fiscal storage's register flag byte, as the registration command sends it and the
// archive copy of a registration report returns it.
enum class RegFlag : quint8 {
    Encryption = 0x01,
    Offline = 0x02,
    Automatic = 0x04,
    ServicesOnly = 0x08,
    FosaCashbox = 0x10,
    InternetOnly = 0x20,
    Restaurant = 0x40,
    Wholesale = 0x80
};
using RegFlags = QFlags<RegFlag>;

// The fiscal storage's extended register flag byte.
enum class ExtRegFlag : quint8 {
    ExcisableProducts = 0x01,
    GamesCashbox = 0x02,
    LotteryCashbox = 0x04,
    ExternalPrinter = 0x08,
    LabledProducts = 0x10,
    Pawnshop = 0x20,
    Insurance = 0x40,
    AutoCashboxForLabled = 0x80
};
using ExtRegFlags = QFlags<ExtRegFlag>;

} // namespace fs

Q_DECLARE_OPERATORS_FOR_FLAGS(fs::RegFlags)
Q_DECLARE_OPERATORS_FOR_FLAGS(fs::ExtRegFlags)

// The register's conditions of use: the word of fiscal tag 1290, bit for bit. Bits without a
// name are kept as they are and travel with the word.
class RegistrationFlags1290
{
public:
    RegistrationFlags1290() = default;
    RegistrationFlags1290(quint32 flags);
    explicit RegistrationFlags1290(const QVariantMap &map);
    RegistrationFlags1290(const RegistrationFlags1290 &other) = default;
    RegistrationFlags1290(RegistrationFlags1290 &&other) noexcept = default;
    ~RegistrationFlags1290() = default;

    RegistrationFlags1290 &operator=(const RegistrationFlags1290 &other) = default;
    RegistrationFlags1290 &operator=(RegistrationFlags1290 &&other) noexcept = default;

    const quint32 &flags() const { return flags_; }
    quint32 toInt() const { return flags_; }

    void setFlags(quint32 flags);
    // Rebuilds the word from the storage's register and extended register flag bytes; the
    // register byte's mode bits (encryption, offline, automatic) do not belong to the word.
    void setFlags(const QFlags<fs::RegFlag> &regFlags, const QFlags<fs::ExtRegFlag> &extFlags);
    void setFlag(const fdf::RegFlag1290 &mask, bool on);

    bool getExternalPrinter() const { return test(fdf::ExternalPrinter); }
    void setExternalPrinter(bool on) { setFlag(fdf::ExternalPrinter, on); }
    bool getFosaCashbox() const { return test(fdf::FosaCashbox); }
    void setFosaCashbox(bool on) { setFlag(fdf::FosaCashbox, on); }
    bool getInternetOnly() const { return test(fdf::InternetOnly); }
    void setInternetOnly(bool on) { setFlag(fdf::InternetOnly, on); }
    bool getExcisableProducts() const { return test(fdf::ExcisableProducts); }
    void setExcisableProducts(bool on) { setFlag(fdf::ExcisableProducts, on); }
    bool getLabledProducts() const { return test(fdf::LabledProducts); }
    void setLabledProducts(bool on) { setFlag(fdf::LabledProducts, on); }
    bool getServicesOnly() const { return test(fdf::ServicesOnly); }
    void setServicesOnly(bool on) { setFlag(fdf::ServicesOnly, on); }
    bool getGamesCashbox() const { return test(fdf::GamesCashbox); }
    void setGamesCashbox(bool on) { setFlag(fdf::GamesCashbox, on); }
    bool getLotteryCashbox() const { return test(fdf::LotteryCashbox); }
    void setLotteryCashbox(bool on) { setFlag(fdf::LotteryCashbox, on); }
    bool getPawnshop() const { return test(fdf::Pawnshop); }
    void setPawnshop(bool on) { setFlag(fdf::Pawnshop, on); }
    bool getInsurance() const { return test(fdf::Insurance); }
    void setInsurance(bool on) { setFlag(fdf::Insurance, on); }
    bool getAutoCashboxForLabled() const { return test(fdf::AutoCashboxForLabled); }
    void setAutoCashboxForLabled(bool on) { setFlag(fdf::AutoCashboxForLabled, on); }
    bool getRestaurant() const { return test(fdf::Restaurant); }
    void setRestaurant(bool on) { setFlag(fdf::Restaurant, on); }
    bool getWholesale() const { return test(fdf::Wholesale); }
    void setWholesale(bool on) { setFlag(fdf::Wholesale, on); }

    bool operator==(const RegistrationFlags1290 &other) const { return flags_ == other.flags_; }
    bool operator!=(const RegistrationFlags1290 &other) const { return flags_ != other.flags_; }

    // "extFlags" when present, alone; otherwise the ten named booleans, an absent one clear.
    void parseMap(const QVariantMap &map);
    // {"extFlags": the word as a signed 32-bit integer}
    QVariantMap toMap() const;
    // The ten named booleans; the conditions without a key are left out.
    QVariantMap toExternalMap() const;

private:
    bool test(fdf::RegFlag1290 bit) const { return (flags_ & bit) != 0; }

    quint32 flags_ = 0;
};

#endif // REGISTRATIONFLAGS1290_H
