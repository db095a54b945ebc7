/*
 * Edits one receipt position held by a wrapper. Both constructors go through setup, which connects
 * the signals and fills the form from the wrapper. Type, payment type and barcode are passed on as
 * they change, while the remaining fields are collected in prepareData when the cashier saves. The
 * dialog is accepted only if the wrapper's save succeeds, after which the caller takes the result
 * from operation and index.
 */
#include "widgets/receiptoperationdialog.h"

#include "ui_receiptoperationdialog.h"
#include "widgets/scancatcher.h"
#include "widgets/screenfit.h"
#include "wrappers/simplereceiptoperationwrapper.h"

#include <QKeyEvent>
#include <QMessageBox>

#include <functional>
#include <utility>

namespace {

// Enter in the barcode field ends a code (a scanner sends one after each): the field's code is
// parsed, and the key goes no further, so that it does not press the dialog's default button.
class BarcodeEnter : public QObject
{
public:
    // The filter is a child of the field, so the field owns it and it needs no pointer elsewhere.
    BarcodeEnter(QLineEdit *field, std::function<void()> parse)
        : QObject(field),
          parse_(std::move(parse))
    {
        field->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                parse_();
                event->accept();
                // Returning true ends the event here; the field and the dialog never see this
                // Enter.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> parse_;
};

void fillList(QComboBox *box, const QVariantList &rows)
{
    // Clearing and the first added item both change the box's current row and raise its signal,
    // which is why loadData sets loading_ around these calls.
    box->clear();
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        // The code travels as the item's data, so a row can be found by code with findData and
        // read back with currentData.
        box->addItem(map.value(QStringLiteral("name")).toString(),
                     map.value(QStringLiteral("code")));
    }
}

} // namespace

ReceiptOperationDialog::ReceiptOperationDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::ReceiptOperationDialog),
      index_(-1),
      wrapper_(new SimpleReceiptOperationWrapper(this))
{
    // No operation is given, so the form shows whatever a newly made wrapper holds.
    setup(nullptr);
}

ReceiptOperationDialog::ReceiptOperationDialog(int index, const SimpleReceiptOperation &op,
                                               QWidget *parent)
    : QDialog(parent),
      ui(new Ui::ReceiptOperationDialog),
      index_(index),
      wrapper_(new SimpleReceiptOperationWrapper(this))
{
    // The operation is only read during this call; the wrapper is given its value, and the dialog
    // keeps no pointer to it.
    setup(&op);
}

ReceiptOperationDialog::~ReceiptOperationDialog()
{
    delete ui;
}

void ReceiptOperationDialog::setup(const SimpleReceiptOperation *op)
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Добавление позиции в чек"));
    // Done before the wrapper's signals are connected, so loading an existing position reaches no
    // slot of the dialog; loadData shows it afterwards.
    if (op)
        wrapper_->setOperation(*op);
    connect(ui->pbClose, &QPushButton::released, this, &QDialog::reject);
    connect(ui->pbSave, &QPushButton::released, this, &ReceiptOperationDialog::prepareData);
    connect(ui->tabAgentData, &AgentDataWidget::error, this, &ReceiptOperationDialog::showError);
    connect(wrapper_, &SimpleReceiptOperationWrapper::error, this,
            &ReceiptOperationDialog::showError);
    connect(ui->cbType, &QComboBox::currentIndexChanged, this,
            &ReceiptOperationDialog::onTypeChanged);
    connect(ui->cbPayType, &QComboBox::currentIndexChanged, this,
            &ReceiptOperationDialog::onPayTypeChanged);
    // The code is parsed at every change of the text, so the label beside it follows typing as
    // well as a whole code set by takeScan.
    connect(ui->leBarcode, &QLineEdit::textChanged, this, &ReceiptOperationDialog::parseBarcode);
    connect(ui->leBarcode, &QLineEdit::editingFinished, this,
            &ReceiptOperationDialog::parseBarcode);
    // Enter saves the position ("Сохранить" is the default button), but in the barcode field.
    new BarcodeEnter(ui->leBarcode, [this]() { parseBarcode(); });
    // A scan begun on a combo box (the type box has the keys as the dialog opens) or a button
    // goes into the barcode field, its Enter included.
    new ScanCatcher(this, ui->leBarcode);
    connect(wrapper_, &SimpleReceiptOperationWrapper::barcodeChanged, this,
            &ReceiptOperationDialog::onBarcodeChanged);
    // Comes after the connections, so selecting the current rows in loadData runs the change
    // slots.
    loadData();
    // The keys start in the form's first field, the position's type, and Tab follows the form
    // from there: left to the tab bar, the first keys were lost and every Tab one field short.
    ui->cbType->setFocus();
}

void ReceiptOperationDialog::takeScan(const QString &code)
{
    // The tab is brought forward first, because a field on a hidden page cannot show the cursor.
    // Setting the text then triggers parseBarcode through textChanged.
    ui->tabWidget->setCurrentWidget(ui->tabOperation);
    ui->leBarcode->setText(code);
    ui->leBarcode->setFocus(Qt::OtherFocusReason);
}

SimpleReceiptOperation ReceiptOperationDialog::operation() const
{
    return *wrapper_->operation();
}

void ReceiptOperationDialog::showError(const QString &msg)
{
    QMessageBox::critical(this, tr("Формирование чека"), msg, QMessageBox::Ok,
                          QMessageBox::NoButton);
}

void ReceiptOperationDialog::loadData()
{
    const SimpleReceiptOperation *op = wrapper_->operation();
    ui->tabAgentData->setAgentFlag(quint8(op->agentFlag()));
    // A position without agent or provider data shows empty defaults, so the tab is always filled.
    ui->tabAgentData->setAgentData(op->agentData().value_or(AgentData()));
    ui->tabAgentData->setProviderInn(op->providerInn());
    ui->tabAgentData->setProviderData(op->providerData().value_or(ProviderData()));

    // Without this guard the lists' first rows would be written to the wrapper as they are filled,
    // replacing the position's own type and payment type before they are read below.
    loading_ = true;
    fillList(ui->cbType, wrapper_->opTypeModel());
    fillList(ui->cbVat, wrapper_->vatModel());
    fillList(ui->cbPayType, wrapper_->payTypeModel());
    fillList(ui->cbUnit, wrapper_->itemUnitModel());
    loading_ = false;

    // Type and unit are kept as row numbers, while payment type and VAT are kept as codes and must
    // be looked up. A code not in the list gives -1, which leaves the box with no selection.
    ui->cbType->setCurrentIndex(wrapper_->opTypeIndex());
    ui->cbUnit->setCurrentIndex(wrapper_->itemUnit());
    ui->cbPayType->setCurrentIndex(ui->cbPayType->findData(int(wrapper_->payType())));
    ui->cbVat->setCurrentIndex(ui->cbVat->findData(int(wrapper_->vatRate())));

    ui->leName->setText(wrapper_->name());
    ui->dsbPrice->setValue(wrapper_->price().toDouble());
    ui->dsbQuantity->setValue(wrapper_->quantity().toDouble());
    ui->leAdditionalParam->setText(wrapper_->additionalParam());
    ui->leCountryCode->setText(wrapper_->countryCode());
    ui->leDeclNumber->setText(wrapper_->declarationNumber());
    ui->dsbExciseTax->setValue(wrapper_->exciseTax().toDouble());
    // Called directly because a box already on the right row raises no signal, and its slot would
    // not run.
    updateExcise();
    updateName();

    ui->tabIndustrialProps->setPropsList(wrapper_->industryProperties());
}

void ReceiptOperationDialog::updateExcise()
{
    // The excise fields are open only for excisable goods; the value itself is left in the box
    // when the type changes.
    const bool excise = wrapper_->opType() == SimpleReceiptOperationWrapper::ExcisableProduct;
    ui->lExciseTax->setEnabled(excise);
    ui->dsbExciseTax->setEnabled(excise);
}

void ReceiptOperationDialog::updateName()
{
    // An advance may go without a name.
    const bool named = wrapper_->payType() != SimpleReceiptOperationWrapper::Advance;
    ui->lName->setEnabled(named);
    ui->leName->setEnabled(named);
}

void ReceiptOperationDialog::onTypeChanged(int row)
{
    if (loading_)
        return;
    wrapper_->setOpTypeIndex(row);
    updateExcise();
}

void ReceiptOperationDialog::onPayTypeChanged(int row)
{
    if (loading_)
        return;
    // The row is not the payment type: the wrapper needs the code stored with the item.
    Q_UNUSED(row)
    wrapper_->setPayType(
        SimpleReceiptOperationWrapper::ItemPaymentType(ui->cbPayType->currentData().toInt()));
    updateName();
}

void ReceiptOperationDialog::parseBarcode()
{
    wrapper_->parseBarcode(ui->leBarcode->text());
}

void ReceiptOperationDialog::onBarcodeChanged()
{
    ui->lBarcode->setText(wrapper_->labelText());
}

void ReceiptOperationDialog::prepareData()
{
    // A refusal by the agent tab stops the save before any field is copied to the wrapper.
    if (!ui->tabAgentData->save())
        return;
    wrapper_->setAgentData(ui->tabAgentData->toMap());
    wrapper_->setOpTypeIndex(ui->cbType->currentIndex());
    wrapper_->setName(ui->leName->text());
    wrapper_->setPayType(
        SimpleReceiptOperationWrapper::ItemPaymentType(ui->cbPayType->currentData().toInt()));
    wrapper_->setVatRate(SimpleReceiptOperationWrapper::VatRate(ui->cbVat->currentData().toInt()));
    wrapper_->setPrice(FixNumber(SimpleReceiptOperation::MONEY_MULTIPLIER, ui->dsbPrice->value()));
    // Quantity has three decimal places, so 1.5 is held as 1500 thousandths.
    wrapper_->setQuantity(FixNumber(1000, ui->dsbQuantity->value()));
    wrapper_->setAdditionalParam(ui->leAdditionalParam->text());
    wrapper_->setCountryCode(ui->leCountryCode->text());
    wrapper_->setDeclarationNumber(ui->leDeclNumber->text());
    wrapper_->setExciseTax(
        FixNumber(SimpleReceiptOperation::MONEY_MULTIPLIER, ui->dsbExciseTax->value()));
    // The unit goes back as a row number, matching how loadData selected it.
    wrapper_->setItemUnit(ui->cbUnit->currentIndex());
    wrapper_->setIndustryProps(ui->tabIndustrialProps->propsList());
    // loadData does not fill the barcode field for an existing position, so an empty field is
    // skipped here and saving passes no empty code to the wrapper.
    if (!ui->leBarcode->text().isEmpty())
        wrapper_->parseBarcode(ui->leBarcode->text());
    // On failure the dialog stays open with its fields untouched, and the wrapper's error signal
    // is shown by showError.
    if (wrapper_->save())
        accept();
}
