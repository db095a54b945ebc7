/*
 * Holds one marked receipt item for an editing dialog, takes its scanned marking code, has the
 * code checked by the cashbox service and hands the finished item over. A scan enters through
 * parseBarcode(), which fills labelCode_ and the item's code fields. save() then either stops with
 * a signal or emits the item's map; an encoded mark first needs checkLabel(), whose successful
 * answer reaches processResult(), which stores it and calls save() again. The property setters
 * mostly write to operation_ and signal only real changes, while setData() replaces the whole
 * record and announces everything at once.
 */
#include "wrappers/receiptoperationwrapper.h"

#include "data/labelcheckdata.h"
#include "data/labelcheckresult.h"
#include "data/registrationflags1290.h"
#include "handlers/uicashboxserviceapi.h"
#include "utils/fixedmath.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"
#include "utils/productcodecreator.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QDebug>
#include <QMetaEnum>

namespace {

// The quantity's decimals as the cashier enters them.
constexpr quint32 QUANTITY_INPUT_MULTIPLIER = 1000;
const QChar QUANTITY_POINT = QLatin1Char(',');
// The ASCII group separator. setLabel() strips it at the start of a scanned code; separators
// further inside are left to ProductCodeCreator.
const QChar GROUP_SEPARATOR = QChar(0x1D);
const QString KEY_CODE = QStringLiteral("code");

// Read anew on each call, so canSkipB5() goes by the registration at that moment, while the item
// type list keeps what was read when it was filled.
RegistrationFlags1290 registrationFlags()
{
    return CashboxStatusWrapper::status().regData().extFlags();
}

// Three decimals, at the item's quantity multiplier.
FixNumber itemQuantity(const FixNumber &quantity)
{
    // The first step limits the value to thousandths, the second brings it to the scale the item
    // stores. Without the first, a finer quantity could keep digits that quantityStr() does not
    // show.
    return quantity.rescaled(QUANTITY_INPUT_MULTIPLIER).rescaled(fixedmath::QUANTITY_MULTIPLIER);
}

} // namespace

ReceiptOperationWrapper::ReceiptOperationWrapper(QObject *parent)
    : BaseCoreHandler(parent),
      status_(new CashboxStatusWrapper(this))
{
    fillOpTypeModel();
    fillItemUnitModel();
}

ReceiptOperationWrapper::~ReceiptOperationWrapper() = default;

// Offers only the marked item types that the registration allows. With marked and excisable goods
// the rows are 30, 31, 32, 33; without excisable goods they are 32 and 33, so type 32 is row 2 in
// the first case and row 0 in the second. Without marked goods, or with getFosaCashbox() set, the
// list stays empty and opTypeIndex() gives -1.
void ReceiptOperationWrapper::fillOpTypeModel()
{
    opTypeModel_.clear();
    const RegistrationFlags1290 flags = registrationFlags();
    if (flags.getFosaCashbox() || !flags.getLabledProducts())
        return;
    if (flags.getExcisableProducts()) {
        opTypeModel_ << ReceiptItemTables::opTypeRow(
            ReceiptItemTables::ExcisableLabledWitoutCodeProduct)
                     << ReceiptItemTables::opTypeRow(ReceiptItemTables::ExcisableLabledProduct);
    }
    opTypeModel_ << ReceiptItemTables::opTypeRow(ReceiptItemTables::LabledWitoutCodeProduct)
                 << ReceiptItemTables::opTypeRow(ReceiptItemTables::LabledProduct);
    emit opTypeModelChanged();
}

void ReceiptOperationWrapper::fillItemUnitModel()
{
    itemUnitModel_.clear();
    // False keeps the empty name of code 255, so that this list differs from the plain item's
    // there.
    itemUnitModel_ = ReceiptItemTables::unitRows(false);
    emit itemUnitModelChanged();
}

// ---- Properties

QVariantMap ReceiptOperationWrapper::data() const
{
    return operation_.toMap();
}

int ReceiptOperationWrapper::index() const
{
    return index_;
}

// Emits nothing itself; setData() emits indexChanged() along with the rest. save() passes the
// number back in saveData(), so it must be set before saving for the receiver to know which item
// is meant.
void ReceiptOperationWrapper::setIndex(int index)
{
    index_ = index;
}

QVariantList ReceiptOperationWrapper::opTypeModel() const
{
    return opTypeModel_;
}

QVariantList ReceiptOperationWrapper::itemUnitModel() const
{
    return itemUnitModel_;
}

QVariantList ReceiptOperationWrapper::vatModel() const
{
    return ReceiptItemTables::vatRows();
}

QVariantList ReceiptOperationWrapper::payTypeModel() const
{
    return ReceiptItemTables::payTypeRows();
}

bool ReceiptOperationWrapper::isExcise() const
{
    const ROperationType type = opType();
    // Only the marked excisable types 30 and 31 count; the plain excisable type 2 does not.
    return type == ExcisableLabledWitoutCodeProduct || type == ExcisableLabledProduct;
}

ReceiptOperationWrapper::ROperationType ReceiptOperationWrapper::opType() const
{
    return ROperationType(operation_.type());
}

void ReceiptOperationWrapper::setOpType(ROperationType type)
{
    if (type == opType())
        return;
    operation_.setType(fdf::ReceiptOperationType(type));
    emit opTypeChanged();
    // The row and the excise property are both worked out from the type, so they have to be
    // announced together with it.
    emit opTypeIndexChanged();
    emit isExciseChanged();
}

int ReceiptOperationWrapper::opTypeIndex() const
{
    const int type = int(opType());
    // -1 stands for no selection. It is returned for unknown types and also for known ones that
    // the list does not offer, such as 1.
    if (!ReceiptItemTables::isKnownOpType(type))
        return -1;
    return ReceiptItemTables::rowOfCode(opTypeModel_, type);
}

void ReceiptOperationWrapper::setOpTypeIndex(int row)
{
    // A row outside the list, such as the -1 of an empty selection, leaves the type as it is.
    if (row < 0 || row >= opTypeModel_.size())
        return;
    setOpType(ROperationType(opTypeModel_.at(row).toMap().value(KEY_CODE).toInt()));
}

// Returns a row of itemUnitModel_, not a unit code. The list begins 0, 10, 11, so code 10 gives
// row 1 and code 11 gives row 2. An unlisted code falls back to row 0, which hasFractial() and
// setHasFractial() treat as the unit that permits a fraction.
int ReceiptOperationWrapper::itemUnit() const
{
    const int unit = int(operation_.unit());
    if (!ReceiptItemTables::unitCodeSet().contains(unit))
        return 0;
    return qMax(ReceiptItemTables::rowOfCode(itemUnitModel_, unit), 0);
}

void ReceiptOperationWrapper::setItemUnit(int row)
{
    // Unlike setOpTypeIndex(), a row outside the list is not ignored: it selects unit code 0.
    const int unit = row >= 0 && row < itemUnitModel_.size()
                         ? itemUnitModel_.at(row).toMap().value(KEY_CODE).toInt()
                         : 0;
    if (unit == int(operation_.unit()))
        return;
    // The qualified name calls the base class's setter, even if ReceiptOperation has one of its
    // own.
    operation_.SimpleReceiptOperation::setUnit(fdf::ItemUnit(unit));
    emit itemUnitChanged();
    // hasFractial() depends on the unit, so a change of unit can change its answer while the
    // stored fraction stays the same.
    emit hasFractialChanged();
}

QString ReceiptOperationWrapper::name() const
{
    return operation_.name();
}

void ReceiptOperationWrapper::setName(const QString &name)
{
    if (name == operation_.name())
        return;
    operation_.setName(name);
    emit nameChanged();
}

ReceiptOperationWrapper::VatRate ReceiptOperationWrapper::vatRate() const
{
    return VatRate(operation_.vatRate());
}

void ReceiptOperationWrapper::setVatRate(VatRate rate)
{
    if (rate == vatRate())
        return;
    operation_.setVatRate(fdf::VatRate(rate));
    emit vatRateChanged();
}

ReceiptOperationWrapper::ItemPaymentType ReceiptOperationWrapper::payType() const
{
    return ItemPaymentType(operation_.paymentType());
}

void ReceiptOperationWrapper::setPayType(ItemPaymentType type)
{
    if (type == payType())
        return;
    operation_.setPaymentType(fdf::ItemPaymentType(type));
    emit payTypeChanged();
}

QString ReceiptOperationWrapper::priceStr() const
{
    return operation_.price().toString();
}

void ReceiptOperationWrapper::setPriceStr(const QString &text)
{
    setPrice(FixNumber(fixedmath::MONEY_MULTIPLIER, text));
}

QString ReceiptOperationWrapper::priceForUnitStr() const
{
    const std::optional<FixNumber> part = operation_.priceForUnit();
    // Empty text means that no price for a unit is set, which priceForUnit() cannot tell apart
    // from a default FixNumber.
    return part ? part->toString() : QString();
}

void ReceiptOperationWrapper::setPriceForUnitStr(const QString &text)
{
    setPriceForUnit(FixNumber(fixedmath::MONEY_MULTIPLIER, text));
}

QString ReceiptOperationWrapper::quantityStr() const
{
    const FixNumber quantity = operation_.quantity();
    // A zero or negative quantity is shown as empty text rather than as a number.
    if (quantity.value() <= 0)
        return QString();
    return quantity.rescaled(QUANTITY_INPUT_MULTIPLIER).toShortString(QUANTITY_POINT);
}

void ReceiptOperationWrapper::setQuantityStr(const QString &text)
{
    // The text is read in thousandths, the same scale that quantityStr() displays; setQuantity()
    // converts it to the item's scale before it compares.
    setQuantity(FixNumber(QUANTITY_INPUT_MULTIPLIER, text));
}

QString ReceiptOperationWrapper::additionalParam() const
{
    return operation_.additionalParam();
}

void ReceiptOperationWrapper::setAdditionalParam(const QString &param)
{
    if (param == operation_.additionalParam())
        return;
    operation_.setAdditionalParam(param);
    emit additionalParamChanged();
}

QString ReceiptOperationWrapper::exciseTaxStr() const
{
    const std::optional<FixNumber> excise = operation_.exciseTax();
    return excise ? excise->toString() : QString();
}

void ReceiptOperationWrapper::setExciseTaxStr(const QString &text)
{
    // Empty text is what removes the excise here. Any other text is stored as an amount, even one
    // that comes to zero, whereas setExciseTax() treats a zero amount as no excise.
    if (text.isEmpty()) {
        if (!operation_.exciseTax())
            return;
        operation_.setExciseTax(std::nullopt);
        emit exciseTaxChanged();
        return;
    }
    const FixNumber excise(fixedmath::MONEY_MULTIPLIER, text);
    const std::optional<FixNumber> current = operation_.exciseTax();
    if (current && *current == excise)
        return;
    operation_.setExciseTax(excise);
    emit exciseTaxChanged();
}

QString ReceiptOperationWrapper::countryCode() const
{
    return operation_.countryCode();
}

void ReceiptOperationWrapper::setCountryCode(const QString &code)
{
    if (code == operation_.countryCode())
        return;
    operation_.setCountryCode(code);
    emit countryCodeChanged();
}

QString ReceiptOperationWrapper::declarationNumber() const
{
    return operation_.declarationNumber();
}

void ReceiptOperationWrapper::setDeclarationNumber(const QString &number)
{
    if (number == operation_.declarationNumber())
        return;
    operation_.setDeclarationNumber(number);
    emit declarationNumberChanged();
}

QVariantList ReceiptOperationWrapper::industryPropsList() const
{
    return ReceiptItemTables::industryPropsList(operation_.industryProperties());
}

void ReceiptOperationWrapper::setIndustryProps(const QVariantList &props)
{
    setIndustryProps(ReceiptItemTables::industryPropsFromList(props));
}

void ReceiptOperationWrapper::setIndustryProps(const QList<IndustryProperty> &props)
{
    // Stored without a comparison, so the signal goes out even when the list is the same as
    // before.
    operation_.setIndustryProperties(props);
    emit industryPropsChanged();
}

bool ReceiptOperationWrapper::isSale() const
{
    return isSale_;
}

void ReceiptOperationWrapper::setIsSale(bool sale)
{
    if (sale == isSale_)
        return;
    isSale_ = sale;
    emit isSaleChanged();
}

int ReceiptOperationWrapper::promisStatus() const
{
    return promisStatus_;
}

void ReceiptOperationWrapper::setPromisStatus(int status)
{
    if (status == promisStatus_)
        return;
    promisStatus_ = status;
    emit promisStatusChanged();
    // Sent here too, so bindings to hasFractial() are evaluated again whenever the planned status
    // changes.
    emit hasFractialChanged();
}

// A fraction counts only while the unit is row 0. With another unit the answer is false, even if
// the item still holds a fraction.
bool ReceiptOperationWrapper::hasFractial() const
{
    if (itemUnit() != 0)
        return false;
    return operation_.fraction().has_value();
}

// Turning the fraction on creates 1/1 unless the item already has one, in which case its numbers
// are kept. Turning it on with a unit other than row 0 removes the fraction instead, and the
// signal is still sent because the requested true differs from the earlier false; a bound control
// can then read the real state back.
void ReceiptOperationWrapper::setHasFractial(bool fractial)
{
    const bool before = hasFractial();
    if (fractial && itemUnit() == 0) {
        if (!operation_.fraction()) {
            QuantityFraction fraction;
            fraction.setDenominator(1);
            fraction.setNominator(1);
            operation_.setFraction(fraction);
        }
    } else {
        operation_.setFraction(std::nullopt);
    }
    if (fractial != before)
        emit hasFractialChanged();
}

int ReceiptOperationWrapper::nominator() const
{
    return int(operation_.fraction().value_or(QuantityFraction()).nominator());
}

void ReceiptOperationWrapper::setNominator(int nominator)
{
    // This is a copy, so the changed fraction has to be written back with setFraction(). When the
    // item has no fraction the number is not stored, yet the signal is sent and a bound field can
    // read the current value again.
    std::optional<QuantityFraction> fraction = operation_.fraction();
    if (fraction && fraction->nominator() == nominator)
        return;
    if (fraction) {
        fraction->setNominator(nominator);
        operation_.setFraction(fraction);
    }
    emit nominatorChanged();
}

int ReceiptOperationWrapper::denominator() const
{
    return int(operation_.fraction().value_or(QuantityFraction()).denominator());
}

void ReceiptOperationWrapper::setDenominator(int denominator)
{
    std::optional<QuantityFraction> fraction = operation_.fraction();
    if (fraction && fraction->denominator() == denominator)
        return;
    if (fraction) {
        fraction->setDenominator(qint64(denominator));
        operation_.setFraction(fraction);
    }
    emit denominatorChanged();
}

QString ReceiptOperationWrapper::label() const
{
    return labelCode_.tradeMark();
}

// True when at least one of the three registration modes is set: automatic device for marked
// goods, restaurant or wholesale.
bool ReceiptOperationWrapper::canSkipB5() const
{
    const RegistrationFlags1290 flags = registrationFlags();
    return flags.getAutoCashboxForLabled() || flags.getRestaurant() || flags.getWholesale();
}

// ---- Typed face

ReceiptOperation ReceiptOperationWrapper::operation() const
{
    return operation_;
}

// Replaces the record only: labelCode_ and promisStatus_ stay as they were and no signal is sent.
// setData() is the call that brings those in line and informs the bindings.
void ReceiptOperationWrapper::setOperation(const ReceiptOperation &operation)
{
    operation_ = operation;
}

FixNumber ReceiptOperationWrapper::price() const
{
    return operation_.price();
}

// The price and the price for a unit exclude each other: setting one clears the other, and both
// signals are sent because both values may change.
void ReceiptOperationWrapper::setPrice(const FixNumber &price)
{
    // An equal price is skipped only when no price for a unit is set. Otherwise the call must go
    // on, since it also has to remove that one.
    if (operation_.price() == price && !operation_.priceForUnit())
        return;
    operation_.setPrice(price);
    operation_.setPriceForUnit(std::nullopt);
    emit priceChanged();
    emit priceForUnitChanged();
}

FixNumber ReceiptOperationWrapper::priceForUnit() const
{
    return operation_.priceForUnit().value_or(FixNumber());
}

void ReceiptOperationWrapper::setPriceForUnit(const FixNumber &price)
{
    const std::optional<FixNumber> current = operation_.priceForUnit();
    if (current && *current == price)
        return;
    // The price is cleared before the price for a unit is stored, the mirror image of setPrice().
    operation_.setPrice(std::optional<FixNumber>());
    operation_.setPriceForUnit(price);
    emit priceChanged();
    emit priceForUnitChanged();
}

FixNumber ReceiptOperationWrapper::quantity() const
{
    return operation_.quantity();
}

void ReceiptOperationWrapper::setQuantity(const FixNumber &quantity)
{
    // Converted before the comparison, so that both sides have the item's scale and three
    // decimals. Otherwise a quantity that ends up equal after conversion could be announced as a
    // change.
    const FixNumber stored = itemQuantity(quantity);
    if (stored == operation_.quantity())
        return;
    operation_.setQuantity(stored);
    emit quantityChanged();
}

FixNumber ReceiptOperationWrapper::exciseTax() const
{
    return operation_.exciseTax().value_or(FixNumber());
}

void ReceiptOperationWrapper::setExciseTax(const FixNumber &excise)
{
    const std::optional<FixNumber> current = operation_.exciseTax();
    // Zero means no excise: the optional is emptied, so the item carries no excise amount at all.
    if (excise.value() == 0) {
        if (!current)
            return;
        operation_.setExciseTax(std::nullopt);
        emit exciseTaxChanged();
        return;
    }
    if (current && *current == excise)
        return;
    operation_.setExciseTax(excise);
    emit exciseTaxChanged();
}

QList<IndustryProperty> ReceiptOperationWrapper::industryProperties() const
{
    return operation_.industryProperties();
}

QVariantMap ReceiptOperationWrapper::agentData() const
{
    return ReceiptItemTables::agentDataMap(operation_);
}

void ReceiptOperationWrapper::setAgentData(const QVariantMap &map)
{
    ReceiptItemTables::setAgentData(operation_, map);
}

// ---- Record

void ReceiptOperationWrapper::setData(const QVariantMap &data)
{
    // The record, the mark and the planned status are all updated before the first signal, so a
    // handler that reads several properties sees them from the same item.
    operation_.parseMap(data);
    qWarning().noquote() << QMetaEnum::fromType<ROperationType>().valueToKey(int(opType()))
                         << opTypeIndex() << logvariant(logMasked(QVariant(data)));
    const std::optional<LabelCheckResult> result = operation_.labelCheckResult();
    // The mark is restored from the stored check result. A record without one leaves labelCode_
    // and promisStatus_ at their previous values.
    if (result) {
        labelCode_ = result->labelCode();
        promisStatus_ = promisStatusOf(result->actualStatus(), promisStatus_);
    }
    emit promisStatusChanged();
    emit indexChanged();
    emit dataChanged();
    emit opTypeModelChanged();
    emit vatModelChanged();
    emit payTypeModelChanged();
    emit opTypeChanged();
    emit opTypeIndexChanged();
    emit nameChanged();
    emit vatRateChanged();
    emit payTypeChanged();
    emit priceChanged();
    emit priceForUnitChanged();
    emit quantityChanged();
    emit industryPropsChanged();
    emit additionalParamChanged();
    emit exciseTaxChanged();
    emit countryCodeChanged();
    emit declarationNumberChanged();
    emit isExciseChanged();
    emit isSaleChanged();
    emit itemUnitModelChanged();
    emit itemUnitChanged();
    emit hasFractialChanged();
    emit nominatorChanged();
    emit denominatorChanged();
    emit labelChanged();
}

// Returns true only when the item has been handed over. The tests run in a fixed order: a mark
// must be present, an encoded mark must make isLabled() true, and the item must be valid. Each
// failed test sends one signal and leaves the item unchanged, so the call can be repeated.
bool ReceiptOperationWrapper::save()
{
    if (labelCode_.tradeMark().isEmpty()) {
        emit error(tr("Осканируйте или введите марку"));
        return false;
    }
    if (labelCode_.isEncodedTradeMark() && !operation_.isLabled()) {
        // This is a request, not an error: the receiver is expected to start checkLabel(). When
        // that check succeeds, processResult() calls save() again and the tests start over.
        emit needCheckLabel();
        return false;
    }
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    if (!operation_.isValid(code, message)) {
        emit error(message);
        return false;
    }
    const QVariantMap map = operation_.toMap();
    qWarning().noquote() << index_ << logvariant(logMasked(QVariant(map)));
    // The data goes out before finish(), so the receiver has the item before the dialog is told
    // that editing is over.
    emit saveData(index_, map);
    emit finish();
    return true;
}

// ---- Marking code

void ReceiptOperationWrapper::takeProductCode()
{
    // An encoded mark leaves the item's code untouched. After parseBarcode() that means no code,
    // because the old one was cleared before the scan was taken.
    if (!labelCode_.isEncodedTradeMark())
        operation_.setCode(labelCode_.productCode());
}

// Cleans the scanned text, then compares it with the current mark in its cleaned form, so a
// repeated scan is recognised even if its line ending differs. A new code replaces labelCode_ and
// updates the control code and, for a mark that is not encoded, the product code.
void ReceiptOperationWrapper::setLabel(const QString &text)
{
    QString code = text;
    // The two-character ending is tested first. Chopping only the line feed from "X\r\n" would
    // leave the carriage return as part of the code.
    if (code.endsWith(QLatin1String("\r\n")))
        code.chop(2);
    if (code.endsWith(QLatin1Char('\n')))
        code.chop(1);
    if (code.startsWith(GROUP_SEPARATOR))
        code.remove(0, 1);
    qWarning().noquote() << logInput(code) << logtab
                         << logInput(ProductCodeCreator::checkAndPrepareGs1(code));
    // The GS1 preparation runs first and its result is the input of the KIS preparation. The
    // comparison below relies on both having been applied.
    code = ProductCodeCreator::checkAndPrepareKis(ProductCodeCreator::checkAndPrepareGs1(code));
    qWarning().noquote() << logInput(code);

    if (labelCode_.tradeMark() == code) {
        // The same code again: a code the register does not check gets back the product code
        // that the new scan removed, silently.
        takeProductCode();
        return;
    }

    labelCode_ = ProductCodeCreator().create(code);
    const QByteArray t92 = labelCode_.t92().toUtf8();
    const quint32 crc = labelCode_.tailCrc();
    qWarning().noquote() << "TEST_LABELS_END" << logtab << logInput(labelCode_.tradeMark())
                         << labelCode_.type() << logtab << logInput(labelCode_.productCode().data())
                         << labelCode_.t91() << labelCode_.t92() << logtab << crc
                         << QString::number(crc, 16) << logbinary(t92, "UTF-8") << logtab
                         << logbinary(QByteArray::fromBase64(t92)) << logtab << labelCode_.t93()
                         << logbinary(QByteArray::fromBase64(labelCode_.t93().toUtf8())) << logtab
                         << int(labelCode_.lct2100());
    // Taken from the new labelCode_, so it must follow the assignment above. The repeated-scan
    // path skips it and keeps the control code already on the item.
    operation_.setControlCode(labelCode_.calc2115());
    takeProductCode();
    emit labelChanged();
}

// Entry point for a scan. The old product code is cleared first, because setLabel() may set the
// new one; clearing it afterwards would lose it. The check result is dropped even when the same
// code is scanned again, so an earlier answer is not carried over to the new scan.
void ReceiptOperationWrapper::parseBarcode(const QString &code)
{
    qWarning().noquote() << "TEST_LABELS_BEGIN" << logInput(code);
    operation_.setCode(std::nullopt);
    setLabel(code.trimmed());
    operation_.setLabelCheckResult(std::nullopt);
}

QString ReceiptOperationWrapper::labelText() const
{
    return labelCode_.typeName() + QLatin1Char('\n') + labelCode_.productCode().data();
}

// Combines the planned status with the direction of the receipt: Piece gives LpsPieceSold for a
// sale and LpsPieceReturned for a return. OtherPromisStatus ignores the direction, and an unknown
// number gives LpsNone.
fdf::LabelProductStatus ReceiptOperationWrapper::expectedStatus(int promisStatus, bool isSale)
{
    switch (promisStatus) {
    case Piece:
        return isSale ? fdf::LpsPieceSold : fdf::LpsPieceReturned;
    case Measured:
        return isSale ? fdf::LpsMeasuredSold : fdf::LpsMeasuredReturned;
    case OtherPromisStatus:
        return fdf::LpsUndefined;
    default:
        return fdf::LpsNone;
    }
}

// The way back from expectedStatus(), without the direction: sold and returned both give Piece, or
// both give Measured. Any other status keeps the current value, so a result without a usable
// status does not reset the cashier's choice.
int ReceiptOperationWrapper::promisStatusOf(fdf::LabelProductStatus actual, int current)
{
    switch (actual) {
    case fdf::LpsPieceSold:
    case fdf::LpsPieceReturned:
        return Piece;
    case fdf::LpsMeasuredSold:
    case fdf::LpsMeasuredReturned:
        return Measured;
    case fdf::LpsUndefined:
        return OtherPromisStatus;
    default:
        return current;
    }
}

// Sends an encoded mark to the service for checking; for any other mark it does nothing, and no
// signal is sent. The request is filled from the item and tested locally first, so invalid data
// ends in error() without a task being started.
void ReceiptOperationWrapper::checkLabel(int flags)
{
    if (!labelCode_.isEncodedTradeMark())
        return;
    LabelCheckData request;
    request.setLabelCode(labelCode_);
    request.setCheckFlags(LabelCheckData::LabelCheckFlags::fromInt(quint32(flags)));
    qWarning().noquote() << flags << logInput(request.labelCode().tradeMark()) << logtab
                         << logInput(labelCode_.tradeMark());

    // Every planned status carries the position's unit and quantity, and its fraction when it
    // has one: the check refuses a request without a unit, whatever the status.
    request.setUnit(operation_.unit());
    // Read from the item at this moment. Later edits do not reach a request that has already been
    // built.
    request.setQuantity(operation_.quantity());
    request.setFraction(operation_.fraction());
    request.setExcpectedStatus(expectedStatus(promisStatus_, isSale_));
    qWarning().noquote() << promisStatus_ << boolText(isSale_) << logtab
                         << int(request.excpectedStatus());

    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    if (!request.isValid(code, message)) {
        emit error(message);
        return;
    }
    // The request is captured by value because the local object ends with this method, while the
    // task may still need it.
    startTask([this, request]() {
        // The cashier is read inside the task, so the login and password are those of the session
        // when the task runs.
        const Cashier cashier = SessionWrapper::cashier();
        CoreTransaction transaction;
        transaction.setCashierLogin(cashier.login());
        transaction.setCashierPassword(cashier.password());
        transaction.setOperation(CoreApiConst::OpCheckLabel);
        transaction.setParams(request.toMap());
        transaction.genUid();
        qWarning().noquote() << logvariant(transaction.toLogMap());
        const CoreApiResult result = service()->exec(transaction);
        return TaskResult(transaction, result);
    });
}

// Takes the transaction and the answer of a finished task. A failed call is reported through
// error() and leaves the item as it was. A successful label check completes the pending save, so
// no second save() from the dialog is needed.
void ReceiptOperationWrapper::processResult(const CoreTransaction &transaction,
                                            const CoreApiResult &result)
{
    qWarning() << boolText(result.isOk());
    if (!result.isOk())
        emit error(result.descr());
    // Sent before the early return, so the busy state ends after a failure as well, and before
    // save(), which may close the dialog through finish().
    emit showBusy(false);
    if (transaction.operation() != CoreApiConst::OpCheckLabel || !result.isOk())
        return;
    // The result has to be on the item before save(), which tests isLabled() and writes the item's
    // map.
    operation_.setLabelCheckResult(LabelCheckResult(result.data()));
    save();
}
