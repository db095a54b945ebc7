/*
 * Holds a registration request while a form edits it, and offers the operations that the cash
 * register's state allows. current_ is the starting point, taken from the register's status or
 * from setRegData(); request_ is the copy that the accessors read and change, and reset() makes it
 * anew from current_. Apart from setFosaCashbox(), the setters ignore a value already held and
 * otherwise store it and signal the change. preprint() and fiscalize() put the request through
 * checkRequest() and then hand it on as a map by signal; the registration itself is left to
 * whoever receives it.
 */
#include "wrappers/incomingregwrapper.h"

#include "data/cashboxstatus.h"
#include "data/ofdsettings.h"
#include "data/regnumber.h"
#include "docs/regdatavalidator.h"
#include "utils/inn.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

// onStatusChanged() writes each operation under these two keys and codeOfOperation() reads the
// code back, so label and code travel in one entry and cannot drift apart by position.
const QString IncomingRegWrapper::KEY_NAME = QStringLiteral("name");
const QString IncomingRegWrapper::KEY_CODE = QStringLiteral("code");

IncomingRegWrapper::IncomingRegWrapper(QObject *parent)
    : QObject(parent),
      status_(new CashboxStatusWrapper(this)),
      session_(new SessionWrapper(this))
{
    // The connection brings only later status changes; the direct call below covers the status
    // that exists already.
    connect(status_, &CashboxStatusWrapper::statusChanged, this,
            &IncomingRegWrapper::onStatusChanged);
    // reset() copies current_, so current_ has to be filled first; in the other order the form
    // would start from a default-constructed IncomingReg.
    onStatusChanged();
    reset();
}

IncomingRegWrapper::~IncomingRegWrapper() = default;

// Rebuilds current_ and the operation list from the present status. request_ is left alone, so a
// status change in the middle of editing keeps what was typed; the new data reaches the request
// with the next reset().
void IncomingRegWrapper::onStatusChanged()
{
    const CashboxStatus status = CashboxStatusWrapper::status();
    current_ = IncomingReg(status.regData());
    // The names are shown as they stand.
    operations_.clear();
    // There are three cases: an unfiscalized register gets two entries, a fiscalized one with its
    // shift closed gets one, and with the shift open the list stays empty, so codeOfOperation()
    // then answers 0 for every index.
    if (!status.isFiscalized()) {
        operations_ << QVariantMap{{KEY_NAME, QStringLiteral("Первичная регистрация")},
                                   {KEY_CODE, OPERATION_REGISTRATION}}
                    << QVariantMap{{KEY_NAME, QStringLiteral("Замена ФН")},
                                   {KEY_CODE, OPERATION_FS_CHANGE}};
    } else if (!status.cycleIsOpen()) {
        operations_ << QVariantMap{{KEY_NAME, QStringLiteral("Перерегистрация")},
                                   {KEY_CODE, OPERATION_REREGISTRATION}};
    }
    // Sent after every rebuild, even when the list comes out the same as before.
    emit operationsModelChanged();
}

// Parses the map into both copies, so a later reset() returns to this data as well. That lasts
// until the next status change, which fills current_ from the register again.
void IncomingRegWrapper::setRegData(QVariantMap data)
{
    current_.parseMap(data);
    request_.parseMap(data);
}

void IncomingRegWrapper::reset()
{
    request_ = current_;
    // The cashier is set after the copy, because current_ can carry the cashier of an earlier
    // registration and the copy would overwrite the one from the present session.
    request_.setCashier(session_->cashierName());
    request_.setCashierInn(SessionWrapper::cashier().inn());
}

QVariantList IncomingRegWrapper::operationsModel() const
{
    return operations_;
}

// Returns the request as edited so far, without checking it; current_ is not consulted.
QVariantMap IncomingRegWrapper::getRegData() const
{
    return request_.toMap();
}

// Turns a position in operationsModel() into its operation code. On an unfiscalized register index
// 0 gives OPERATION_REGISTRATION and index 1 OPERATION_FS_CHANGE, while -1 or 2 is out of range
// and gives 0, which callers have to take as "no operation".
int IncomingRegWrapper::codeOfOperation(int index) const
{
    if (index < 0 || index >= operations_.size())
        return 0;
    return operations_.at(index).toMap().value(KEY_CODE, 0).toInt();
}

// Validates request_ against the fs, model and registration data of the status read at this
// moment, not against current_, which setRegData() may have replaced. On failure the validator's
// message goes out through error() and the false result keeps the caller from sending its own
// signal.
bool IncomingRegWrapper::checkRequest()
{
    const CashboxStatus status = CashboxStatusWrapper::status();
    RegDataValidator validator(nullptr);
    validator.setFs(status.fs());
    validator.setModel(status.modelData());
    validator.setOldReg(status.regData());
    if (validator.validate(request_))
        return true;
    emit error(validator.lastErrorMsg());
    return false;
}

// Sends the same map after the same check as fiscalize(); only the signal differs, so the receiver
// decides what a preprint means.
void IncomingRegWrapper::preprint()
{
    if (checkRequest())
        emit needPreprint(request_.toMap());
}

// The check runs again even straight after a preprint, since the fields or the register's status
// may have changed in between.
void IncomingRegWrapper::fiscalize()
{
    if (checkRequest())
        emit needFiscalize(request_.toMap());
}

// Derives a registration number from the register's serial and the user's INN, only for a debug
// register that is not yet fiscalized. The first condition that fails emits one message and
// returns, leaving the present number in place. The result goes through setRegNumber(), so
// regNumberChanged() is emitted only if the number differs.
void IncomingRegWrapper::genRegNumber()
{
    if (!status_->isDebug()) {
        emit error(tr("Доступно только для МГМ"));
        return;
    }
    if (status_->fiscalized()) {
        emit error(tr("МГМ уже активирован"));
        return;
    }
    if (!status_->hasSerial()) {
        emit error(tr("Не задан заводской номер ККТ"));
        return;
    }
    // The INN comes from request_, so the value just typed counts. It is checked before RegNumber
    // is built, because the number is computed from it.
    if (!Inn(request_.ownerInn()).isValid(false)) {
        emit error(tr("Укажите корректный инн пользователя"));
        return;
    }
    // The rule the daemon's registration check applies to this serial and INN.
    setRegNumber(RegNumber(status_->serial(), request_.ownerInn()).value());
}

// Shared by the six tax properties: changes one bit of the tax mask and emits the signal handed
// in, or does nothing if the bit already has that state.
void IncomingRegWrapper::setTaxBit(fdf::Tax tax, bool value, Changed changed)
{
    // The comparison with 0 turns the masked value into a bool before it meets value. With taxes 6
    // and a mask of 4, 6 & 4 is 4; compared directly with true, which counts as 1, it would look
    // like a change although the bit is set.
    if (((request_.taxes() & tax) != 0) == value)
        return;
    request_.setTax(tax, value);
    // The signal is called through a pointer to member, which lets one helper serve several
    // properties; each setter must therefore pass the signal that belongs to its own bit.
    emit(this->*changed)();
}

// Works like setTaxBit(), on the extended flags. Its early return ends only this helper, so a
// caller such as setFosaCashbox() goes on with its own steps.
void IncomingRegWrapper::setExtBit(fdf::RegFlag1290 flag, bool value, Changed changed)
{
    if (((request_.extFlags().flags() & flag) != 0) == value)
        return;
    request_.setExtFlag(flag, value);
    emit(this->*changed)();
}

// Works like setTaxBit(), on the re-registration reasons, whose flags are taken as a quint32
// before the mask is applied.
void IncomingRegWrapper::setReasonBit(fdf::Reason reason, bool value, Changed changed)
{
    if (((quint32(request_.reasons().flags()) & reason) != 0) == value)
        return;
    request_.setReason(reason, value);
    emit(this->*changed)();
}

bool IncomingRegWrapper::autoMode() const
{
    return request_.getAutoMode();
}

// The plain field setters follow this pattern: compare, store, signal. Returning on an equal value
// stops a two-way binding from signalling back and forth.
void IncomingRegWrapper::setAutoMode(bool value)
{
    if (request_.getAutoMode() == value)
        return;
    request_.setAutoMode(value);
    emit autoModeChanged();
}

bool IncomingRegWrapper::offlineMode() const
{
    return request_.getOfflineMode();
}

void IncomingRegWrapper::setOfflineMode(bool value)
{
    if (request_.getOfflineMode() == value)
        return;
    request_.setOfflineMode(value);
    emit offlineModeChanged();
}

bool IncomingRegWrapper::encriptionMode() const
{
    return request_.getEncriptionMode();
}

void IncomingRegWrapper::setEncriptionMode(bool value)
{
    if (request_.getEncriptionMode() == value)
        return;
    request_.setEncriptionMode(value);
    emit encriptionModeChanged();
}

QString IncomingRegWrapper::address() const
{
    return request_.address();
}

void IncomingRegWrapper::setAddress(const QString &value)
{
    if (request_.address() == value)
        return;
    request_.setAddress(value);
    emit addressChanged();
}

QString IncomingRegWrapper::ofdInn() const
{
    return request_.ofdInn();
}

// The name lookup comes after the equality check, so setting the same INN again keeps an operator
// name edited by hand. A new INN that is invalid or not in SUPPORTED_OFD also leaves the old name
// standing, while a known one overwrites it.
void IncomingRegWrapper::setOfdInn(const QString &value)
{
    if (request_.ofdInn() == value)
        return;
    request_.setOfdInn(value);
    emit ofdInnChanged();
    // A known operator gives its name.
    if (Inn(value).isValid(false) && OfdSettings::SUPPORTED_OFD.contains(value))
        setOfdName(OfdSettings::SUPPORTED_OFD.value(value).shortName());
}

QString IncomingRegWrapper::userInn() const
{
    return request_.ownerInn();
}

// Takes any text; validity is judged in genRegNumber() and checkRequest(). A number generated
// earlier comes from the INN held at that time and is not recomputed here.
void IncomingRegWrapper::setUserInn(const QString &value)
{
    if (request_.ownerInn() == value)
        return;
    request_.setOwnerInn(value);
    emit userInnChanged();
}

QString IncomingRegWrapper::cashier() const
{
    return request_.cashier();
}

// Overrides the session's cashier for this request only; the next reset() puts the session's name
// back.
void IncomingRegWrapper::setCashier(const QString &value)
{
    if (request_.cashier() == value)
        return;
    request_.setCashier(value);
    emit cashierChanged();
}

QString IncomingRegWrapper::boxId() const
{
    return request_.boxId();
}

void IncomingRegWrapper::setBoxId(const QString &value)
{
    if (request_.boxId() == value)
        return;
    request_.setBoxId(value);
    emit boxIdChanged();
}

QString IncomingRegWrapper::regNumber() const
{
    return request_.regNumber();
}

// Reached both from the form and from genRegNumber(); the text is stored as given, with no check
// of its form here.
void IncomingRegWrapper::setRegNumber(const QString &value)
{
    if (request_.regNumber() == value)
        return;
    request_.setRegNumber(value);
    emit regNumberChanged();
}

QString IncomingRegWrapper::ofdName() const
{
    return request_.ofdName();
}

// Also called by setOfdInn() when it recognises the operator, so the name can change without the
// user touching it.
void IncomingRegWrapper::setOfdName(const QString &value)
{
    if (request_.ofdName() == value)
        return;
    request_.setOfdName(value);
    emit ofdNameChanged();
}

QString IncomingRegWrapper::userName() const
{
    return request_.ownerName();
}

void IncomingRegWrapper::setUserName(const QString &value)
{
    if (request_.ownerName() == value)
        return;
    request_.setOwnerName(value);
    emit userNameChanged();
}

QString IncomingRegWrapper::ftsSite() const
{
    return request_.ftsSite();
}

void IncomingRegWrapper::setFtsSite(const QString &value)
{
    if (request_.ftsSite() == value)
        return;
    request_.setFtsSite(value);
    emit ftsSiteChanged();
}

QString IncomingRegWrapper::email() const
{
    return request_.email();
}

void IncomingRegWrapper::setEmail(const QString &value)
{
    if (request_.email() == value)
        return;
    request_.setEmail(value);
    emit emailChanged();
}

QString IncomingRegWrapper::place() const
{
    return request_.place();
}

void IncomingRegWrapper::setPlace(const QString &value)
{
    if (request_.place() == value)
        return;
    request_.setPlace(value);
    emit placeChanged();
}

QString IncomingRegWrapper::cashierInn() const
{
    return request_.cashierInn();
}

// Independent of setCashier(): changing the name does not look up an INN, so the two have to be
// set as a pair. reset() restores both from the session.
void IncomingRegWrapper::setCashierInn(const QString &value)
{
    if (request_.cashierInn() == value)
        return;
    request_.setCashierInn(value);
    emit cashierInnChanged();
}

QString IncomingRegWrapper::additionalParam() const
{
    return request_.additionalParam();
}

void IncomingRegWrapper::setAdditionalParam(const QString &value)
{
    if (request_.additionalParam() == value)
        return;
    request_.setAdditionalParam(value);
    emit additionalParamChanged();
}

// Shows the bytes as lower-case hex, two digits each: the bytes 10 and 255 read as "0aff". Missing
// data gives a null string.
QString IncomingRegWrapper::additionalParamData() const
{
    if (request_.additionalParamData().isNull())
        return QString();
    return QString::fromLatin1(request_.additionalParamData().toHex());
}

// fromHex() skips characters that are not hex digits, so "0A FF" and "0aff" both give the bytes 10
// and 255. Text without any hex digit gives an empty array, which equals a null one, so clearing a
// value that is already missing emits nothing.
void IncomingRegWrapper::setAdditionalParamData(const QString &value)
{
    // Compared as bytes: both letter cases of one value are the same value.
    const QByteArray bytes = QByteArray::fromHex(value.toLatin1());
    if (bytes == request_.additionalParamData())
        return;
    request_.setAdditionalParamData(bytes);
    emit additionalParamDataChanged();
}

// Each tax property is a view of one bit in request_.taxes(), so the form and the map sent on
// cannot disagree about it.
bool IncomingRegWrapper::allowBasic() const
{
    return (request_.taxes() & fdf::TaxOsn) != 0;
}

// Touches only its own bit through setTaxBit(), so several tax systems can be on together; no
// setter here switches another off.
void IncomingRegWrapper::setAllowBasic(bool value)
{
    setTaxBit(fdf::TaxOsn, value, &IncomingRegWrapper::allowBasicChanged);
}

bool IncomingRegWrapper::allowSimpleProfit() const
{
    return (request_.taxes() & fdf::TaxUsnIncome) != 0;
}

void IncomingRegWrapper::setAllowSimpleProfit(bool value)
{
    setTaxBit(fdf::TaxUsnIncome, value, &IncomingRegWrapper::allowSimpleProfitChanged);
}

bool IncomingRegWrapper::allowSimpleProfitExpense() const
{
    return (request_.taxes() & fdf::TaxUsnIncomeExpense) != 0;
}

void IncomingRegWrapper::setAllowSimpleProfitExpense(bool value)
{
    setTaxBit(fdf::TaxUsnIncomeExpense, value,
              &IncomingRegWrapper::allowSimpleProfitExpenseChanged);
}

bool IncomingRegWrapper::allowSingleOnImputedProfit() const
{
    return (request_.taxes() & fdf::TaxEnvd) != 0;
}

void IncomingRegWrapper::setAllowSingleOnImputedProfit(bool value)
{
    setTaxBit(fdf::TaxEnvd, value, &IncomingRegWrapper::allowSingleOnImputedProfitChanged);
}

bool IncomingRegWrapper::allowSingleAgriculturalTax() const
{
    return (request_.taxes() & fdf::TaxEshn) != 0;
}

void IncomingRegWrapper::setAllowSingleAgriculturalTax(bool value)
{
    setTaxBit(fdf::TaxEshn, value, &IncomingRegWrapper::allowSingleAgriculturalTaxChanged);
}

bool IncomingRegWrapper::allowPatentSystemOfTaxation() const
{
    return (request_.taxes() & fdf::TaxPatent) != 0;
}

void IncomingRegWrapper::setAllowPatentSystemOfTaxation(bool value)
{
    setTaxBit(fdf::TaxPatent, value, &IncomingRegWrapper::allowPatentSystemOfTaxationChanged);
}

// From here on the properties are views of single extended flags. Their setters drop the "allow"
// prefix: allowExternalPrinter is written by setExternalPrinter().
bool IncomingRegWrapper::allowExternalPrinter() const
{
    return request_.extFlags().getExternalPrinter();
}

void IncomingRegWrapper::setExternalPrinter(bool value)
{
    setExtBit(fdf::ExternalPrinter, value, &IncomingRegWrapper::allowExternalPrinterChanged);
}

bool IncomingRegWrapper::allowFosaCashbox() const
{
    return request_.extFlags().getFosaCashbox();
}

// Turning this flag on also turns on ServicesOnly, while turning it off leaves ServicesOnly as it
// stands. The second step runs even if this flag was on already, so a ServicesOnly cleared by hand
// comes back when true is set again.
void IncomingRegWrapper::setFosaCashbox(bool value)
{
    setExtBit(fdf::FosaCashbox, value, &IncomingRegWrapper::allowFosaCashboxChanged);
    // A strict-reporting-form system sells services only: asked again each time it is set.
    if (!value)
        return;
    // Set directly and not through setServicesOnly(), which would return without a signal if the
    // flag were on already; here the signal goes out every time.
    request_.setExtFlag(fdf::ServicesOnly, true);
    emit allowServicesOnlyChanged();
}

bool IncomingRegWrapper::allowInternetOnly() const
{
    return request_.extFlags().getInternetOnly();
}

void IncomingRegWrapper::setInternetOnly(bool value)
{
    setExtBit(fdf::InternetOnly, value, &IncomingRegWrapper::allowInternetOnlyChanged);
}

bool IncomingRegWrapper::allowExcisableProducts() const
{
    return request_.extFlags().getExcisableProducts();
}

void IncomingRegWrapper::setExcisableProducts(bool value)
{
    setExtBit(fdf::ExcisableProducts, value, &IncomingRegWrapper::allowExcisableProductsChanged);
}

bool IncomingRegWrapper::allowLabledProducts() const
{
    return request_.extFlags().getLabledProducts();
}

void IncomingRegWrapper::setLabledProducts(bool value)
{
    setExtBit(fdf::LabledProducts, value, &IncomingRegWrapper::allowLabledProductsChanged);
}

bool IncomingRegWrapper::allowServicesOnly() const
{
    return request_.extFlags().getServicesOnly();
}

// Can clear the flag while FosaCashbox stays on; nothing here ties the two together in this
// direction.
void IncomingRegWrapper::setServicesOnly(bool value)
{
    setExtBit(fdf::ServicesOnly, value, &IncomingRegWrapper::allowServicesOnlyChanged);
}

bool IncomingRegWrapper::allowGamesCashbox() const
{
    return request_.extFlags().getGamesCashbox();
}

void IncomingRegWrapper::setGamesCashbox(bool value)
{
    setExtBit(fdf::GamesCashbox, value, &IncomingRegWrapper::allowGamesCashboxChanged);
}

bool IncomingRegWrapper::allowLotteryCashbox() const
{
    return request_.extFlags().getLotteryCashbox();
}

void IncomingRegWrapper::setLotteryCashbox(bool value)
{
    setExtBit(fdf::LotteryCashbox, value, &IncomingRegWrapper::allowLotteryCashboxChanged);
}

bool IncomingRegWrapper::allowPawnshop() const
{
    return request_.extFlags().getPawnshop();
}

void IncomingRegWrapper::setPawnshop(bool value)
{
    setExtBit(fdf::Pawnshop, value, &IncomingRegWrapper::allowPawnshopChanged);
}

bool IncomingRegWrapper::allowInsurance() const
{
    return request_.extFlags().getInsurance();
}

void IncomingRegWrapper::setInsurance(bool value)
{
    setExtBit(fdf::Insurance, value, &IncomingRegWrapper::allowInsuranceChanged);
}

bool IncomingRegWrapper::allowAutoCashboxForLabled() const
{
    return request_.extFlags().getAutoCashboxForLabled();
}

// The signal carries an extra "Cashbox" in its name compared with the property, which matters when
// connecting to it by name.
void IncomingRegWrapper::setAutoCashboxForLabled(bool value)
{
    setExtBit(fdf::AutoCashboxForLabled, value,
              &IncomingRegWrapper::allowAutoCashboxForLabledCashboxChanged);
}

bool IncomingRegWrapper::allowRestaurant() const
{
    return request_.extFlags().getRestaurant();
}

void IncomingRegWrapper::setRestaurant(bool value)
{
    setExtBit(fdf::Restaurant, value, &IncomingRegWrapper::allowRestaurantChanged);
}

bool IncomingRegWrapper::allowWholesale() const
{
    return request_.extFlags().getWholesale();
}

void IncomingRegWrapper::setWholesale(bool value)
{
    setExtBit(fdf::Wholesale, value, &IncomingRegWrapper::allowWholesaleChanged);
}

// The reason properties read single bits of request_.reasons(). They are set by the form; nothing
// in this class derives them by comparing request_ with current_.
bool IncomingRegWrapper::reasonFsChange() const
{
    return request_.reasons().getFsChange();
}

// As with the extended flags, the setter lacks the property's prefix: reasonFsChange is written by
// setFsChange().
void IncomingRegWrapper::setFsChange(bool value)
{
    setReasonBit(fdf::FsChange, value, &IncomingRegWrapper::reasonFsChangeChanged);
}

bool IncomingRegWrapper::reasonOfdChange() const
{
    return request_.reasons().getOfdChange();
}

void IncomingRegWrapper::setOfdChange(bool value)
{
    setReasonBit(fdf::OfdChange, value, &IncomingRegWrapper::reasonOfdChangeChanged);
}

bool IncomingRegWrapper::reasonUserNameChange() const
{
    return request_.reasons().getUserNameChange();
}

void IncomingRegWrapper::setUserNameChange(bool value)
{
    setReasonBit(fdf::UserNameChange, value, &IncomingRegWrapper::reasonUserNameChangeChanged);
}

bool IncomingRegWrapper::reasonAddressChange() const
{
    return request_.reasons().getAddressChange();
}

void IncomingRegWrapper::setAddressChange(bool value)
{
    setReasonBit(fdf::AddressChange, value, &IncomingRegWrapper::reasonAddressChangeChanged);
}

bool IncomingRegWrapper::reasonOfflineToOnline() const
{
    return request_.reasons().getOfflineToOnline();
}

// Records the reason only: it does not call setOfflineMode(), so the mode itself has to be changed
// separately. Nor does it clear the opposite reason, OnlineToOffline, which has a bit of its own.
void IncomingRegWrapper::setOfflineToOnline(bool value)
{
    setReasonBit(fdf::OfflineToOnline, value, &IncomingRegWrapper::reasonOfflineToOnlineChanged);
}

bool IncomingRegWrapper::reasonOnlineToOffline() const
{
    return request_.reasons().getOnlineToOffline();
}

void IncomingRegWrapper::setOnlineToOffline(bool value)
{
    setReasonBit(fdf::OnlineToOffline, value, &IncomingRegWrapper::reasonOnlineToOfflineChanged);
}

bool IncomingRegWrapper::reasonCashboxVersionChange() const
{
    return request_.reasons().getCashboxVersionChange();
}

void IncomingRegWrapper::setCashboxVersionChange(bool value)
{
    setReasonBit(fdf::CashboxVersionChange, value,
                 &IncomingRegWrapper::reasonCashboxVersionChangeChanged);
}

bool IncomingRegWrapper::reasonTaxesChange() const
{
    return request_.reasons().getTaxesChange();
}

void IncomingRegWrapper::setTaxesChange(bool value)
{
    setReasonBit(fdf::TaxesChange, value, &IncomingRegWrapper::reasonTaxesChangeChanged);
}

bool IncomingRegWrapper::reasonBoxIdChange() const
{
    return request_.reasons().getBoxIdChange();
}

void IncomingRegWrapper::setBoxIdChange(bool value)
{
    setReasonBit(fdf::BoxIdChange, value, &IncomingRegWrapper::reasonBoxIdChangeChanged);
}

bool IncomingRegWrapper::reasonAutoToSingle() const
{
    return request_.reasons().getAutoToSingle();
}

void IncomingRegWrapper::setAutoToSingle(bool value)
{
    setReasonBit(fdf::AutoToSingle, value, &IncomingRegWrapper::reasonAutoToSingleChanged);
}

bool IncomingRegWrapper::reasonSingleToAuto() const
{
    return request_.reasons().getSingleToAuto();
}

void IncomingRegWrapper::setSingleToAuto(bool value)
{
    setReasonBit(fdf::SingleToAuto, value, &IncomingRegWrapper::reasonSingleToAutoChanged);
}

bool IncomingRegWrapper::reasonBasicToFosa() const
{
    return request_.reasons().getBasicToFosa();
}

// Separate from setFosaCashbox(): the reason states the transition, the extended flag the
// resulting state, and neither setter calls the other.
void IncomingRegWrapper::setBasicToFosa(bool value)
{
    setReasonBit(fdf::BasicToFosa, value, &IncomingRegWrapper::reasonBasicToFosaChanged);
}

bool IncomingRegWrapper::reasonFosaToBasic() const
{
    return request_.reasons().getFosaToBasic();
}

void IncomingRegWrapper::setFosaToBasic(bool value)
{
    setReasonBit(fdf::FosaToBasic, value, &IncomingRegWrapper::reasonFosaToBasicChanged);
}

bool IncomingRegWrapper::reasonInternetToBasic() const
{
    return request_.reasons().getInternetToBasic();
}

void IncomingRegWrapper::setInternetToBasic(bool value)
{
    setReasonBit(fdf::InternetToBasic, value, &IncomingRegWrapper::reasonInternetToBasicChanged);
}

bool IncomingRegWrapper::reasonBasicToInternet() const
{
    return request_.reasons().getBasicToInternet();
}

void IncomingRegWrapper::setBasicToInternet(bool value)
{
    setReasonBit(fdf::BasicToInternet, value, &IncomingRegWrapper::reasonBasicToInternetChanged);
}

bool IncomingRegWrapper::reasonGamesToBasic() const
{
    return request_.reasons().getGamesToBasic();
}

void IncomingRegWrapper::setGamesToBasic(bool value)
{
    setReasonBit(fdf::GamesToBasic, value, &IncomingRegWrapper::reasonGamesToBasicChanged);
}

bool IncomingRegWrapper::reasonBasicToGames() const
{
    return request_.reasons().getBasicToGames();
}

void IncomingRegWrapper::setBasicToGames(bool value)
{
    setReasonBit(fdf::BasicToGames, value, &IncomingRegWrapper::reasonBasicToGamesChanged);
}

bool IncomingRegWrapper::reasonLotteryToBasic() const
{
    return request_.reasons().getLotteryToBasic();
}

void IncomingRegWrapper::setLotteryToBasic(bool value)
{
    setReasonBit(fdf::LotteryToBasic, value, &IncomingRegWrapper::reasonLotteryToBasicChanged);
}

bool IncomingRegWrapper::reasonBasicToLottery() const
{
    return request_.reasons().getBasicToLottery();
}

void IncomingRegWrapper::setBasicToLottery(bool value)
{
    setReasonBit(fdf::BasicToLottery, value, &IncomingRegWrapper::reasonBasicToLotteryChanged);
}

bool IncomingRegWrapper::reasonFFDChange() const
{
    return request_.reasons().getFFDChange();
}

void IncomingRegWrapper::setFFDChange(bool value)
{
    setReasonBit(fdf::FfdChange, value, &IncomingRegWrapper::reasonFFDChangeChanged);
}

bool IncomingRegWrapper::reasonAnotherReasons() const
{
    return request_.reasons().getAnotherReasons();
}

// One more bit beside the named reasons; setting it does not clear them here, so it can accompany
// any of them.
void IncomingRegWrapper::setAnotherReasons(bool value)
{
    setReasonBit(fdf::AnotherReasons, value, &IncomingRegWrapper::reasonAnotherReasonsChanged);
}
