#ifndef INCOMINGREG_H
#define INCOMINGREG_H

#include "data/fdfconstants.h"
#include "data/registrationflags1290.h"
#include "data/regreasons.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// A registration or re-registration request of the register with its fiscal storage. Every
// field carries the value of one fiscal tag; the class itself checks nothing. Registration
// data classes derive from it and extend the map forms and the reset.
class IncomingReg
{
public:
    // Bits of the mode word.
    enum ModeFlag : quint32 {
        AutoMode = 0x01, // tag 1001
        OfflineMode = 0x02, // tag 1002
        EncriptionMode = 0x04 // tag 1056
    };

    IncomingReg() = default;
    explicit IncomingReg(const QVariantMap &map);
    IncomingReg(const IncomingReg &other) = default;
    IncomingReg(IncomingReg &&other) noexcept = default;
    virtual ~IncomingReg() = default;

    IncomingReg &operator=(const IncomingReg &other) = default;
    IncomingReg &operator=(IncomingReg &&other) noexcept = default;

    bool operator==(const IncomingReg &other) const;
    bool operator!=(const IncomingReg &other) const { return !(*this == other); }

    // Internal map: the mode word under "flags", the condition word under "extFlags" and the
    // reasons as unsigned decimal text under "reason".
    virtual QVariantMap toMap() const;
    // The map for API clients: the mode and the conditions as named booleans, the reasons as
    // a nested map of named booleans under "reasons" when there are any, empty texts as null
    // (but for "ownerInn" and "regNumber").
    virtual QVariantMap toExternalMap() const;
    // Reads either form; the request afterwards holds only what the map gives.
    virtual void parseMap(const QVariantMap &map);
    // Every field back to empty or 0.
    virtual void clean();

    bool getAutoMode() const { return (flags_ & AutoMode) != 0; }
    void setAutoMode(bool on) { setModeFlag(AutoMode, on); }
    bool getOfflineMode() const { return (flags_ & OfflineMode) != 0; }
    void setOfflineMode(bool on) { setModeFlag(OfflineMode, on); }
    bool getEncriptionMode() const { return (flags_ & EncriptionMode) != 0; }
    void setEncriptionMode(bool on) { setModeFlag(EncriptionMode, on); }
    const quint32 &flags() const { return flags_; }
    void setFlags(quint32 flags) { flags_ = flags; }

    const QString &address() const { return address_; }
    void setAddress(const QString &address) { address_ = address; }
    const QString &ofdInn() const { return ofdInn_; }
    void setOfdInn(const QString &ofdInn) { ofdInn_ = ofdInn; }
    const QString &ownerInn() const { return ownerInn_; }
    void setOwnerInn(const QString &ownerInn) { ownerInn_ = ownerInn; }
    const QString &cashier() const { return cashier_; }
    void setCashier(const QString &cashier) { cashier_ = cashier; }
    const QString &boxId() const { return boxId_; }
    void setBoxId(const QString &boxId) { boxId_ = boxId; }
    const QString &regNumber() const { return regNumber_; }
    void setRegNumber(const QString &regNumber) { regNumber_ = regNumber; }
    const QString &ofdName() const { return ofdName_; }
    void setOfdName(const QString &ofdName) { ofdName_ = ofdName; }
    const QString &ownerName() const { return ownerName_; }
    void setOwnerName(const QString &ownerName) { ownerName_ = ownerName; }
    const QString &ftsSite() const { return ftsSite_; }
    void setFtsSite(const QString &ftsSite) { ftsSite_ = ftsSite; }
    const QString &email() const { return email_; }
    void setEmail(const QString &email) { email_ = email; }
    const QString &place() const { return place_; }
    void setPlace(const QString &place) { place_ = place; }
    const QString &cashierInn() const { return cashierInn_; }
    void setCashierInn(const QString &cashierInn) { cashierInn_ = cashierInn; }
    const QString &additionalParam() const { return additionalParam_; }
    void setAdditionalParam(const QString &additionalParam) { additionalParam_ = additionalParam; }

    // The taxation systems, one fdf::Tax bit each.
    qint32 taxes() const { return taxes_; }
    void setTaxes(qint32 taxes) { taxes_ = taxes; }
    void setTax(const fdf::Tax &tax, bool on);

    const QByteArray &additionalParamData() const { return additionalParamData_; }
    void setAdditionalParamData(const QByteArray &data) { additionalParamData_ = data; }

    const RegistrationFlags1290 &extFlags() const { return extFlags_; }
    RegistrationFlags1290 &extFlags() { return extFlags_; }
    void setExtFlags(const RegistrationFlags1290 &extFlags) { extFlags_ = extFlags; }
    void setExtFlags(quint32 extFlags) { extFlags_.setFlags(extFlags); }
    void setExtFlag(fdf::RegFlag1290 flag, bool on) { extFlags_.setFlag(flag, on); }

    const RegReasons &reasons() const { return reasons_; }
    RegReasons &reasons() { return reasons_; }
    void setReasons(const RegReasons &reasons) { reasons_ = reasons; }
    void setReasons(const QFlags<fdf::Reason> &reasons) { reasons_.setFlags(reasons); }
    void setReason(fdf::Reason reason, bool on) { reasons_.setReason(reason, on); }

    // The kind of request, from the reasons alone; exactly one of the three holds.
    // No reason: a first registration.
    bool isRegistration() const { return reasons_.isRegistration(); }
    // A re-registration with a new fiscal storage.
    bool isFsChange() const { return reasons_.isFsChange(); }
    // Any other re-registration.
    bool isReRegistrationWithoutFsChange() const
    {
        return reasons_.isReRegistrationWithoutFsChange();
    }

private:
    // A text field with its map key; the external map writes an empty text as null unless
    // the field is always a text.
    struct TextField
    {
        const char *key;
        QString IncomingReg::*field;
        bool alwaysText;
    };
    static const TextField TEXT_FIELDS[13];

    void setModeFlag(ModeFlag flag, bool on);

    quint32 flags_ = 0;
    QString address_;
    QString ofdInn_;
    QString ownerInn_;
    QString cashier_;
    QString boxId_;
    QString regNumber_;
    QString ofdName_;
    QString ownerName_;
    QString ftsSite_;
    qint32 taxes_ = 0;
    QString email_;
    QString place_;
    QString cashierInn_;
    QString additionalParam_;
    QByteArray additionalParamData_;
    RegistrationFlags1290 extFlags_;
    RegReasons reasons_;
};

#endif // INCOMINGREG_H
