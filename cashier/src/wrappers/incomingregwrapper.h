/*
 * Presents one registration request to a dialog as Qt properties and passes it on by signal. The
 * dialog writes a field through the WRITE method of its property and reads it again when the
 * NOTIFY signal of that property fires, so a setter that changes a value has to emit that signal.
 * The request itself lives in request_. Nothing is printed or sent here: preprint() and
 * fiscalize() lead to needPreprint() or needFiscalize(), which carry the request as a map, or to
 * error() when it is refused. The owner therefore has to connect all three before the dialog is
 * used.
 */
#ifndef INCOMINGREGWRAPPER_H
#define INCOMINGREGWRAPPER_H

#include "data/fdfconstants.h"
#include "data/incomingreg.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Only named here, as the class holds plain pointers to both; a source file that calls into either
// needs its header. IncomingReg, in contrast, is stored by value, so data/incomingreg.h has to be
// included in full.
class CashboxStatusWrapper;
class SessionWrapper;

// The registration request of the registration dialog as properties: every field, tax system,
// condition of use and re-registration reason. It offers the operations the register's state
// allows, makes a registration number for a debug storage and checks the request before it
// asks for it to be printed or sent.
class IncomingRegWrapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList operationsModel READ operationsModel NOTIFY operationsModelChanged)
    Q_PROPERTY(bool autoMode READ autoMode WRITE setAutoMode NOTIFY autoModeChanged)
    Q_PROPERTY(bool offlineMode READ offlineMode WRITE setOfflineMode NOTIFY offlineModeChanged)
    Q_PROPERTY(bool encriptionMode READ encriptionMode WRITE setEncriptionMode NOTIFY
                   encriptionModeChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString ofdInn READ ofdInn WRITE setOfdInn NOTIFY ofdInnChanged)
    Q_PROPERTY(QString userInn READ userInn WRITE setUserInn NOTIFY userInnChanged)
    Q_PROPERTY(QString cashier READ cashier WRITE setCashier NOTIFY cashierChanged)
    Q_PROPERTY(QString boxId READ boxId WRITE setBoxId NOTIFY boxIdChanged)
    Q_PROPERTY(QString regNumber READ regNumber WRITE setRegNumber NOTIFY regNumberChanged)
    Q_PROPERTY(QString ofdName READ ofdName WRITE setOfdName NOTIFY ofdNameChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString ftsSite READ ftsSite WRITE setFtsSite NOTIFY ftsSiteChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString place READ place WRITE setPlace NOTIFY placeChanged)
    Q_PROPERTY(QString cashierInn READ cashierInn WRITE setCashierInn NOTIFY cashierInnChanged)
    Q_PROPERTY(QString additionalParam READ additionalParam WRITE setAdditionalParam NOTIFY
                   additionalParamChanged)
    Q_PROPERTY(QString additionalParamData READ additionalParamData WRITE setAdditionalParamData
                   NOTIFY additionalParamDataChanged)
    Q_PROPERTY(bool allowBasic READ allowBasic WRITE setAllowBasic NOTIFY allowBasicChanged)
    Q_PROPERTY(bool allowSimpleProfit READ allowSimpleProfit WRITE setAllowSimpleProfit NOTIFY
                   allowSimpleProfitChanged)
    Q_PROPERTY(bool allowSimpleProfitExpense READ allowSimpleProfitExpense WRITE
                   setAllowSimpleProfitExpense NOTIFY allowSimpleProfitExpenseChanged)
    Q_PROPERTY(bool allowSingleOnImputedProfit READ allowSingleOnImputedProfit WRITE
                   setAllowSingleOnImputedProfit NOTIFY allowSingleOnImputedProfitChanged)
    Q_PROPERTY(bool allowSingleAgriculturalTax READ allowSingleAgriculturalTax WRITE
                   setAllowSingleAgriculturalTax NOTIFY allowSingleAgriculturalTaxChanged)
    Q_PROPERTY(bool allowPatentSystemOfTaxation READ allowPatentSystemOfTaxation WRITE
                   setAllowPatentSystemOfTaxation NOTIFY allowPatentSystemOfTaxationChanged)
    Q_PROPERTY(bool allowExternalPrinter READ allowExternalPrinter WRITE setExternalPrinter NOTIFY
                   allowExternalPrinterChanged)
    Q_PROPERTY(bool allowFosaCashbox READ allowFosaCashbox WRITE setFosaCashbox NOTIFY
                   allowFosaCashboxChanged)
    Q_PROPERTY(bool allowInternetOnly READ allowInternetOnly WRITE setInternetOnly NOTIFY
                   allowInternetOnlyChanged)
    Q_PROPERTY(bool allowExcisableProducts READ allowExcisableProducts WRITE setExcisableProducts
                   NOTIFY allowExcisableProductsChanged)
    Q_PROPERTY(bool allowLabledProducts READ allowLabledProducts WRITE setLabledProducts NOTIFY
                   allowLabledProductsChanged)
    Q_PROPERTY(bool allowServicesOnly READ allowServicesOnly WRITE setServicesOnly NOTIFY
                   allowServicesOnlyChanged)
    Q_PROPERTY(bool allowGamesCashbox READ allowGamesCashbox WRITE setGamesCashbox NOTIFY
                   allowGamesCashboxChanged)
    Q_PROPERTY(bool allowLotteryCashbox READ allowLotteryCashbox WRITE setLotteryCashbox NOTIFY
                   allowLotteryCashboxChanged)
    Q_PROPERTY(bool allowPawnshop READ allowPawnshop WRITE setPawnshop NOTIFY allowPawnshopChanged)
    Q_PROPERTY(
        bool allowInsurance READ allowInsurance WRITE setInsurance NOTIFY allowInsuranceChanged)
    Q_PROPERTY(bool allowAutoCashboxForLabled READ allowAutoCashboxForLabled WRITE
                   setAutoCashboxForLabled NOTIFY allowAutoCashboxForLabledCashboxChanged)
    Q_PROPERTY(
        bool allowRestaurant READ allowRestaurant WRITE setRestaurant NOTIFY allowRestaurantChanged)
    Q_PROPERTY(
        bool allowWholesale READ allowWholesale WRITE setWholesale NOTIFY allowWholesaleChanged)
    Q_PROPERTY(
        bool reasonFsChange READ reasonFsChange WRITE setFsChange NOTIFY reasonFsChangeChanged)
    Q_PROPERTY(
        bool reasonOfdChange READ reasonOfdChange WRITE setOfdChange NOTIFY reasonOfdChangeChanged)
    Q_PROPERTY(bool reasonUserNameChange READ reasonUserNameChange WRITE setUserNameChange NOTIFY
                   reasonUserNameChangeChanged)
    Q_PROPERTY(bool reasonAddressChange READ reasonAddressChange WRITE setAddressChange NOTIFY
                   reasonAddressChangeChanged)
    Q_PROPERTY(bool reasonOfflineToOnline READ reasonOfflineToOnline WRITE setOfflineToOnline NOTIFY
                   reasonOfflineToOnlineChanged)
    Q_PROPERTY(bool reasonOnlineToOffline READ reasonOnlineToOffline WRITE setOnlineToOffline NOTIFY
                   reasonOnlineToOfflineChanged)
    Q_PROPERTY(bool reasonCashboxVersionChange READ reasonCashboxVersionChange WRITE
                   setCashboxVersionChange NOTIFY reasonCashboxVersionChangeChanged)
    Q_PROPERTY(bool reasonTaxesChange READ reasonTaxesChange WRITE setTaxesChange NOTIFY
                   reasonTaxesChangeChanged)
    Q_PROPERTY(bool reasonBoxIdChange READ reasonBoxIdChange WRITE setBoxIdChange NOTIFY
                   reasonBoxIdChangeChanged)
    Q_PROPERTY(bool reasonAutoToSingle READ reasonAutoToSingle WRITE setAutoToSingle NOTIFY
                   reasonAutoToSingleChanged)
    Q_PROPERTY(bool reasonSingleToAuto READ reasonSingleToAuto WRITE setSingleToAuto NOTIFY
                   reasonSingleToAutoChanged)
    Q_PROPERTY(bool reasonBasicToFosa READ reasonBasicToFosa WRITE setBasicToFosa NOTIFY
                   reasonBasicToFosaChanged)
    Q_PROPERTY(bool reasonFosaToBasic READ reasonFosaToBasic WRITE setFosaToBasic NOTIFY
                   reasonFosaToBasicChanged)
    Q_PROPERTY(bool reasonInternetToBasic READ reasonInternetToBasic WRITE setInternetToBasic NOTIFY
                   reasonInternetToBasicChanged)
    Q_PROPERTY(bool reasonBasicToInternet READ reasonBasicToInternet WRITE setBasicToInternet NOTIFY
                   reasonBasicToInternetChanged)
    Q_PROPERTY(bool reasonGamesToBasic READ reasonGamesToBasic WRITE setGamesToBasic NOTIFY
                   reasonGamesToBasicChanged)
    Q_PROPERTY(bool reasonBasicToGames READ reasonBasicToGames WRITE setBasicToGames NOTIFY
                   reasonBasicToGamesChanged)
    Q_PROPERTY(bool reasonLotteryToBasic READ reasonLotteryToBasic WRITE setLotteryToBasic NOTIFY
                   reasonLotteryToBasicChanged)
    Q_PROPERTY(bool reasonBasicToLottery READ reasonBasicToLottery WRITE setBasicToLottery NOTIFY
                   reasonBasicToLotteryChanged)
    Q_PROPERTY(
        bool reasonFFDChange READ reasonFFDChange WRITE setFFDChange NOTIFY reasonFFDChangeChanged)
    Q_PROPERTY(bool reasonAnotherReasons READ reasonAnotherReasons WRITE setAnotherReasons NOTIFY
                   reasonAnotherReasonsChanged)
public:
    // Unlike the int codes below, these two strings are built at run time and are defined in one
    // source file. They must not be read from the static initialiser of another source file, since
    // the order between the two is not fixed.
    static const QString KEY_NAME;
    static const QString KEY_CODE;
    // The operations: a first registration, a re-registration with a new storage, another
    // re-registration.
    static constexpr int OPERATION_REGISTRATION = 0;
    // These are codes, not positions in operationsModel. If the list held only the codes 1 and 2,
    // index 0 would stand for 1, so a choice in the view has to go through codeOfOperation(). The
    // 0 above is also its answer for an index outside the list, such as -1 for no selection; a
    // caller who must tell the two apart has to check the index first.
    static constexpr int OPERATION_FS_CHANGE = 1;
    static constexpr int OPERATION_REREGISTRATION = 2;

    // The parent has no default, so each creator must name one. With a parent, the QObject tree
    // deletes the wrapper; with nullptr that is left to the creator. QML cannot create the object
    // as an element of its own, because that needs a constructor callable without arguments.
    explicit IncomingRegWrapper(QObject *parent);
    ~IncomingRegWrapper() override;

    // Returned by value, which is cheap because Qt lists share their data until one side changes
    // it. The view works on that snapshot until operationsModelChanged() makes it read again.
    QVariantList operationsModel() const;
    bool autoMode() const;
    // A plain public method, as are setOfflineMode() and setUserInn(), while the other setters are
    // slots. QML can assign the property, but it cannot call these three by name, since they are
    // neither slots nor Q_INVOKABLE.
    void setAutoMode(bool value);
    bool offlineMode() const;
    void setOfflineMode(bool value);
    // The spelling is part of the property name, which QML looks up at run time. Correcting it in
    // C++ alone still builds, and the binding then fails only when the dialog is opened. The same
    // goes for the names with Labled.
    bool encriptionMode() const;
    QString address() const;
    QString ofdInn() const;
    QString userInn() const;
    void setUserInn(const QString &value);
    QString cashier() const;
    QString boxId() const;
    QString regNumber() const;
    QString ofdName() const;
    QString userName() const;
    QString ftsSite() const;
    QString email() const;
    QString place() const;
    QString cashierInn() const;
    QString additionalParam() const;
    // The bytes as lower-case hexadecimal text.
    QString additionalParamData() const;
    // The flag getters come in three runs, in the order of the properties: the tax systems, the
    // conditions of use from allowExternalPrinter() on, and the reasons from reasonFsChange() on.
    bool allowBasic() const;
    bool allowSimpleProfit() const;
    bool allowSimpleProfitExpense() const;
    bool allowSingleOnImputedProfit() const;
    bool allowSingleAgriculturalTax() const;
    bool allowPatentSystemOfTaxation() const;
    // From here on a setter drops the prefix of its getter: allowExternalPrinter() goes with
    // setExternalPrinter() and reasonFsChange() with setFsChange(), whereas the tax systems above
    // keep it, as in setAllowBasic().
    bool allowExternalPrinter() const;
    bool allowFosaCashbox() const;
    bool allowInternetOnly() const;
    bool allowExcisableProducts() const;
    bool allowLabledProducts() const;
    bool allowServicesOnly() const;
    bool allowGamesCashbox() const;
    bool allowLotteryCashbox() const;
    bool allowPawnshop() const;
    bool allowInsurance() const;
    bool allowAutoCashboxForLabled() const;
    bool allowRestaurant() const;
    bool allowWholesale() const;
    bool reasonFsChange() const;
    bool reasonOfdChange() const;
    bool reasonUserNameChange() const;
    bool reasonAddressChange() const;
    // Several reasons come as two opposite directions, each with its own property, setter and
    // signal. A view that shows both has to listen to both signals, and a move from offline to
    // online belongs to this one, not to the next.
    bool reasonOfflineToOnline() const;
    bool reasonOnlineToOffline() const;
    bool reasonCashboxVersionChange() const;
    bool reasonTaxesChange() const;
    bool reasonBoxIdChange() const;
    bool reasonAutoToSingle() const;
    bool reasonSingleToAuto() const;
    bool reasonBasicToFosa() const;
    bool reasonFosaToBasic() const;
    bool reasonInternetToBasic() const;
    bool reasonBasicToInternet() const;
    bool reasonGamesToBasic() const;
    bool reasonBasicToGames() const;
    bool reasonLotteryToBasic() const;
    bool reasonBasicToLottery() const;
    bool reasonFFDChange() const;
    bool reasonAnotherReasons() const;

    // The map is a copy, and QML sees it as a JavaScript object. Changing that object does not
    // change the request; edits go back through the properties or setRegData().
    Q_INVOKABLE QVariantMap getRegData() const;
    // The code of the operation at the index; 0 outside the list.
    Q_INVOKABLE int codeOfOperation(int index) const;

signals:
    // The change signals down to reasonAnotherReasonsChanged() carry no value, so a receiver calls
    // the getter for the new one. Their common empty signature is also what lets them be passed as
    // Changed to the private helpers; a signal with an argument would not fit.
    void operationsModelChanged();
    void autoModeChanged();
    void offlineModeChanged();
    void encriptionModeChanged();
    void addressChanged();
    void ofdInnChanged();
    void userInnChanged();
    void cashierChanged();
    void boxIdChanged();
    void regNumberChanged();
    void ofdNameChanged();
    void userNameChanged();
    void ftsSiteChanged();
    void emailChanged();
    void placeChanged();
    void cashierInnChanged();
    void additionalParamChanged();
    void additionalParamDataChanged();
    void allowBasicChanged();
    void allowSimpleProfitChanged();
    void allowSimpleProfitExpenseChanged();
    void allowSingleOnImputedProfitChanged();
    void allowSingleAgriculturalTaxChanged();
    void allowPatentSystemOfTaxationChanged();
    void allowExternalPrinterChanged();
    void allowFosaCashboxChanged();
    void allowInternetOnlyChanged();
    void allowExcisableProductsChanged();
    void allowLabledProductsChanged();
    void allowServicesOnlyChanged();
    void allowGamesCashboxChanged();
    void allowLotteryCashboxChanged();
    void allowPawnshopChanged();
    void allowInsuranceChanged();
    // This name has one more Cashbox than its property, allowAutoCashboxForLabled. The Q_PROPERTY
    // line names it explicitly, so both must be changed together, and a C++ connect() has to use
    // this longer form.
    void allowAutoCashboxForLabledCashboxChanged();
    void allowRestaurantChanged();
    void allowWholesaleChanged();
    void reasonFsChangeChanged();
    void reasonOfdChangeChanged();
    void reasonUserNameChangeChanged();
    void reasonAddressChangeChanged();
    void reasonOfflineToOnlineChanged();
    void reasonOnlineToOfflineChanged();
    void reasonCashboxVersionChangeChanged();
    void reasonTaxesChangeChanged();
    void reasonBoxIdChangeChanged();
    void reasonAutoToSingleChanged();
    void reasonSingleToAutoChanged();
    void reasonBasicToFosaChanged();
    void reasonFosaToBasicChanged();
    void reasonInternetToBasicChanged();
    void reasonBasicToInternetChanged();
    void reasonGamesToBasicChanged();
    void reasonBasicToGamesChanged();
    void reasonLotteryToBasicChanged();
    void reasonBasicToLotteryChanged();
    void reasonFFDChangeChanged();
    void reasonAnotherReasonsChanged();
    // The text explains a refusal, which comes in place of needPreprint() or needFiscalize(), so a
    // receiver that waits for one of those has to handle this signal as well.
    void error(const QString &msg);
    void needPreprint(const QVariantMap &reg);
    // Has the same payload type as needPreprint(), so only the signal itself tells the receiver
    // which of the two was asked for. One slot connected to both would lose that difference. The
    // reference is valid during a direct call; a queued connection receives its own copy.
    void needFiscalize(const QVariantMap &reg);

public slots:
    // Takes its own copy of the map, so working on it leaves the caller's untouched. No single
    // signal stands for the whole request: after a change of many fields at once, here or in
    // reset(), each property whose value moved needs its own signal, or its field goes on showing
    // the old value.
    void setRegData(QVariantMap data);
    void reset();
    // Takes no data, like fiscalize(): both work on the request already held. Text that a field
    // has not yet assigned to its property is not part of it, so the dialog must commit its fields
    // before the call.
    void preprint();
    void fiscalize();
    // Returns nothing; the number made is read through the regNumber property, like one typed by
    // hand.
    void genRegNumber();
    void setEncriptionMode(bool value);
    void setAddress(const QString &value);
    void setOfdInn(const QString &value);
    void setCashier(const QString &value);
    void setBoxId(const QString &value);
    void setRegNumber(const QString &value);
    void setOfdName(const QString &value);
    void setUserName(const QString &value);
    void setFtsSite(const QString &value);
    void setEmail(const QString &value);
    void setPlace(const QString &value);
    void setCashierInn(const QString &value);
    void setAdditionalParam(const QString &value);
    // The getter answers in lower-case hexadecimal, two digits a byte, so a field bound to the
    // property shows the bytes 0A and FF as 0aff.
    void setAdditionalParamData(const QString &value);
    void setAllowBasic(bool value);
    void setAllowSimpleProfit(bool value);
    void setAllowSimpleProfitExpense(bool value);
    void setAllowSingleOnImputedProfit(bool value);
    void setAllowSingleAgriculturalTax(bool value);
    void setAllowPatentSystemOfTaxation(bool value);
    void setExternalPrinter(bool value);
    void setFosaCashbox(bool value);
    void setInternetOnly(bool value);
    void setExcisableProducts(bool value);
    void setLabledProducts(bool value);
    void setServicesOnly(bool value);
    void setGamesCashbox(bool value);
    void setLotteryCashbox(bool value);
    void setPawnshop(bool value);
    void setInsurance(bool value);
    void setAutoCashboxForLabled(bool value);
    void setRestaurant(bool value);
    void setWholesale(bool value);
    void setFsChange(bool value);
    void setOfdChange(bool value);
    void setUserNameChange(bool value);
    void setAddressChange(bool value);
    void setOfflineToOnline(bool value);
    void setOnlineToOffline(bool value);
    void setCashboxVersionChange(bool value);
    void setTaxesChange(bool value);
    void setBoxIdChange(bool value);
    void setAutoToSingle(bool value);
    void setSingleToAuto(bool value);
    void setBasicToFosa(bool value);
    void setFosaToBasic(bool value);
    void setInternetToBasic(bool value);
    void setBasicToInternet(bool value);
    void setGamesToBasic(bool value);
    void setBasicToGames(bool value);
    void setLotteryToBasic(bool value);
    void setBasicToLottery(bool value);
    void setFFDChange(bool value);
    void setAnotherReasons(bool value);

private slots:
    // Which operations may be offered depends on the register's state, so a list made earlier can
    // be out of date after a status change.
    void onStatusChanged();

private:
    using Changed = void (IncomingRegWrapper::*)();
    // The three helpers have one shape: the flag, its new state and the signal of the property
    // concerned, given as a member pointer. A setter must pass its own signal. Any other change
    // signal compiles just as well, since they all have the type Changed, but then the wrong field
    // is refreshed and the right one stays stale.
    void setTaxBit(fdf::Tax tax, bool value, Changed changed);
    void setExtBit(fdf::RegFlag1290 flag, bool value, Changed changed);
    void setReasonBit(fdf::Reason reason, bool value, Changed changed);
    // The request checked against the register's state; a refusal emits error.
    bool checkRequest();

    // Both registrations are held by value, so they live exactly as long as the wrapper and need
    // no null check.
    IncomingReg current_;
    IncomingReg request_;
    // Null until it is assigned, as is session_, so neither may be used before that. A raw pointer
    // frees nothing by itself: the object needs a QObject parent or an explicit delete.
    CashboxStatusWrapper *status_ = nullptr;
    SessionWrapper *session_ = nullptr;
    // A position in this list is what codeOfOperation() takes, so a change here has to be followed
    // by operationsModelChanged(). If the codes 0, 1, 2 shrank to 1, 2 unannounced, index 1 picked
    // in the old view would give 2 instead of 1.
    QVariantList operations_;
};

#endif // INCOMINGREGWRAPPER_H
