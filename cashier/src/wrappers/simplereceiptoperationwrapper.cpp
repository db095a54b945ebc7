/*
 * Backs a dialog that edits one unmarked receipt item. A caller loads the item from a map or as a
 * whole object, setters change it and signal when a value differs, and save() validates it and
 * sends it out as a map. The choice lists are rows with a code, so the index accessors translate
 * between a row on screen and the code held in the item. A scanned barcode is cleaned, parsed and
 * either refused as marked goods or stored as the item's product code.
 */
#include "wrappers/simplereceiptoperationwrapper.h"

#include "data/cashboxstatus.h"
#include "utils/loghelpers.h"
#include "utils/productcodecreator.h"
#include "wrappers/cashboxstatuswrapper.h"

#include <QMetaEnum>

namespace {

// What the dialog reads and writes at three decimals.
constexpr quint32 QUANTITY_INPUT_MULTIPLIER = 1000;
// The ASCII group separator, which a scanner can send in front of a GS1 code in place of its
// leading FNC1 symbol.
constexpr QChar GS_CHAR(0x1D);

} // namespace

SimpleReceiptOperationWrapper::SimpleReceiptOperationWrapper(QObject *parent)
    : QObject(parent),
      status_(new CashboxStatusWrapper(this))
{
    // Nothing can be connected to this object yet, so the signals of these two calls reach no one;
    // the dialog gets the lists through the getters.
    fillOpTypeModel();
    fillItemUnitModel();
}

SimpleReceiptOperationWrapper::~SimpleReceiptOperationWrapper() = default;

// Builds the list from the registration as it stands at construction. With the games flag alone
// set, the rows are Product, Job, Service, GameRate and GamePrize, followed by the fixed range
// from RiaRights to PaymentOfMoney.
void SimpleReceiptOperationWrapper::fillOpTypeModel()
{
    opTypeModel_.clear();
    const RegistrationFlags1290 flags = CashboxStatusWrapper::status().regData().extFlags();
    QVariantList rows;
    // With this flag set goods are not offered at all: the excisable row is left out too, even if
    // its own flag is set.
    if (!flags.getFosaCashbox()) {
        rows << opTypeRow(Product);
        if (flags.getExcisableProducts())
            rows << opTypeRow(ExcisableProduct);
    }
    rows << opTypeRow(Job) << opTypeRow(Service);
    if (flags.getGamesCashbox())
        rows << opTypeRow(GameRate) << opTypeRow(GamePrize);
    if (flags.getLotteryCashbox())
        rows << opTypeRow(Lottery) << opTypeRow(LotteryPrize);
    // Walks the numeric codes with both ends included, so a type added between these two
    // enumerators appears in the list by itself.
    for (int type = RiaRights; type <= PaymentOfMoney; ++type)
        rows << opTypeRow(ROperationType(type));
    opTypeModel_ = rows;
    emit opTypeModelChanged();
}

void SimpleReceiptOperationWrapper::fillItemUnitModel()
{
    itemUnitModel_.clear();
    itemUnitModel_ = unitRows(true);
    emit itemUnitModelChanged();
}

QVariantMap SimpleReceiptOperationWrapper::data() const
{
    return op_.toMap();
}

void SimpleReceiptOperationWrapper::setData(const QVariantMap &map)
{
    // Logged before the map is parsed, so the type and row shown are those of the item being
    // overwritten, next to the incoming map.
    qWarning().noquote() << "position data" << logtab
                         << QMetaEnum::fromType<ROperationType>().valueToKey(int(op_.type()))
                         << logtab << opTypeIndex() << logtab << logvariant(map);
    op_.parseMap(map);
    emit opTypeChanged();
    emit opTypeIndexChanged();
    emit nameChanged();
    emit vatRateChanged();
    emit payTypeChanged();
    emit priceChanged();
    emit quantityChanged();
    emit industryPropsChanged();
}

SimpleReceiptOperationWrapper::ROperationType SimpleReceiptOperationWrapper::opType() const
{
    return ROperationType(quint8(op_.type()));
}

void SimpleReceiptOperationWrapper::setOpType(ROperationType type)
{
    // The dialog's enumeration and the item's are separate types with the same codes, so they are
    // compared and converted through quint8.
    if (quint8(type) == quint8(op_.type()))
        return;
    op_.setType(fdf::ReceiptOperationType(quint8(type)));
    emit opTypeChanged();
    // The row is derived from the type, so a change of type has to announce both properties.
    emit opTypeIndexChanged();
}

int SimpleReceiptOperationWrapper::opTypeIndex() const
{
    const int type = int(quint8(op_.type()));
    if (!isKnownOpType(type))
        return -1;
    return rowOfCode(opTypeModel_, type);
}

// A row outside the list is ignored, so the -1 of a combo box with no selection leaves the type as
// it is.
void SimpleReceiptOperationWrapper::setOpTypeIndex(int row)
{
    if (row < 0 || row >= opTypeModel_.size())
        return;
    setOpType(ROperationType(opTypeModel_.at(row).toMap().value(QStringLiteral("code")).toInt()));
}

// Falls back to row 0 for a unit code that is unknown or has no row in the list, so the combo box
// always has a selection.
int SimpleReceiptOperationWrapper::itemUnit() const
{
    const int unit = int(quint8(op_.unit()));
    if (!unitCodeSet().contains(unit))
        return 0;
    return qMax(0, rowOfCode(itemUnitModel_, unit));
}

void SimpleReceiptOperationWrapper::setItemUnit(int row)
{
    // Unlike the item type, a row outside the list is not ignored: row 0, a negative row and one
    // past the end all store unit code 0.
    int unit = 0;
    if (row > 0 && row < itemUnitModel_.size())
        unit = itemUnitModel_.at(row).toMap().value(QStringLiteral("code")).toInt();
    if (quint8(unit) == quint8(op_.unit()))
        return;
    op_.setUnit(fdf::ItemUnit(quint8(unit)));
    emit itemUnitChanged();
}

QString SimpleReceiptOperationWrapper::name() const
{
    return op_.name();
}

void SimpleReceiptOperationWrapper::setName(const QString &name)
{
    if (name == op_.name())
        return;
    op_.setName(name);
    emit nameChanged();
}

SimpleReceiptOperationWrapper::VatRate SimpleReceiptOperationWrapper::vatRate() const
{
    return VatRate(quint8(op_.vatRate()));
}

void SimpleReceiptOperationWrapper::setVatRate(VatRate rate)
{
    if (quint8(rate) == quint8(op_.vatRate()))
        return;
    op_.setVatRate(fdf::VatRate(quint8(rate)));
    emit vatRateChanged();
}

SimpleReceiptOperationWrapper::ItemPaymentType SimpleReceiptOperationWrapper::payType() const
{
    return ItemPaymentType(quint8(op_.paymentType()));
}

void SimpleReceiptOperationWrapper::setPayType(ItemPaymentType type)
{
    if (quint8(type) == quint8(op_.paymentType()))
        return;
    op_.setPaymentType(fdf::ItemPaymentType(quint8(type)));
    emit payTypeChanged();
}

QString SimpleReceiptOperationWrapper::priceStr() const
{
    const FixNumber p = price();
    // A price of zero or less gives empty text, so a new item shows a blank field instead of a
    // zero amount.
    return p.value() > 0 ? p.toString() : QString();
}

void SimpleReceiptOperationWrapper::setPriceStr(const QString &text)
{
    setPrice(FixNumber(SimpleReceiptOperation::MONEY_MULTIPLIER, text));
}

QString SimpleReceiptOperationWrapper::quantityStr() const
{
    const FixNumber q = op_.quantity();
    if (q.value() <= 0)
        return QString();
    // The item holds 1.5 as 150000 at its own multiplier; it is brought back to 1500 at three
    // decimals before the text is made with a comma.
    return q.rescaled(QUANTITY_INPUT_MULTIPLIER).toShortString(QLatin1Char(','));
}

void SimpleReceiptOperationWrapper::setQuantityStr(const QString &text)
{
    setQuantity(FixNumber(QUANTITY_INPUT_MULTIPLIER, text));
}

QString SimpleReceiptOperationWrapper::additionalParam() const
{
    return op_.additionalParam();
}

void SimpleReceiptOperationWrapper::setAdditionalParam(const QString &param)
{
    if (param == op_.additionalParam())
        return;
    op_.setAdditionalParam(param);
    emit additionalParamChanged();
}

QString SimpleReceiptOperationWrapper::exciseTaxStr() const
{
    const std::optional<FixNumber> tax = op_.exciseTax();
    // Empty text stands for an item without an excise, which matches the setter, where empty text
    // removes it.
    return tax ? tax->toString() : QString();
}

void SimpleReceiptOperationWrapper::setExciseTaxStr(const QString &text)
{
    const std::optional<FixNumber> current = op_.exciseTax();
    if (text.isEmpty()) {
        if (!current)
            return;
        op_.setExciseTax(std::nullopt);
        emit exciseTaxChanged();
        return;
    }
    const FixNumber tax(SimpleReceiptOperation::MONEY_MULTIPLIER, text);
    if (current && *current == tax)
        return;
    op_.setExciseTax(tax);
    emit exciseTaxChanged();
}

QString SimpleReceiptOperationWrapper::countryCode() const
{
    return op_.countryCode();
}

void SimpleReceiptOperationWrapper::setCountryCode(const QString &code)
{
    if (code == op_.countryCode())
        return;
    op_.setCountryCode(code);
    emit countryCodeChanged();
}

QString SimpleReceiptOperationWrapper::declarationNumber() const
{
    return op_.declarationNumber();
}

void SimpleReceiptOperationWrapper::setDeclarationNumber(const QString &number)
{
    if (number == op_.declarationNumber())
        return;
    op_.setDeclarationNumber(number);
    emit declarationNumberChanged();
}

QVariantList SimpleReceiptOperationWrapper::industryPropsList() const
{
    return ReceiptItemTables::industryPropsList(op_.industryProperties());
}

void SimpleReceiptOperationWrapper::setOperation(const SimpleReceiptOperation &op)
{
    op_ = op;
}

FixNumber SimpleReceiptOperationWrapper::quantity() const
{
    return op_.quantity();
}

void SimpleReceiptOperationWrapper::setQuantity(const FixNumber &quantity)
{
    // Three decimals are what the cashier gives; the item's checks want its own multiplier.
    const FixNumber stored = quantity.rescaled(QUANTITY_INPUT_MULTIPLIER)
                                 .rescaled(SimpleReceiptOperation::QUANTITY_MULTIPLIER);
    // Both sides are now at the same multiplier: 2.5 became 2500 and then 250000. Since rounding
    // came first, an input that differs only past the third decimal neither changes the item nor
    // emits.
    if (stored == op_.quantity())
        return;
    op_.setQuantity(stored);
    emit quantityChanged();
}

FixNumber SimpleReceiptOperationWrapper::price() const
{
    return op_.price();
}

void SimpleReceiptOperationWrapper::setPrice(const FixNumber &price)
{
    if (price == op_.price())
        return;
    op_.setPrice(price);
    emit priceChanged();
}

FixNumber SimpleReceiptOperationWrapper::exciseTax() const
{
    return op_.exciseTax().value_or(FixNumber());
}

void SimpleReceiptOperationWrapper::setExciseTax(const FixNumber &tax)
{
    const std::optional<FixNumber> current = op_.exciseTax();
    if (tax.value() > 1) {
        if (current && *current == tax)
            return;
        op_.setExciseTax(tax);
        emit exciseTaxChanged();
        return;
    }
    if (!current)
        return;
    op_.setExciseTax(std::nullopt);
    emit exciseTaxChanged();
}

QList<IndustryProperty> SimpleReceiptOperationWrapper::industryProperties() const
{
    return op_.industryProperties();
}

QVariantMap SimpleReceiptOperationWrapper::agentData() const
{
    return agentDataMap(op_);
}

// Describes the last barcode read, not the item: setData() and setOperation() leave this text
// unchanged.
QString SimpleReceiptOperationWrapper::labelText() const
{
    return labelCode_.typeName() + QLatin1Char('\n') + labelCode_.productCode().data();
}

void SimpleReceiptOperationWrapper::parseBarcode(QString code)
{
    qWarning().noquote() << "barcode" << logtab << code;
    // Strips the line ending a scanner may append. The two-character ending is tested first;
    // otherwise only its line feed would go and the carriage return would stay in the code.
    if (code.endsWith(QLatin1String("\r\n")))
        code.chop(2);
    if (code.endsWith(QLatin1Char('\n')))
        code.chop(1);
    if (code.startsWith(GS_CHAR))
        code.remove(0, 1);
    qWarning().noquote() << "barcode read" << logtab << code << logtab
                         << ProductCodeCreator::checkAndPrepareGs1(code);
    // The second preparation works on the result of the first, so the order of these two calls
    // matters.
    code = ProductCodeCreator::checkAndPrepareGs1(code);
    code = ProductCodeCreator::checkAndPrepareKis(code);
    qWarning().noquote() << "barcode prepared" << logtab << code;
    ProductCodeCreator creator(nullptr);
    labelCode_ = creator.create(code);
    // Marking codes are sold through the labelled position screen. A text that no parser
    // takes (type 1300, the empty field and each partly typed barcode among them) is kept as
    // a plain product code.
    if (labelCode_.isGs() && labelCode_.type() != ProductCode::Unrecognized) {
        // Drops the refused code so that labelText() does not show it. The item is not touched and
        // keeps the product code it had before the scan.
        labelCode_ = LabelCode();
        emit error(tr("Отсканирован код маркировки. Воспользуйтесь интерфейсом для продажи "
                      "маркированных товаров!"));
    } else {
        op_.setCode(labelCode_.productCode());
    }
    // Emitted after a refusal as well, because the text from labelText() has changed in that case
    // too.
    emit barcodeChanged();
}

// Returns false for an invalid item after emitting error() with the reason; neither saveData() nor
// finish() is sent then, so the dialog can stay open for corrections.
bool SimpleReceiptOperationWrapper::save()
{
    CoreApiConst::ErrorCode code;
    QString message;
    if (!op_.isValid(code, message)) {
        emit error(message);
        return false;
    }
    const QVariantMap map = op_.toMap();
    qWarning().noquote() << "position saved" << logtab << index_ << logtab << logvariant(map);
    // The data goes out before finish(), so a directly connected receiver has the position before
    // anything reacts to the end of editing. The index is -1 unless setIndex() was called.
    emit saveData(index_, map);
    emit finish();
    return true;
}

void SimpleReceiptOperationWrapper::setAgentData(QVariantMap map)
{
    // The base class name is required: this slot hides the helper of the same name, and an
    // unqualified call would not find the two-argument form.
    ReceiptItemTables::setAgentData(op_, map);
}

// Replaces the whole list and emits without comparing, unlike the setters of single values; the
// overload below does the same for typed properties.
void SimpleReceiptOperationWrapper::setIndustryProps(QVariantList props)
{
    op_.setIndustryProperties(industryPropsFromList(props));
    emit industryPropsChanged();
}

void SimpleReceiptOperationWrapper::setIndustryProps(QList<IndustryProperty> props)
{
    op_.setIndustryProperties(props);
    emit industryPropsChanged();
}
