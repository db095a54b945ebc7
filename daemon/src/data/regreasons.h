/*
 * Holds the set of re-registration reasons as one flag word and answers what kind of registration
 * it stands for. The named getters and setters are thin wrappers that go through test and
 * setReason, so the word is the only state. The map forms are read and written in the source file,
 * and reading a map replaces the reasons held before when the map has the single-word key.
 */
#ifndef REGREASONS_H
#define REGREASONS_H

#include "data/fdfconstants.h"

#include <QFlags>
#include <QVariantMap>

// The reasons for a re-registration: the word of fiscal tag 1205, bit for bit. An empty word
// means an initial registration. Bits without a name are kept and travel with the word.
class RegReasons
{
public:
    RegReasons() = default;
    // Not explicit, so a set of flags can be passed where a RegReasons is expected.
    RegReasons(const QFlags<fdf::Reason> &flags);
    // Starts from an empty word and then reads the map through parseMap.
    explicit RegReasons(const QVariantMap &map);
    RegReasons(const RegReasons &other) = default;
    RegReasons(RegReasons &&other) noexcept = default;
    ~RegReasons() = default;

    RegReasons &operator=(const RegReasons &other) = default;
    RegReasons &operator=(RegReasons &&other) noexcept = default;

    // Refers to the member itself, so it follows later changes and must not outlive the object.
    const QFlags<fdf::Reason> &flags() const { return flags_; }
    quint32 toInt() const { return flags_.toInt(); }

    // Replaces the whole word, while setReason changes only the bits of one reason.
    void setFlags(const QFlags<fdf::Reason> &flags);
    // Setting a reason that is already set, or clearing one that is not, leaves the word as it
    // was.
    void setReason(fdf::Reason reason, bool on);

    // No reason: an initial registration.
    bool isRegistration() const { return toInt() == 0; }
    // A re-registration with a new fiscal storage.
    bool isFsChange() const { return getFsChange(); }
    // Together with isRegistration and isFsChange this splits the words three ways, with one of
    // them true for a given word: 0 is a registration, a word with FsChange is a storage change
    // whatever else it holds, and the rest land here.
    bool isReRegistrationWithoutFsChange() const { return toInt() != 0 && !getFsChange(); }

    bool getFsChange() const { return test(fdf::FsChange); }
    void setFsChange(bool on) { setReason(fdf::FsChange, on); }
    bool getOfdChange() const { return test(fdf::OfdChange); }
    void setOfdChange(bool on) { setReason(fdf::OfdChange, on); }
    bool getUserNameChange() const { return test(fdf::UserNameChange); }
    void setUserNameChange(bool on) { setReason(fdf::UserNameChange, on); }
    bool getAddressChange() const { return test(fdf::AddressChange); }
    void setAddressChange(bool on) { setReason(fdf::AddressChange, on); }
    bool getOfflineToOnline() const { return test(fdf::OfflineToOnline); }
    // Opposite directions are separate reasons. Setting this one does not clear OnlineToOffline,
    // so a caller switching direction clears the other itself; the same goes for the other pairs
    // below.
    void setOfflineToOnline(bool on) { setReason(fdf::OfflineToOnline, on); }
    bool getOnlineToOffline() const { return test(fdf::OnlineToOffline); }
    void setOnlineToOffline(bool on) { setReason(fdf::OnlineToOffline, on); }
    bool getCashboxVersionChange() const { return test(fdf::CashboxVersionChange); }
    void setCashboxVersionChange(bool on) { setReason(fdf::CashboxVersionChange, on); }
    bool getTaxesChange() const { return test(fdf::TaxesChange); }
    void setTaxesChange(bool on) { setReason(fdf::TaxesChange, on); }
    bool getBoxIdChange() const { return test(fdf::BoxIdChange); }
    void setBoxIdChange(bool on) { setReason(fdf::BoxIdChange, on); }
    bool getAutoToSingle() const { return test(fdf::AutoToSingle); }
    void setAutoToSingle(bool on) { setReason(fdf::AutoToSingle, on); }
    bool getSingleToAuto() const { return test(fdf::SingleToAuto); }
    void setSingleToAuto(bool on) { setReason(fdf::SingleToAuto, on); }
    bool getBasicToFosa() const { return test(fdf::BasicToFosa); }
    void setBasicToFosa(bool on) { setReason(fdf::BasicToFosa, on); }
    bool getFosaToBasic() const { return test(fdf::FosaToBasic); }
    void setFosaToBasic(bool on) { setReason(fdf::FosaToBasic, on); }
    bool getInternetToBasic() const { return test(fdf::InternetToBasic); }
    void setInternetToBasic(bool on) { setReason(fdf::InternetToBasic, on); }
    bool getBasicToInternet() const { return test(fdf::BasicToInternet); }
    void setBasicToInternet(bool on) { setReason(fdf::BasicToInternet, on); }
    bool getGamesToBasic() const { return test(fdf::GamesToBasic); }
    void setGamesToBasic(bool on) { setReason(fdf::GamesToBasic, on); }
    bool getBasicToGames() const { return test(fdf::BasicToGames); }
    void setBasicToGames(bool on) { setReason(fdf::BasicToGames, on); }
    bool getLotteryToBasic() const { return test(fdf::LotteryToBasic); }
    void setLotteryToBasic(bool on) { setReason(fdf::LotteryToBasic, on); }
    bool getBasicToLottery() const { return test(fdf::BasicToLottery); }
    void setBasicToLottery(bool on) { setReason(fdf::BasicToLottery, on); }
    bool getFFDChange() const { return test(fdf::FfdChange); }
    void setFFDChange(bool on) { setReason(fdf::FfdChange, on); }
    bool getAnotherReasons() const { return test(fdf::AnotherReasons); }
    void setAnotherReasons(bool on) { setReason(fdf::AnotherReasons, on); }

    // Compares whole words, so a difference in an unnamed bit makes two objects unequal.
    bool operator==(const RegReasons &other) const { return flags_ == other.flags_; }
    bool operator!=(const RegReasons &other) const { return flags_ != other.flags_; }

    // "reason" when present, alone, as unsigned decimal text; otherwise the named booleans,
    // an absent one clear.
    void parseMap(const QVariantMap &map);
    // {"reason": the word as unsigned decimal text}
    QVariantMap toMap() const;
    // The twenty-one named booleans.
    QVariantMap toExternalMap() const;

private:
    // testFlag wants all the bits of the given reason to be set, not just some of them.
    bool test(fdf::Reason reason) const { return flags_.testFlag(reason); }

    // A default-built QFlags is empty, so a new object reads as an initial registration.
    QFlags<fdf::Reason> flags_;
};

#endif // REGREASONS_H
