/*
 * Edits one receipt position through a ReceiptOperationWrapper, which holds the working copy and
 * the rules. setup() connects the signals and then loads the fields; from there edits of the type,
 * price, unit, status, fraction and code go to the wrapper at once, and its signals bring back
 * what it changed. The save button runs prepareData(), which writes the fields once more and calls
 * the wrapper's save(). The dialog is accepted only on the wrapper's finish signal, after which
 * the caller reads operation() and index().
 */
#include "widgets/labledreceiptoperationdialog.h"

#include "ui_labledreceiptoperationdialog.h"
#include "utils/fixedmath.h"
#include "utils/fixnumber.h"
#include "widgets/labelcheckflagsdialog.h"
#include "widgets/scancatcher.h"
#include "widgets/screenfit.h"
#include "wrappers/receiptoperationwrapper.h"

#include <QMessageBox>

namespace {

// Quantities leave the dialog with three decimals, whatever the box shows.
constexpr quint32 QUANTITY_INPUT_MULTIPLIER = 1000;
// The payment type for which enableName() locks the name field.
constexpr int ADVANCE_PAY_TYPE = 3;
const QString KEY_CODE = QStringLiteral("code");
const QString KEY_NAME = QStringLiteral("name");

FixNumber money(double value)
{
    return FixNumber(fixedmath::MONEY_MULTIPLIER, value);
}

} // namespace

// A new position has no place in the receipt yet, so its index is -1.
LabledReceiptOperationDialog::LabledReceiptOperationDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::LabledReceiptOperationDialog),
      index_(-1),
      wrapper_(new ReceiptOperationWrapper(this))
{
    setup();
}

// The index is only kept and handed back by index(), so that the caller knows which position was
// edited. The operation must be in the wrapper before setup(), whose loadData() reads the fields
// from there.
LabledReceiptOperationDialog::LabledReceiptOperationDialog(int index,
                                                           const ReceiptOperation &operation,
                                                           QWidget *parent)
    : QDialog(parent),
      ui(new Ui::LabledReceiptOperationDialog),
      index_(index),
      wrapper_(new ReceiptOperationWrapper(this))
{
    wrapper_->setOperation(operation);
    // The copy holds no marking code of its own; the planned status shown is the one its check
    // found, piece goods without a check.
    const std::optional<LabelCheckResult> result = operation.labelCheckResult();
    wrapper_->setPromisStatus(result ? ReceiptOperationWrapper::promisStatusOf(
                                  result->actualStatus(), ReceiptOperationWrapper::Piece)
                                     : int(ReceiptOperationWrapper::Piece));
    setup();
}

LabledReceiptOperationDialog::~LabledReceiptOperationDialog()
{
    delete ui;
}

ReceiptOperation LabledReceiptOperationDialog::operation() const
{
    return wrapper_->operation();
}

int LabledReceiptOperationDialog::index() const
{
    return index_;
}

void LabledReceiptOperationDialog::setup()
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Добавление позиции в чек"));
    // Connected before the load, so values set by loadData() pass through the same slots as the
    // cashier's edits, except while filling_ is on.
    connectControls();
    loadData();
    // A scan comes first: the dialog opens with the keys in the code field, so that a code
    // scanned at once is taken whole (left to the tab bar, it was lost without a word).
    ui->leBarcode->setFocus();
    // Moved to a combo box or a button, the keys of a scan still go into the code field.
    new ScanCatcher(this, ui->leBarcode);
}

void LabledReceiptOperationDialog::connectControls()
{
    connect(ui->pbClose, &QPushButton::released, this, &QDialog::reject);
    connect(ui->pbSave, &QPushButton::released, this, &LabledReceiptOperationDialog::prepareData);
    connect(ui->tabAgentData, &AgentDataWidget::error, this,
            &LabledReceiptOperationDialog::showError);
    connect(wrapper_, &ReceiptOperationWrapper::error, this,
            &LabledReceiptOperationDialog::showError);
    connect(wrapper_, &ReceiptOperationWrapper::showBusy, this,
            &LabledReceiptOperationDialog::onShowBusy);
    connect(ui->cbType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &LabledReceiptOperationDialog::onTypeChanged);
    connect(ui->cbPayType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &LabledReceiptOperationDialog::onPayTypeChanged);
    connect(wrapper_, &ReceiptOperationWrapper::hasFractialChanged, this,
            &LabledReceiptOperationDialog::onHasFractialChanged);
    connect(wrapper_, &ReceiptOperationWrapper::labelChanged, this,
            &LabledReceiptOperationDialog::onLabelChanged);
    connect(wrapper_, &ReceiptOperationWrapper::needCheckLabel, this,
            &LabledReceiptOperationDialog::onNeedCheckLabel);
    connect(ui->leBarcode, &QLineEdit::textChanged, this,
            &LabledReceiptOperationDialog::parseBarcode);
    // Leaving the field or pressing Enter parses the code again, even if the text has not changed
    // since.
    connect(ui->leBarcode, &QLineEdit::editingFinished, this,
            &LabledReceiptOperationDialog::parseBarcode);
    connect(ui->dsbPrice, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &LabledReceiptOperationDialog::onPriceValueChanged);
    connect(ui->cbPlannedState, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &LabledReceiptOperationDialog::onPromisIndexChanged);
    connect(ui->cbUnit, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &LabledReceiptOperationDialog::onUnitIndexChanged);
    connect(ui->cbFractial, &QCheckBox::toggled, this,
            &LabledReceiptOperationDialog::onFractialToggled);
    connect(ui->sbNominator, qOverload<int>(&QSpinBox::valueChanged), this,
            &LabledReceiptOperationDialog::onNominatorValueChanged);
    connect(ui->sbDenominator, qOverload<int>(&QSpinBox::valueChanged), this,
            &LabledReceiptOperationDialog::onDenominatorValueChanged);
    // The save button does not close the dialog itself: it stays open, entries kept, until the
    // wrapper reports the end.
    connect(wrapper_, &ReceiptOperationWrapper::finish, this, &QDialog::accept);
}

// The name is what the list shows; the code goes into the row's data, where findData() and
// currentData() look for it.
void LabledReceiptOperationDialog::fillList(QComboBox *box, const QVariantList &rows)
{
    box->clear();
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        box->addItem(map.value(KEY_NAME).toString(), map.value(KEY_CODE));
    }
}

void LabledReceiptOperationDialog::loadData()
{
    // A copy taken before the boxes are set, so the slots they trigger cannot change what the
    // agent tab gets. Missing agent or provider data shows as empty data.
    const ReceiptOperation position = wrapper_->operation();
    ui->tabAgentData->setAgentFlag(quint8(position.agentFlag()));
    ui->tabAgentData->setAgentData(position.agentData().value_or(AgentData()));
    ui->tabAgentData->setProviderInn(position.providerInn());
    ui->tabAgentData->setProviderData(position.providerData().value_or(ProviderData()));

    // Clearing a box and adding its first row move its current index and emit the change. Without
    // the flag the slots would write row 0 over the position's type, payment type and unit before
    // these are shown.
    filling_ = true;
    fillList(ui->cbType, wrapper_->opTypeModel());
    fillList(ui->cbVat, wrapper_->vatModel());
    fillList(ui->cbPayType, wrapper_->payTypeModel());
    fillList(ui->cbUnit, wrapper_->itemUnitModel());
    filling_ = false;

    ui->cbType->setCurrentIndex(wrapper_->opTypeIndex());
    ui->cbUnit->setCurrentIndex(wrapper_->itemUnit());
    // Payment type and VAT rate are looked up by their code, while the type and the unit are set
    // by row number.
    ui->cbPayType->setCurrentIndex(ui->cbPayType->findData(int(wrapper_->payType())));
    ui->leName->setText(wrapper_->name());
    ui->cbVat->setCurrentIndex(ui->cbVat->findData(int(wrapper_->vatRate())));
    // A position sold in parts shows the price of one part, as the box does in fraction mode:
    // the derived price would come back from the box as the price of a part.
    ui->dsbPrice->setValue(wrapper_->hasFractial() ? wrapper_->priceForUnit().toDouble()
                                                   : wrapper_->price().toDouble());
    ui->dsbQuantity->setValue(wrapper_->quantity().toDouble());
    ui->leAdditionalParam->setText(wrapper_->additionalParam());
    ui->leCountryCode->setText(wrapper_->countryCode());
    ui->leDeclNumber->setText(wrapper_->declarationNumber());
    ui->dsbExciseTax->setValue(wrapper_->exciseTax().toDouble());
    enableExcise();
    enableName();
    ui->tabIndustrialProps->setPropsList(wrapper_->industryProperties());
    // The status is used as the row number, here and when it is written back, so the order of the
    // box's rows must follow the status values.
    ui->cbPlannedState->setCurrentIndex(wrapper_->promisStatus());
    // setCurrentIndex() emits nothing when the row is already current, as row 0 is after the fill.
    // The slot is called directly so that the fraction controls are shown or hidden in that case
    // too; the same goes for the fraction box below.
    onUnitIndexChanged(ui->cbUnit->currentIndex());
    ui->cbFractial->setChecked(wrapper_->hasFractial());
    onFractialToggled(wrapper_->hasFractial());
    if (wrapper_->hasFractial()) {
        // The denominator goes first because its slot sets the nominator's maximum: for 3/4 it
        // allows up to 3, while a maximum left from before could cut the 3 down.
        ui->sbDenominator->setValue(wrapper_->denominator());
        ui->sbNominator->setValue(wrapper_->nominator());
    }
}

// Whether the excise field is open depends on the wrapper's answer, so this must run after the
// type has been passed to it.
void LabledReceiptOperationDialog::enableExcise()
{
    const bool excise = wrapper_->isExcise();
    ui->lExciseTax->setEnabled(excise);
    ui->dsbExciseTax->setEnabled(excise);
}

void LabledReceiptOperationDialog::enableName()
{
    const bool named = int(wrapper_->payType()) != ADVANCE_PAY_TYPE;
    ui->lName->setEnabled(named);
    ui->leName->setEnabled(named);
}

// A position sold in parts takes its amount from the nominator and denominator, so the plain
// quantity is hidden. The wrapper is asked, not the tick box, because it may not have accepted the
// tick.
void LabledReceiptOperationDialog::showQuantity()
{
    const bool whole = !wrapper_->hasFractial();
    ui->lQuantity->setVisible(whole);
    ui->dsbQuantity->setVisible(whole);
}

void LabledReceiptOperationDialog::showError(const QString &message)
{
    QMessageBox::critical(this, tr("Формирование чека"), message, QMessageBox::Ok);
}

void LabledReceiptOperationDialog::onShowBusy(bool busy)
{
    // Disabling the dialog disables its child widgets too, the save and close buttons included,
    // until the wrapper is done.
    setEnabled(!busy);
}

void LabledReceiptOperationDialog::onTypeChanged(int row)
{
    if (filling_)
        return;
    wrapper_->setOpTypeIndex(row);
    enableExcise();
}

void LabledReceiptOperationDialog::onPayTypeChanged(int row)
{
    Q_UNUSED(row)
    if (filling_)
        return;
    // The payment type is the code kept in the row's data, not the row number.
    wrapper_->setPayType(
        ReceiptOperationWrapper::ItemPaymentType(ui->cbPayType->currentData().toInt()));
    enableName();
}

// Switches the price box between the price of one part and the full price. setValue() comes back
// through onPriceValueChanged(), which picks the setter by the wrapper's mode, so the wrapper must
// have changed its mode before it sends this signal.
void LabledReceiptOperationDialog::onHasFractialChanged()
{
    if (wrapper_->hasFractial()) {
        ui->lPrice->setText(tr("Цена за шт."));
        ui->dsbPrice->setValue(wrapper_->priceForUnit().toDouble());
    } else {
        ui->lPrice->setText(tr("Цена"));
        ui->dsbPrice->setValue(wrapper_->price().toDouble());
    }
}

void LabledReceiptOperationDialog::onLabelChanged()
{
    ui->lBarcode->setText(wrapper_->labelText());
}

// Answers the wrapper's request for check flags. If the cashier cancels, checkLabel() is not
// called and the position dialog stays open.
void LabledReceiptOperationDialog::onNeedCheckLabel()
{
    LabelCheckFlagsDialog flags(this);
    if (flags.exec() == QDialog::Accepted)
        wrapper_->checkLabel(flags.flags());
}

void LabledReceiptOperationDialog::parseBarcode()
{
    wrapper_->parseBarcode(ui->leBarcode->text());
}

void LabledReceiptOperationDialog::onPriceValueChanged(double value)
{
    // The same box carries two meanings: 25.00 is the price of one part in fraction mode and the
    // full price otherwise.
    if (wrapper_->hasFractial()) {
        ui->lPrice->setText(tr("Цена за шт."));
        wrapper_->setPriceForUnit(money(value));
    } else {
        ui->lPrice->setText(tr("Цена"));
        wrapper_->setPrice(money(value));
    }
}

void LabledReceiptOperationDialog::onPromisIndexChanged(int row)
{
    wrapper_->setPromisStatus(row);
    // Asked again because the wrapper decides whether the position is in fraction mode, and the
    // status has just changed.
    showQuantity();
}

void LabledReceiptOperationDialog::onUnitIndexChanged(int row)
{
    if (filling_)
        return;
    wrapper_->setItemUnit(row);
    // Only the unit in row 0 can be sold in parts; the fraction controls disappear for the others.
    const bool pieces = ui->cbUnit->currentIndex() == 0;
    ui->cbFractial->setVisible(pieces);
    ui->lFractial->setVisible(pieces);
    ui->sbDenominator->setVisible(pieces);
    ui->sbNominator->setVisible(pieces);
}

void LabledReceiptOperationDialog::onFractialToggled(bool checked)
{
    wrapper_->setHasFractial(checked);
    // The wrapper may refuse the fraction. The tick is then taken back, which enters this slot
    // once more with false; the rest follows the wrapper's state, not the argument.
    if (!wrapper_->hasFractial() && ui->cbFractial->isChecked())
        ui->cbFractial->setChecked(false);
    showQuantity();
    const bool fractial = wrapper_->hasFractial();
    ui->lFractial->setEnabled(fractial);
    ui->sbDenominator->setEnabled(fractial);
    ui->sbNominator->setEnabled(fractial);
}

// A denominator of 4 limits the nominator to 3, so the part stays smaller than the whole. If the
// nominator shown is above the new limit, the box lowers it and onNominatorValueChanged() passes
// it on before the wrapper gets the new denominator.
void LabledReceiptOperationDialog::onDenominatorValueChanged(int value)
{
    // Never below the box's minimum: that would move the minimum instead.
    ui->sbNominator->setMaximum(qMax(ui->sbNominator->minimum(), value - 1));
    wrapper_->setDenominator(value);
}

void LabledReceiptOperationDialog::onNominatorValueChanged(int value)
{
    wrapper_->setNominator(value);
}

void LabledReceiptOperationDialog::prepareData()
{
    // The agent tab has to accept its own fields first; on false nothing has been written to the
    // wrapper yet, and the dialog stays open.
    if (!ui->tabAgentData->save())
        return;
    wrapper_->setAgentData(ui->tabAgentData->toMap());
    wrapper_->setOpTypeIndex(ui->cbType->currentIndex());
    wrapper_->setName(ui->leName->text());
    wrapper_->setPayType(
        ReceiptOperationWrapper::ItemPaymentType(ui->cbPayType->currentData().toInt()));
    wrapper_->setVatRate(ReceiptOperationWrapper::VatRate(ui->cbVat->currentData().toInt()));
    // In fraction mode the box holds the price of one part: setPrice would drop it and sell
    // the parts for the price of one.
    if (wrapper_->hasFractial())
        wrapper_->setPriceForUnit(money(ui->dsbPrice->value()));
    else
        wrapper_->setPrice(money(ui->dsbPrice->value()));
    wrapper_->setQuantity(FixNumber(QUANTITY_INPUT_MULTIPLIER, ui->dsbQuantity->value()));
    wrapper_->setAdditionalParam(ui->leAdditionalParam->text());
    wrapper_->setCountryCode(ui->leCountryCode->text());
    wrapper_->setDeclarationNumber(ui->leDeclNumber->text());
    wrapper_->setExciseTax(money(ui->dsbExciseTax->value()));
    wrapper_->setItemUnit(ui->cbUnit->currentIndex());
    wrapper_->setIndustryProps(ui->tabIndustrialProps->propsList());
    // The field starts empty even for a position being edited, so an empty one is not parsed here
    // and the label stays as the wrapper has it.
    if (!ui->leBarcode->text().isEmpty())
        wrapper_->parseBarcode(ui->leBarcode->text());
    // Status and fraction are written after the code is parsed, so the choices in the boxes have
    // the last word over what parsing may set.
    wrapper_->setPromisStatus(ui->cbPlannedState->currentIndex());
    wrapper_->setHasFractial(ui->cbFractial->isChecked());
    if (ui->cbFractial->isChecked()) {
        // The same order as in loadData(): the denominator, then the nominator.
        wrapper_->setDenominator(ui->sbDenominator->value());
        wrapper_->setNominator(ui->sbNominator->value());
    }
    // The outcome comes by signal: finish accepts the dialog, error shows a message and leaves the
    // entries in place for another try.
    wrapper_->save();
}
