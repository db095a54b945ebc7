/*
 * Gives Qt views and QML one object through which a receipt is edited, watched and read back.
 * Edits enter through the slots and property setters and end up in a single Receipt member; they
 * come out again as table cells, as property values and as the maps built by operationData and
 * receiptData. Change signals tie the two directions together, since a binding reads its property
 * again only after the NOTIFY signal named for it. Registration and session data are reached
 * through two wrapper pointers, and followRegistration brings the receipt back in line when the
 * registration changes. Typed accessors such as buyerInfo and cardPayments serve C++ callers,
 * which handle a group of fields as a whole.
 */
#ifndef RECEIPTMODEL_H
#define RECEIPTMODEL_H

#include "data/receipt.h"
#include "data/receiptdataclasses.h"
#include "utils/fixnumber.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QVariantList>
#include <QVariantMap>

// Forward declarations are enough here because the classes appear only as pointers and as the
// return type of a declared function. A source that calls regData() or dereferences the wrappers
// needs the full definitions.
class CashboxStatusWrapper;
class RegData;
class SessionWrapper;

// The receipt the cashier is composing: its positions as a read-only table of five columns,
// the receipt-level data kept consistent with the registration (options, marked goods, tax
// systems) and the requisites. receiptData is the map the receipt handler sends.
class ReceiptModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Numbering starts at 1, so a zero-initialised int matches none of the enumerators. The values
    // are written out explicitly, so reordering the lines does not change them.
    enum ReceiptType {
        Debit = 1,
        DebitReturn = 2,
        Credit = 3,
        CreditReturn = 4
    };
    // Registers the enumerators with the meta-object system, so QML and QVariant can use them by
    // name. The macro has to come after the enum it names.
    Q_ENUM(ReceiptType)

private:
    // The private section does not hide these properties: moc ignores access specifiers for
    // Q_PROPERTY, and QML reaches them all. Those without WRITE can change only as a result of
    // other edits, so whichever method causes the change must emit their signal too, or bindings
    // keep the old value.
    Q_PROPERTY(
        ReceiptType receiptType READ receiptType WRITE setReceiptType NOTIFY receiptTypeChanged)
    Q_PROPERTY(bool isCorrection READ isCorrection WRITE setCorrection NOTIFY correctionChanged)
    Q_PROPERTY(bool supportLabels READ supportLabels NOTIFY supportLabelsChanged)
    Q_PROPERTY(bool containsLabels READ containsLabels NOTIFY containsLabelsChanged)
    Q_PROPERTY(QString totalAmount READ totalAmount NOTIFY totalAmountChanged)
    Q_PROPERTY(QString receiptName READ receiptName NOTIFY receiptNameChanged)
    Q_PROPERTY(bool canChangeOwnerName READ canChangeOwnerName NOTIFY canChangeOwnerNameChanged)
    Q_PROPERTY(bool canChangeAddress READ canChangeAddress NOTIFY canChangeAddressChanged)
    Q_PROPERTY(bool canChangePlace READ canChangePlace NOTIFY canChangePlaceChanged)
    Q_PROPERTY(bool canChangeBoxId READ canChangeBoxId NOTIFY canChangeBoxIdChanged)
    Q_PROPERTY(QVariantList taxSystemModel READ taxSystemModel NOTIFY taxSystemModelChanged)
    Q_PROPERTY(int taxIndex READ taxIndex WRITE setTaxIndex NOTIFY taxIndexChanged)
    Q_PROPERTY(QString cashier READ cashier WRITE setCashier NOTIFY cashierChanged)
    Q_PROPERTY(QString cashierInn READ cashierInn WRITE setCashierInn NOTIFY cashierInnChanged)
    Q_PROPERTY(QString ownerName READ ownerName WRITE setOwnerName NOTIFY ownerNameChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString place READ place WRITE setPlace NOTIFY placeChanged)
    Q_PROPERTY(QString buyerPhone READ buyerPhone WRITE setBuyerPhone NOTIFY buyerPhoneChanged)
    Q_PROPERTY(QString boxId READ boxId WRITE setBoxId NOTIFY boxIdChanged)
    Q_PROPERTY(QVariantList industryPropsList READ industryPropsList WRITE setIndustryProps NOTIFY
                   industryPropsChanged)
    Q_PROPERTY(QString additionalParam READ additionalParam WRITE setAdditionalParam NOTIFY
                   additionalParamChanged)
    Q_PROPERTY(
        int operationCode READ operationCode WRITE setOperationCode NOTIFY operationCodeChanged)
    Q_PROPERTY(QString operationDt READ operationDt WRITE setOperationDt NOTIFY operationDtChanged)
    Q_PROPERTY(QString operationParamData READ operationParamData WRITE setOperationParamData NOTIFY
                   operationParamDataChanged)
    Q_PROPERTY(QString additionalUserParamName READ additionalUserParamName WRITE
                   setAdditionalUserParamName NOTIFY additionalUserParamNameChanged)
    Q_PROPERTY(QString additionalUserParamVal READ additionalUserParamVal WRITE
                   setAdditionalUserParamVal NOTIFY additionalUserParamValChanged)
    Q_PROPERTY(QString buyerName READ buyerName WRITE setBuyerName NOTIFY buyerNameChanged)
    Q_PROPERTY(QString buyerInn READ buyerInn WRITE setBuyerInn NOTIFY buyerInnChanged)
    Q_PROPERTY(
        QString buyerBirthDay READ buyerBirthDay WRITE setBuyerBirthDay NOTIFY buyerBirthDayChanged)
    Q_PROPERTY(QString buyerCitizenship READ buyerCitizenship WRITE setBuyerCitizenship NOTIFY
                   buyerCitizenshipChanged)
    Q_PROPERTY(
        QString buyerDocCode READ buyerDocCode WRITE setBuyerDocCode NOTIFY buyerDocCodeChanged)
    Q_PROPERTY(int buyerDocCodeIndex READ buyerDocCodeIndex NOTIFY buyerDocCodeIndexChanged)
    Q_PROPERTY(
        QString buyerDocData READ buyerDocData WRITE setBuyerDocData NOTIFY buyerDocDataChanged)
    Q_PROPERTY(
        QString buyerAddress READ buyerAddress WRITE setBuyerAddress NOTIFY buyerAddressChanged)
    Q_PROPERTY(QString correctionDateStr READ correctionDateStr WRITE setCorrectionDateStr NOTIFY
                   correctionDateChanged)
    Q_PROPERTY(QString correctionDocNumber READ correctionDocNumber WRITE setCorrectionDocNumber
                   NOTIFY correctionDocNumberChanged)
    Q_PROPERTY(bool correctionIsIndependent READ correctionIsIndependent WRITE
                   setCorrectionIsIndependent NOTIFY correctionIsIndependentChanged)

public:
    // A parent, when given, deletes the model along with itself, as with any QObject.
    explicit ReceiptModel(QObject *parent = nullptr);
    ~ReceiptModel() override;

    // These overrides make up the whole table interface. setData is not overridden, so the base
    // version refuses edits through a view and positions change through the slots instead. Views
    // remember the row count, so code that adds or removes positions must announce it with the
    // begin/end row calls of QAbstractItemModel.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    ReceiptType receiptType() const;
    bool isCorrection() const;
    bool supportLabels() const;
    bool containsLabels() const;
    QString totalAmount() const;
    QString receiptName() const;
    Q_INVOKABLE QVariantList taxSystemModel() const;
    // Has meaning only against the list from taxSystemModel: once that list changes, the same
    // number may point to another entry.
    int taxIndex() const;

    Q_INVOKABLE QVariantMap operationData(int index) const;
    Q_INVOKABLE bool operationIsLabled(int index) const;
    // Neither invokable nor a slot, so it is for C++ callers; QML gets the same kind of access as
    // a map from operationData.
    Receipt::OperationPtr operation(int index) const;

    // The amounts leave as double because that is the number type of JavaScript. Fractions such as
    // 0.10 have no exact double form, so compare them with a tolerance, while setPayments takes
    // FixNumber.
    Q_INVOKABLE double receiptAmount() const;
    Q_INVOKABLE double cash() const;
    Q_INVOKABLE double card() const;
    Q_INVOKABLE double prepayment() const;
    Q_INVOKABLE double postpayment() const;
    Q_INVOKABLE double barter() const;
    Q_INVOKABLE QVariantMap receiptData() const;
    // Reports through a reference parameter, which QML cannot use, so the check is called from
    // C++.
    bool validate(QString &message) const;

    // Requisites.
    bool canChangeOwnerName() const;
    bool canChangeAddress() const;
    bool canChangePlace() const;
    bool canChangeBoxId() const;
    QString cashier() const;
    void setCashier(const QString &cashier);
    QString cashierInn() const;
    void setCashierInn(const QString &inn);
    QString ownerName() const;
    // The owner name comes from the registration: the text is ignored.
    void setOwnerName(const QString &name);
    QString address() const;
    void setAddress(const QString &address);
    QString place() const;
    void setPlace(const QString &place);
    QString buyerPhone() const;
    void setBuyerPhone(const QString &phone);
    QString boxId() const;
    void setBoxId(const QString &boxId);
    QVariantList industryPropsList() const;
    QString additionalParam() const;
    void setAdditionalParam(const QString &param);
    int operationCode() const;
    void setOperationCode(int code);
    QString operationDt() const;
    void setOperationDt(const QString &dt);
    QString operationParamData() const;
    void setOperationParamData(const QString &data);
    QString additionalUserParamName() const;
    void setAdditionalUserParamName(const QString &name);
    QString additionalUserParamVal() const;
    void setAdditionalUserParamVal(const QString &value);
    QString buyerName() const;
    void setBuyerName(const QString &name);
    QString buyerInn() const;
    void setBuyerInn(const QString &inn);
    QString buyerBirthDay() const;
    void setBuyerBirthDay(const QString &day);
    QString buyerCitizenship() const;
    void setBuyerCitizenship(const QString &citizenship);
    QString buyerDocCode() const;
    void setBuyerDocCode(const QString &code);
    // Read-only companion of buyerDocCode with a signal of its own. A new document code therefore
    // concerns two signals, buyerDocCodeChanged and buyerDocCodeIndexChanged.
    int buyerDocCodeIndex() const;
    QString buyerDocData() const;
    void setBuyerDocData(const QString &data);
    QString buyerAddress() const;
    void setBuyerAddress(const QString &address);
    QString correctionDateStr() const;
    void setCorrectionDateStr(const QString &date);
    QString correctionDocNumber() const;
    void setCorrectionDocNumber(const QString &number);
    bool correctionIsIndependent() const;
    void setCorrectionIsIndependent(bool independent);

    BuyerInfo buyerInfo() const;
    // Replaces the group in one call, yet QML watches each buyer field through a separate signal,
    // so every field that differs needs its own notification.
    void setBuyerInfo(const BuyerInfo &info);
    ReceiptOperationalParam operationalParam() const;
    void setOperationalParam(const ReceiptOperationalParam &param);
    CardPaymentsInfo cardPayments() const;
    void setCardPayments(const CardPaymentsInfo &payments);
    bool internetPayment() const;
    void setInternetPayment(bool on);
    QDate correctionDate() const;
    // The QDate form of what correctionDateStr exposes as text. Both go with
    // correctionDateChanged, as there is no separate signal for the string.
    void setCorrectionDate(const QDate &date);
    QList<IndustryProperty> industryProps() const;

signals:
    void receiptTypeChanged();
    void correctionChanged();
    void supportLabelsChanged();
    void containsLabelsChanged();
    void totalAmountChanged();
    void receiptNameChanged();
    void canChangeOwnerNameChanged();
    void canChangeAddressChanged();
    void canChangePlaceChanged();
    void canChangeBoxIdChanged();
    void taxSystemModelChanged();
    void taxIndexChanged();
    void cashierChanged();
    void cashierInnChanged();
    void ownerNameChanged();
    void addressChanged();
    void placeChanged();
    void buyerPhoneChanged();
    void boxIdChanged();
    void industryPropsChanged();
    void additionalParamChanged();
    void operationCodeChanged();
    void operationDtChanged();
    void operationParamDataChanged();
    void additionalUserParamNameChanged();
    void additionalUserParamValChanged();
    void buyerNameChanged();
    void buyerInnChanged();
    void buyerBirthDayChanged();
    void buyerCitizenshipChanged();
    void buyerDocCodeChanged();
    void buyerDocCodeIndexChanged();
    void buyerDocDataChanged();
    void buyerAddressChanged();
    void correctionDateChanged();
    void correctionDocNumberChanged();
    void correctionIsIndependentChanged();
    // Belongs to no Q_PROPERTY, so bindings do not pick it up by themselves; interested code has
    // to connect to it.
    void internetPaymentChanged();

public slots:
    // Slots are callable from QML without Q_INVOKABLE. The typed overload suits C++, the map
    // overload suits QML, where a JavaScript object converts to QVariantMap.
    void addOperation(int index, const SimpleReceiptOperation &o);
    void addOperation(int index, const QVariantMap &map);
    void addLabledOperation(int index, const ReceiptOperation &o);
    void addLabledOperation(int index, const QVariantMap &map);
    void removeOperation(int index);
    void addQuantity(int index);
    void subQuantity(int index);
    void setReceiptType(ReceiptType type);
    void setCorrection(bool correction);
    void setTaxIndex(int index);
    void calcModels();
    // The registration changed: the receipt's options and the tax systems offered follow the
    // new one, and the change signals of what depends on it are emitted.
    void followRegistration();
    // All five parameters share one type, so swapped arguments compile without complaint. The
    // order is the same as that of the getters from cash() to barter().
    void setPayments(const FixNumber &cash, const FixNumber &card, const FixNumber &prepay,
                     const FixNumber &postPay, const FixNumber &barter);
    void clean();

    void setIndustryProps(const QList<IndustryProperty> &props);
    // The overload behind the industryPropsList property: its QVariantList type selects this one
    // when QML assigns a value.
    void setIndustryProps(const QVariantList &props);
    // The four partial resets cover the same groups as the private change helpers: operational
    // parameter, user parameter, buyer and correction.
    void cleanOperationalParam();
    void cleanUserParam();
    void cleanBuyerInfo();
    void cleanCorrectionReason();

private:
    RegData regData() const;
    // Edits the options the caller passes in and, being const, leaves the model's own receipt
    // alone. The overload without arguments is not const and can update the model itself.
    void refreshOptions(ReceiptOptions &options) const;
    void refreshOptions();
    void setCashierFromSession();
    fdf::Tax rememberedTax() const;
    // The member templates have no body here, so they can be used only in a source where their
    // definitions are visible.
    template<typename Op>
    void putOperation(int index, const Op &o);
    // The caller works out beforehand whether the new value equals the current one and passes the
    // result as same. apply is any callable, its type deduced, and signal points to a member of
    // this class taking no arguments, the form all the change signals have. Only one signal fits
    // in a call, so an edit that affects two properties must emit the second separately.
    template<typename Field>
    void changeBuyer(bool same, Field apply, void (ReceiptModel::*signal)());
    template<typename Field>
    void changeOperational(bool same, Field apply, void (ReceiptModel::*signal)());
    template<typename Field>
    void changeUserParam(bool same, Field apply, void (ReceiptModel::*signal)());
    template<typename Field>
    void changeCorrection(bool same, Field apply, void (ReceiptModel::*signal)());

    // Stored in the very type taxSystemModel returns, so no conversion is needed on reading.
    QVariantList taxSystems_;
    // Held by value, so the receipt lives exactly as long as the model, and references into it
    // must not outlive the model.
    Receipt receipt_;
    // Both wrappers start as null and are not constructor parameters, so the implementation has to
    // obtain them before the first dereference.
    CashboxStatusWrapper *status_ = nullptr;
    SessionWrapper *session_ = nullptr;
};

#endif // RECEIPTMODEL_H
