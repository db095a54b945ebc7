/*
 * Holds one receipt in receipt_ and offers it as a table of operations and as properties for its
 * requisites. Several blank requisites are read from the registration data or the logged-in
 * cashier instead, while setters write to the receipt itself. Changes of rows are enclosed in the
 * item model's begin and end calls, and the signals for totals and labels follow them. The tax
 * systems on offer are derived from the registration, so followRegistration has to run when that
 * changes. At the end validate checks the receipt and receiptData gives it out as a map.
 */
#include "models/receiptmodel.h"

#include "data/cashboxstatus.h"
#include "data/fdfdisplaynames.h"
#include "data/receiptoperation.h"
#include "data/regdata.h"
#include "utils/runtimeuisettings.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QHash>
#include <QIcon>
#include <QMessageLogger>

namespace {

const QString DATE_FORMAT = QStringLiteral("dd.MM.yyyy");
const QString DATE_TIME_FORMAT = QStringLiteral("dd.MM.yyyy hh:mm");

// A receipt carries one tax system, so the value must be exactly one of the five codes. 4 passes;
// 0, 8 and a combination such as 5 (1 + 4) do not.
bool isValidTax(int tax)
{
    return tax == 1 || tax == 2 || tax == 4 || tax == 16 || tax == 32;
}

// An absent sum reads as 0.0, so callers of the amount getters cannot tell it from a sum of zero.
double sumValue(const Receipt::Sum &sum)
{
    return sum ? sum->toDouble() : 0.0;
}

} // namespace

ReceiptModel::ReceiptModel(QObject *parent)
    : QAbstractTableModel(parent),
      status_(new CashboxStatusWrapper(this)),
      session_(new SessionWrapper(this))
{
    // The body runs after session_ is created, which setCashierFromSession needs. The signal that
    // calcModels emits reaches nobody here, as nothing is connected yet.
    calcModels();
    setCashierFromSession();
    receipt_.setTax(rememberedTax());
}

ReceiptModel::~ReceiptModel() = default;

// Asked for at each call and not kept in the model, so getters built on it follow a new
// registration. Views still need the signals of followRegistration to read them again.
RegData ReceiptModel::regData() const
{
    return CashboxStatusWrapper::status().regData();
}

// The fallback for a new or cleaned receipt, and for taxIndex when neither the receipt nor the
// registration names a single tax system.
fdf::Tax ReceiptModel::rememberedTax() const
{
    RuntimeUiSettings settings(nullptr);
    return settings.lastTaxSys();
}

// Overwrites whatever name and INN the receipt holds and emits nothing itself; clean sends both
// signals after calling it.
void ReceiptModel::setCashierFromSession()
{
    const Cashier current = SessionWrapper::cashier();
    receipt_.setCashier(session_->cashierName());
    receipt_.setCashierInn(current.inn());
}

// Sets just the four flags that come from the registration and leaves the others in options as
// they are. clean applies it to a saved copy, the overload without arguments to the receipt's own
// options.
void ReceiptModel::refreshOptions(ReceiptOptions &options) const
{
    const RegData reg = regData();
    const auto &flags = reg.extFlags();
    options.setFlag(ReceiptOption::Fosa, flags.getFosaCashbox());
    options.setFlag(ReceiptOption::InternetOnly, flags.getInternetOnly());
    options.setFlag(ReceiptOption::LabledProducts, flags.getLabledProducts());
    options.setFlag(ReceiptOption::ExcisableProducts, flags.getExcisableProducts());
}

void ReceiptModel::refreshOptions()
{
    ReceiptOptions options = receipt_.options();
    refreshOptions(options);
    receipt_.setOptions(options);
    qWarning() << "options" << quint32(options);
}

int ReceiptModel::rowCount(const QModelIndex &parent) const
{
    // A table: items have no children (the views and the model checks rely on it).
    if (parent.isValid())
        return 0;
    return receipt_.count();
}

int ReceiptModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant ReceiptModel::data(const QModelIndex &index, int role) const
{
    // The row must be checked before receipt_ is indexed below. A default-built index has row -1
    // and gets an empty value.
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= rowCount())
        return {};
    const Receipt::OperationPtr &op = receipt_[index.row()];
    if (!op)
        return {};
    if (role == Qt::DecorationRole) {
        if (index.column() == 0)
            return QIcon(QStringLiteral(":/icons/default_operation_64.png"));
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    // The column numbers must agree with headerData and with the 5 that columnCount returns.
    // Amounts go out as text, so sorting by this role would compare strings, not numbers.
    switch (index.column()) {
    case 0:
        return FdfDisplayNames::itemType(int(op->type()));
    case 1:
        return op->price().toString();
    case 2:
        return op->quantity().toString();
    case 3:
        return op->cost().toString();
    case 4:
        return op->name();
    default:
        return {};
    }
}

QVariant ReceiptModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case 0:
            return tr("Тип");
        case 1:
            return tr("Цена за единицу");
        case 2:
            return tr("Количество");
        case 3:
            return tr("Стоимость");
        case 4:
            return tr("Наименование");
        default:
            break;
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The cast needs ReceiptType to use the same numbers as the receipt's payment attribute;
// receiptName and setReceiptType rely on that too.
ReceiptModel::ReceiptType ReceiptModel::receiptType() const
{
    return ReceiptType(receipt_.paymentAttr());
}

bool ReceiptModel::isCorrection() const
{
    return receipt_.isCorrection();
}

// Three conditions meet here: the registration allows labled products, its Fosa flag is off, and
// the receipt in its present state may be labled. A change of the type, of the correction mark or
// of the registration can turn the answer, so their methods emit supportLabelsChanged.
bool ReceiptModel::supportLabels() const
{
    const RegData reg = regData();
    const bool labled = reg.extFlags().getLabledProducts();
    const bool fosa = reg.extFlags().getFosaCashbox();
    const bool may = receipt_.mayBeLabled();
    qWarning() << "labels" << labled << fosa << may;
    return labled && !fosa && may;
}

// Labels already in the receipt are not reported while supportLabels is false. The answer can
// therefore change without a change of rows, which is why followRegistration announces it.
bool ReceiptModel::containsLabels() const
{
    return supportLabels() && receipt_.containsLabels();
}

QString ReceiptModel::totalAmount() const
{
    return receipt_.amount().toString();
}

QString ReceiptModel::receiptName() const
{
    const bool correction = receipt_.isCorrection();
    switch (receipt_.paymentAttr()) {
    case Debit:
        return correction ? tr("КОРР. ПРИХ.") : tr("ПРИХОД");
    case DebitReturn:
        return correction ? tr("КОРР. ВОЗВР. ПРИХ.") : tr("ВОЗВРАТ ПРИХОДА");
    case Credit:
        return correction ? tr("КОРР. РАСХ.") : tr("РАСХОД");
    case CreditReturn:
        return correction ? tr("КОРР. ВОЗВР. РАСХ. ") : tr("ВОЗВРАТ РАСХОДА");
    default:
        return {};
    }
}

QVariantList ReceiptModel::taxSystemModel() const
{
    return taxSystems_;
}

// Gives the position of the tax system in taxSystems_, or -1 when none fits. The receipt's own tax
// is tried first, then a registration with a single system, then the remembered one. With receipt
// tax 0 and registered taxes 4, tax becomes 4, the list holds just that code and the index is 0.
// The receipt itself is not changed by this choice.
int ReceiptModel::taxIndex() const
{
    int tax = receipt_.tax();
    qWarning() << "tax" << tax;
    if (!isValidTax(tax)) {
        qWarning() << "tax not valid" << tax;
        const qint32 registered = regData().taxes();
        qWarning() << "registered taxes" << registered;
        // The cast keeps the low byte. Registered taxes 5 (1 + 4) name two systems and fail the
        // check, so the remembered tax is used; if that is 4, the list with codes 1 and 4 gives
        // index 1.
        if (isValidTax(quint8(registered)))
            tax = quint8(registered);
        else
            tax = rememberedTax();
    }
    if (!isValidTax(tax))
        return -1;
    // A valid tax may still be missing from the list: with registered taxes 1, a receipt tax of 2
    // finds no entry and the answer is -1.
    for (int i = 0; i < taxSystems_.size(); ++i) {
        if (taxSystems_.at(i).toMap().value(QStringLiteral("code")).toInt() == tax)
            return i;
    }
    return -1;
}

QVariantMap ReceiptModel::operationData(int index) const
{
    // A row whose pointer is null gives an empty map, the same as a row that does not exist.
    if (index < 0 || index >= rowCount() || !receipt_[index])
        return {};
    return receipt_[index]->toMap();
}

bool ReceiptModel::operationIsLabled(int index) const
{
    if (index < 0 || index >= rowCount())
        return false;
    // The type of the stored object decides, not a flag. A null pointer casts to null, so such a
    // row counts as not labled.
    return !receipt_[index].dynamicCast<ReceiptOperation>().isNull();
}

// Makes no range check, unlike operationData: the index must be that of an existing row.
Receipt::OperationPtr ReceiptModel::operation(int index) const
{
    return receipt_[index];
}

double ReceiptModel::receiptAmount() const
{
    return receipt_.amount().toDouble();
}

double ReceiptModel::cash() const
{
    return sumValue(receipt_.cash());
}

double ReceiptModel::card() const
{
    return sumValue(receipt_.card());
}

double ReceiptModel::prepayment() const
{
    return sumValue(receipt_.prepay());
}

double ReceiptModel::postpayment() const
{
    return sumValue(receipt_.postpay());
}

double ReceiptModel::barter() const
{
    return sumValue(receipt_.barter());
}

QVariantMap ReceiptModel::receiptData() const
{
    qWarning() << "may be labled" << receipt_.mayBeLabled() << "cashier" << cashier()
               << receipt_.cashier();
    qWarning() << receipt_.toMap();
    // The tax is filled in on a copy, so reading the data leaves the receipt as it was. It happens
    // only where there is no choice: with registered taxes 16 the list has one entry, and a
    // receipt tax of 0 goes out as 16. With two or more systems the tax stays as it is.
    Receipt copy = receipt_;
    if (!isValidTax(copy.tax()) && taxSystems_.size() == 1)
        copy.setTax(fdf::Tax(taxSystems_.first().toMap().value(QStringLiteral("code")).toInt()));
    return copy.toMap();
}

// Judges the receipt against the present registration. The error code is dropped; callers get the
// verdict and the text that isValid puts in message.
bool ReceiptModel::validate(QString &message) const
{
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    return receipt_.isValid(regData(), code, message);
}

// A template, so that the receipt gets the operation in its concrete type, which operationIsLabled
// asks for later.
template<typename Op>
void ReceiptModel::putOperation(int index, const Op &o)
{
    const int count = rowCount();
    // Indexes from 0 to the row count inclusive go to setOperation under a full reset, which holds
    // whether a row is replaced or the table grows. Other indexes append. With 3 rows, 1 and 3
    // take this branch, while -1 and 7 lead to an insertion announced as row 3.
    if (index >= 0 && index <= count) {
        beginResetModel();
        receipt_.setOperation(o, index);
        endResetModel();
    } else {
        beginInsertRows(QModelIndex(), count, count);
        receipt_.addOperation(o);
        endInsertRows();
    }
}

// The total is announced after putOperation has closed the model change, so a slot that reads the
// rows or the total finds the new state.
void ReceiptModel::addOperation(int index, const SimpleReceiptOperation &o)
{
    putOperation(index, o);
    emit totalAmountChanged();
}

void ReceiptModel::addOperation(int index, const QVariantMap &map)
{
    addOperation(index, SimpleReceiptOperation(map));
}

// Sends containsLabelsChanged as well, because this operation may be the first labled one in the
// receipt, or replace one.
void ReceiptModel::addLabledOperation(int index, const ReceiptOperation &o)
{
    putOperation(index, o);
    emit totalAmountChanged();
    emit containsLabelsChanged();
}

void ReceiptModel::addLabledOperation(int index, const QVariantMap &map)
{
    addLabledOperation(index, ReceiptOperation(map));
}

void ReceiptModel::removeOperation(int index)
{
    if (index < 0 || index >= rowCount())
        return;
    // The announcement must precede the removal and name a row that exists, hence the check above.
    // Both signals wait for endRemoveRows; labels are among them because the last labled row may
    // have gone.
    beginRemoveRows(QModelIndex(), index, index);
    receipt_.removeOpearation(index);
    // Removing a row also puts the logged-in cashier back into the receipt, in place of a name or
    // INN entered by hand.
    setCashierFromSession();
    endRemoveRows();
    emit totalAmountChanged();
    emit containsLabelsChanged();
}

// Here and in subQuantity the whole model is reset, so views read quantity and cost again, and the
// reset stays correct even if the step alters the number of rows.
void ReceiptModel::addQuantity(int index)
{
    beginResetModel();
    receipt_.addQuantity(index);
    endResetModel();
    emit totalAmountChanged();
}

void ReceiptModel::subQuantity(int index)
{
    beginResetModel();
    receipt_.subQuantity(index);
    endResetModel();
    emit totalAmountChanged();
}

void ReceiptModel::setReceiptType(ReceiptType type)
{
    // An equal type ends here, so a binding that writes back the value it has just read does not
    // start a new round of signals.
    if (int(type) == int(receipt_.paymentAttr()))
        return;
    receipt_.setPaymentAttr(fdf::PaymentType(quint8(type)));
    // The options are refreshed before the signals, so slots find them settled. The name is built
    // from the type and the correction mark, so here and in setCorrection its signal goes along.
    refreshOptions();
    emit receiptTypeChanged();
    emit receiptNameChanged();
    emit supportLabelsChanged();
}

void ReceiptModel::setCorrection(bool correction)
{
    if (correction == receipt_.isCorrection())
        return;
    receipt_.setCorrection(correction);
    refreshOptions();
    emit correctionChanged();
    emit receiptNameChanged();
    emit supportLabelsChanged();
}

// An index outside the list keeps the present tax and so ends without a signal. With codes 2 and 4
// in the list, index 1 sets tax 4 and index 2 changes nothing.
void ReceiptModel::setTaxIndex(int index)
{
    int tax = receipt_.tax();
    if (index >= 0 && index < taxSystems_.size())
        tax = taxSystems_.at(index).toMap().value(QStringLiteral("code"), 0).toInt();
    if (tax == int(receipt_.tax()))
        return;
    receipt_.setTax(fdf::Tax(tax));
    emit taxIndexChanged();
}

// Builds the list whose positions taxIndex and setTaxIndex use, in the fixed order of the codes
// below. Registered taxes 0 set no limit, so all five codes appear; 6 (2 + 4) gives the entries 2
// and 4. A bit outside the five, such as 8, adds no entry.
void ReceiptModel::calcModels()
{
    const qint32 registered = regData().taxes();
    taxSystems_.clear();
    for (int code : {1, 2, 4, 16, 32}) {
        if (registered == 0 || (registered & code))
            taxSystems_.append(
                QVariantMap{{QStringLiteral("code"), code},
                            {QStringLiteral("name"), FdfDisplayNames::taxSystem(code)}});
    }
    emit taxSystemModelChanged();
}

// Sets the five sums together and emits nothing, so a view that shows them has to read them again
// after the call.
void ReceiptModel::setPayments(const FixNumber &cash, const FixNumber &card,
                               const FixNumber &prepay, const FixNumber &postPay,
                               const FixNumber &barter)
{
    receipt_.setCash(cash);
    receipt_.setCard(card);
    receipt_.setPrepay(prepay);
    receipt_.setPostpay(postPay);
    receipt_.setBarter(barter);
}

// Options and tax list are rebuilt first, so that slots read the new values. The tax index is
// announced even though the receipt's tax stays: when registered taxes go from 0 to 4, code 4
// moves from index 2 to index 0.
void ReceiptModel::followRegistration()
{
    refreshOptions();
    calcModels();
    emit supportLabelsChanged();
    emit containsLabelsChanged();
    emit canChangeBoxIdChanged();
    emit boxIdChanged();
    emit taxIndexChanged();
}

void ReceiptModel::clean()
{
    qWarning() << "CLEAN";
    // The receipt type, the correction mark and the options are meant to outlive the cleaning, so
    // they are copied out before it and written back after it.
    ReceiptOptions options = receipt_.options();
    const quint8 attr = receipt_.paymentAttr();
    const bool correction = receipt_.isCorrection();
    // The reset encloses the cleaning of the receipt with its rows; the fields restored afterwards
    // are no part of the table.
    beginResetModel();
    receipt_.clean();
    endResetModel();
    // The saved options may be older than the registration, so its four flags are read afresh
    // before the options return to the receipt.
    refreshOptions(options);
    receipt_.setOptions(options);
    receipt_.setCorrection(correction);
    receipt_.setPaymentAttr(fdf::PaymentType(attr));
    // The next receipt starts with the logged-in cashier and the remembered tax, whatever the last
    // one carried.
    setCashierFromSession();
    receipt_.setTax(rememberedTax());
    // The signals wait until the fields are back in place: a slot on the first of them may read
    // any other property and would otherwise see a half-built receipt.
    emit receiptTypeChanged();
    emit correctionChanged();
    emit supportLabelsChanged();
    emit containsLabelsChanged();
    emit totalAmountChanged();
    emit receiptNameChanged();
    emit canChangeOwnerNameChanged();
    emit canChangeAddressChanged();
    emit canChangePlaceChanged();
    emit canChangeBoxIdChanged();
    emit taxSystemModelChanged();
    emit taxIndexChanged();
    emit cashierChanged();
    emit cashierInnChanged();
    emit ownerNameChanged();
    emit addressChanged();
    emit placeChanged();
    emit buyerPhoneChanged();
    emit boxIdChanged();
    emit industryPropsChanged();
    emit additionalParamChanged();
    emit operationCodeChanged();
    emit operationDtChanged();
    emit operationParamDataChanged();
    emit additionalUserParamNameChanged();
    emit additionalUserParamValChanged();
    emit buyerNameChanged();
    emit buyerInnChanged();
    emit buyerBirthDayChanged();
    emit buyerCitizenshipChanged();
    emit buyerDocCodeChanged();
    emit buyerDocCodeIndexChanged();
    emit buyerDocDataChanged();
    emit buyerAddressChanged();
    emit correctionDateChanged();
    emit correctionDocNumberChanged();
}

// Requisites.

bool ReceiptModel::canChangeOwnerName() const
{
    return false;
}

bool ReceiptModel::canChangeAddress() const
{
    return true;
}

bool ReceiptModel::canChangePlace() const
{
    return true;
}

// An identifier in the registration takes precedence. Entry by hand is open only in automatic mode
// and while the registration holds none; setBoxId applies the same test and drops other writes
// without a signal.
bool ReceiptModel::canChangeBoxId() const
{
    const RegData reg = regData();
    return reg.getAutoMode() && reg.boxId().isEmpty();
}

// The receipt's own name wins and the session's fills a blank. setCashier compares with the
// receipt's value, not with the one shown here, so writing the session's name into a blank receipt
// stores it there, and writing an empty text brings the fallback back.
QString ReceiptModel::cashier() const
{
    return receipt_.cashier().isEmpty() ? session_->cashierName() : receipt_.cashier();
}

void ReceiptModel::setCashier(const QString &cashier)
{
    if (cashier == receipt_.cashier())
        return;
    receipt_.setCashier(cashier);
    emit cashierChanged();
}

QString ReceiptModel::cashierInn() const
{
    return receipt_.cashierInn().isEmpty() ? SessionWrapper::cashier().inn()
                                           : receipt_.cashierInn();
}

void ReceiptModel::setCashierInn(const QString &inn)
{
    if (inn == receipt_.cashierInn())
        return;
    receipt_.setCashierInn(inn);
    emit cashierInnChanged();
}

// Falls back to the registration when the receipt's field is blank, as address, place and boxId
// do. The value shown may therefore not be stored in the receipt.
QString ReceiptModel::ownerName() const
{
    return receipt_.ownerName().isEmpty() ? regData().ownerName() : receipt_.ownerName();
}

// Writes are ignored, in keeping with canChangeOwnerName.
void ReceiptModel::setOwnerName(const QString &) {}

QString ReceiptModel::address() const
{
    return receipt_.address().isEmpty() ? regData().address() : receipt_.address();
}

void ReceiptModel::setAddress(const QString &address)
{
    // Compared with the stored address, not with the one address() shows: an empty text over a
    // stored address is a change, and the registration's address shows again.
    if (address == receipt_.address())
        return;
    receipt_.setAddress(address);
    emit addressChanged();
}

QString ReceiptModel::place() const
{
    return receipt_.place().isEmpty() ? regData().place() : receipt_.place();
}

void ReceiptModel::setPlace(const QString &place)
{
    if (place == receipt_.place())
        return;
    receipt_.setPlace(place);
    emit placeChanged();
}

QString ReceiptModel::buyerPhone() const
{
    return receipt_.buyerPhone();
}

void ReceiptModel::setBuyerPhone(const QString &phone)
{
    if (phone == receipt_.buyerPhone())
        return;
    receipt_.setBuyerPhone(phone);
    emit buyerPhoneChanged();
}

QString ReceiptModel::boxId() const
{
    return receipt_.boxId().isEmpty() ? regData().boxId() : receipt_.boxId();
}

void ReceiptModel::setBoxId(const QString &boxId)
{
    if (!canChangeBoxId() || boxId == receipt_.boxId())
        return;
    receipt_.setBoxId(boxId);
    emit boxIdChanged();
}

// Gives the records of industryProps as maps; the QVariantList overload of setIndustryProps is the
// way back.
QVariantList ReceiptModel::industryPropsList() const
{
    QVariantList list;
    for (const IndustryProperty &p : receipt_.industryProperties())
        list.append(p.toMap());
    return list;
}

QList<IndustryProperty> ReceiptModel::industryProps() const
{
    return receipt_.industryProperties();
}

// There is no comparison with the list held, so the signal goes out even for an equal one. The
// overload that takes maps ends here too.
void ReceiptModel::setIndustryProps(const QList<IndustryProperty> &props)
{
    receipt_.setIndustryProperties(props);
    emit industryPropsChanged();
}

void ReceiptModel::setIndustryProps(const QVariantList &props)
{
    QList<IndustryProperty> list;
    for (const QVariant &v : props)
        list.append(IndustryProperty(v.toMap()));
    setIndustryProps(list);
}

QString ReceiptModel::additionalParam() const
{
    return receipt_.additionalParam();
}

void ReceiptModel::setAdditionalParam(const QString &param)
{
    if (param == receipt_.additionalParam())
        return;
    receipt_.setAdditionalParam(param);
    emit additionalParamChanged();
}

// A field of a sub-record: an equal value in a present record changes nothing; otherwise the
// record (a default one when absent) takes the value, is stored as present and the field's
// signal goes out.
#define SUB_RECORD_CHANGE(NAME, TYPE, GETTER, SETTER)                               \
    template<typename Field>                                                        \
    void ReceiptModel::NAME(bool same, Field apply, void (ReceiptModel::*signal)()) \
    {                                                                               \
        const std::optional<TYPE> current = receipt_.GETTER();                      \
        if (current && same)                                                        \
            return;                                                                 \
        TYPE record = current.value_or(TYPE());                                     \
        apply(record);                                                              \
        receipt_.SETTER(record);                                                    \
        emit(this->*signal)();                                                      \
    }

// The four members differ in the record type and in the receipt's accessors. Callers compute same
// against the stored record or a default one, so without a stored record it may be true and the
// write still goes through, creating the record. The record is copied, changed in one field and
// stored whole, which keeps its other fields.
SUB_RECORD_CHANGE(changeBuyer, BuyerInfo, buyerInfo, setBuyerInfo)
SUB_RECORD_CHANGE(changeOperational, ReceiptOperationalParam, operationalParam, setOperationalParam)
SUB_RECORD_CHANGE(changeUserParam, ReceiptAdditionalUserParam, userParam, setUserParam)
SUB_RECORD_CHANGE(changeCorrection, CorrectionReason, correctionReason, setCorrectionReason)
#undef SUB_RECORD_CHANGE

int ReceiptModel::operationCode() const
{
    return operationalParam().code();
}

void ReceiptModel::setOperationCode(int code)
{
    // Cut to the low byte before the comparison, so that the value compared is the value written:
    // 258 (0x102) counts as 2.
    const quint8 c = quint8(code & 0xFF);
    changeOperational(
        operationalParam().code() == c, [c](ReceiptOperationalParam &r) { r.setCode(c); },
        &ReceiptModel::operationCodeChanged);
}

// An absent record or an invalid date reads as an empty text.
QString ReceiptModel::operationDt() const
{
    return operationalParam().dt().toString(DATE_TIME_FORMAT);
}

void ReceiptModel::setOperationDt(const QString &dt)
{
    // A text in another form gives an invalid date-time, which is written like any value and reads
    // back empty. The format ends at the minutes, so seconds cannot be entered.
    const QDateTime value = QDateTime::fromString(dt, DATE_TIME_FORMAT);
    // Capturing by reference is enough, because changeOperational calls the lambda before it
    // returns.
    changeOperational(
        operationalParam().dt() == value, [&value](ReceiptOperationalParam &r) { r.setDt(value); },
        &ReceiptModel::operationDtChanged);
}

QString ReceiptModel::operationParamData() const
{
    return operationalParam().data();
}

void ReceiptModel::setOperationParamData(const QString &data)
{
    changeOperational(
        operationalParam().data() == data, [&data](ReceiptOperationalParam &r) { r.setData(data); },
        &ReceiptModel::operationParamDataChanged);
}

QString ReceiptModel::additionalUserParamName() const
{
    return receipt_.userParam().value_or(ReceiptAdditionalUserParam()).name();
}

void ReceiptModel::setAdditionalUserParamName(const QString &name)
{
    // The name and the value of this parameter share one record, so writing one keeps the other.
    changeUserParam(
        additionalUserParamName() == name,
        [&name](ReceiptAdditionalUserParam &r) { r.setName(name); },
        &ReceiptModel::additionalUserParamNameChanged);
}

QString ReceiptModel::additionalUserParamVal() const
{
    return receipt_.userParam().value_or(ReceiptAdditionalUserParam()).value();
}

void ReceiptModel::setAdditionalUserParamVal(const QString &value)
{
    changeUserParam(
        additionalUserParamVal() == value,
        [&value](ReceiptAdditionalUserParam &r) { r.setValue(value); },
        &ReceiptModel::additionalUserParamValChanged);
}

QString ReceiptModel::buyerName() const
{
    return buyerInfo().name();
}

void ReceiptModel::setBuyerName(const QString &name)
{
    changeBuyer(
        buyerInfo().name() == name, [&name](BuyerInfo &r) { r.setName(name); },
        &ReceiptModel::buyerNameChanged);
}

QString ReceiptModel::buyerInn() const
{
    return buyerInfo().inn();
}

void ReceiptModel::setBuyerInn(const QString &inn)
{
    changeBuyer(
        buyerInfo().inn() == inn, [&inn](BuyerInfo &r) { r.setInn(inn); },
        &ReceiptModel::buyerInnChanged);
}

QString ReceiptModel::buyerBirthDay() const
{
    return buyerInfo().birthDay().toString(DATE_FORMAT);
}

void ReceiptModel::setBuyerBirthDay(const QString &day)
{
    // The day must exist: 31.02.2000 gives a null date, which is stored and reads back as an empty
    // text.
    const QDate date = QDate::fromString(day, DATE_FORMAT);
    changeBuyer(
        buyerInfo().birthDay() == date, [&date](BuyerInfo &r) { r.setBirthDay(date); },
        &ReceiptModel::buyerBirthDayChanged);
}

QString ReceiptModel::buyerCitizenship() const
{
    return buyerInfo().citizenship();
}

void ReceiptModel::setBuyerCitizenship(const QString &citizenship)
{
    changeBuyer(
        buyerInfo().citizenship() == citizenship,
        [&citizenship](BuyerInfo &r) { r.setCitizenship(citizenship); },
        &ReceiptModel::buyerCitizenshipChanged);
}

QString ReceiptModel::buyerDocCode() const
{
    return buyerInfo().docCode();
}

void ReceiptModel::setBuyerDocCode(const QString &code)
{
    changeBuyer(
        buyerInfo().docCode() == code, [&code](BuyerInfo &r) { r.setDocCode(code); },
        &ReceiptModel::buyerDocCodeChanged);
}

// Turns the document code into a position counted from 1 in the list below, with 0 for a code that
// is empty or unknown. "21" gives 1, "26" gives 3 and "40", the last of the 14, gives 14.
// Inserting a code in the middle would shift the positions after it, so a list shown to the user
// must change with it.
int ReceiptModel::buyerDocCodeIndex() const
{
    // Built once, at the first call, and shared by all models.
    static const QHash<QString, int> codes = [] {
        QHash<QString, int> h;
        const QStringList list = {QStringLiteral("21"), QStringLiteral("22"), QStringLiteral("26"),
                                  QStringLiteral("27"), QStringLiteral("28"), QStringLiteral("31"),
                                  QStringLiteral("32"), QStringLiteral("33"), QStringLiteral("34"),
                                  QStringLiteral("35"), QStringLiteral("36"), QStringLiteral("37"),
                                  QStringLiteral("38"), QStringLiteral("40")};
        for (int i = 0; i < list.size(); ++i)
            h.insert(list.at(i), i + 1);
        return h;
    }();
    // Blanks around the code are ignored for the lookup, so " 21 " still gives 1; the stored code
    // keeps them.
    const QString code = buyerDocCode().trimmed();
    if (code.size() != 2)
        return 0;
    return codes.value(code, 0);
}

QString ReceiptModel::buyerDocData() const
{
    return buyerInfo().docData();
}

void ReceiptModel::setBuyerDocData(const QString &data)
{
    changeBuyer(
        buyerInfo().docData() == data, [&data](BuyerInfo &r) { r.setDocData(data); },
        &ReceiptModel::buyerDocDataChanged);
}

QString ReceiptModel::buyerAddress() const
{
    return buyerInfo().address();
}

void ReceiptModel::setBuyerAddress(const QString &address)
{
    changeBuyer(
        buyerInfo().address() == address, [&address](BuyerInfo &r) { r.setAddress(address); },
        &ReceiptModel::buyerAddressChanged);
}

QString ReceiptModel::correctionDateStr() const
{
    return correctionDate().toString(DATE_FORMAT);
}

// A text that is no date in this format passes on a null date, which replaces the one held.
void ReceiptModel::setCorrectionDateStr(const QString &date)
{
    setCorrectionDate(QDate::fromString(date, DATE_FORMAT));
}

QDate ReceiptModel::correctionDate() const
{
    return receipt_.correctionReason().value_or(CorrectionReason()).date();
}

// The date, the document number and the independent mark live in one record. The first write of
// any of them creates it, and later writes change just their own field.
void ReceiptModel::setCorrectionDate(const QDate &date)
{
    changeCorrection(
        correctionDate() == date, [&date](CorrectionReason &r) { r.setDate(date); },
        &ReceiptModel::correctionDateChanged);
}

QString ReceiptModel::correctionDocNumber() const
{
    return receipt_.correctionReason().value_or(CorrectionReason()).docNumber();
}

void ReceiptModel::setCorrectionDocNumber(const QString &number)
{
    changeCorrection(
        correctionDocNumber() == number, [&number](CorrectionReason &r) { r.setDocNumber(number); },
        &ReceiptModel::correctionDocNumberChanged);
}

bool ReceiptModel::correctionIsIndependent() const
{
    return receipt_.correctionReason().value_or(CorrectionReason()).isIndependent();
}

void ReceiptModel::setCorrectionIsIndependent(bool independent)
{
    changeCorrection(
        correctionIsIndependent() == independent,
        [independent](CorrectionReason &r) { r.setIsIndependent(independent); },
        &ReceiptModel::correctionIsIndependentChanged);
}

// A default record stands in for an absent one, so callers cannot tell the two apart. setBuyerInfo
// and changeBuyer need the difference and ask receipt_ itself.
BuyerInfo ReceiptModel::buyerInfo() const
{
    return receipt_.buyerInfo().value_or(BuyerInfo());
}

// Replaces the buyer as a whole, where the field setters go through changeBuyer. An empty record
// is stored as absent. The early return needs a record in place, so passing an empty one to a
// receipt without a buyer still sends the signals.
void ReceiptModel::setBuyerInfo(const BuyerInfo &info)
{
    const std::optional<BuyerInfo> current = receipt_.buyerInfo();
    if (current && *current == info)
        return;
    if (info.isEmpty())
        receipt_.setBuyerInfo(std::nullopt);
    else
        receipt_.setBuyerInfo(info);
    // The fields are not compared one by one, so all seven signals go out even when a single field
    // differs.
    emit buyerAddressChanged();
    emit buyerDocDataChanged();
    emit buyerDocCodeChanged();
    emit buyerCitizenshipChanged();
    emit buyerBirthDayChanged();
    emit buyerInnChanged();
    emit buyerNameChanged();
}

ReceiptOperationalParam ReceiptModel::operationalParam() const
{
    return receipt_.operationalParam().value_or(ReceiptOperationalParam());
}

// Follows setBuyerInfo: an equal record changes nothing, an empty one is stored as absent, and
// otherwise all three field signals go out.
void ReceiptModel::setOperationalParam(const ReceiptOperationalParam &param)
{
    const std::optional<ReceiptOperationalParam> current = receipt_.operationalParam();
    if (current && *current == param)
        return;
    if (param.isEmpty())
        receipt_.setOperationalParam(std::nullopt);
    else
        receipt_.setOperationalParam(param);
    emit operationParamDataChanged();
    emit operationDtChanged();
    emit operationCodeChanged();
}

CardPaymentsInfo ReceiptModel::cardPayments() const
{
    return receipt_.cardPayments().value_or(CardPaymentsInfo());
}

// An empty list is stored as absent, and cardPayments reads that back as an empty list. No signal
// is emitted and no comparison made.
void ReceiptModel::setCardPayments(const CardPaymentsInfo &payments)
{
    if (payments.isEmpty())
        receipt_.setCardPayments(std::nullopt);
    else
        receipt_.setCardPayments(payments);
}

bool ReceiptModel::internetPayment() const
{
    return receipt_.internetPayment();
}

void ReceiptModel::setInternetPayment(bool on)
{
    if (on == receipt_.internetPayment())
        return;
    receipt_.setInternetPayment(on);
    emit internetPaymentChanged();
}

// Makes the record absent: the getters then read from a default record, and the next write of one
// of its fields creates a new one. The three methods below do the same for their records.
void ReceiptModel::cleanOperationalParam()
{
    receipt_.setOperationalParam(std::nullopt);
}

void ReceiptModel::cleanUserParam()
{
    receipt_.setUserParam(std::nullopt);
}

void ReceiptModel::cleanBuyerInfo()
{
    receipt_.setBuyerInfo(std::nullopt);
}

// Date, document number and independent mark go together, as they share this record; the receipt's
// correction mark is separate and stays.
void ReceiptModel::cleanCorrectionReason()
{
    receipt_.setCorrectionReason(std::nullopt);
}
