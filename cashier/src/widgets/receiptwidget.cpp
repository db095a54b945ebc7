#include "widgets/receiptwidget.h"

#include "data/receiptdataclasses.h"
#include "data/receiptoperation.h"
#include "handlers/receipthandler.h"
#include "models/cardpaymentsinfomodel.h"
#include "models/receiptmodel.h"
#include "utils/fixedmath.h"
#include "utils/fixnumber.h"
#include "utils/innvalidator.h"
#include "widgets/dialogsupport.h"
#include "widgets/industrypropswidget.h"
#include "widgets/labledreceiptoperationdialog.h"
#include "widgets/paymentsdialog.h"
#include "widgets/receiptoperationdialog.h"
#include "widgets/scancatcher.h"
#include "wrappers/cashboxstatuswrapper.h"

#include "ui_receiptwidget.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QtMath>

#include <algorithm>

namespace {

const QString NO_CONTACT = QStringLiteral("NONE");
const QString PHONE_MASK = QStringLiteral("+000000000000000000");

void setWholeRowSelection(QTableView *view)
{
    // Every column as wide as its header and texts, so that none is cut; the last one takes
    // the rest.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
}

// The box at least as wide as its widest item needs: the toolkit's hint counts the ink of a
// text, narrower by its side bearings than the advance its label is drawn with, and a display's
// font may then cut the last letter.
void fitWidestItem(QComboBox *box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_All;
    option.rect = QRect(QPoint(0, 0), box->sizeHint());
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, box);
    // The label is drawn a pixel in from each side of its field.
    const int around = option.rect.width() - field.width() + 2;
    const QFontMetricsF metrics(box->font());
    qreal widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(box->itemText(i)));
    box->setMinimumWidth(std::max(box->minimumSizeHint().width(), qCeil(widest) + around));
}

FixNumber zeroMoney()
{
    return FixNumber(fixedmath::MONEY_MULTIPLIER, qint64(0));
}

} // namespace

ReceiptWidget::ReceiptWidget(bool isCorrection, QWidget *parent)
    : QWidget(parent),
      ui(new Ui::ReceiptWidget),
      model_(new ReceiptModel(this)),
      handler_(new ReceiptHandler(this)),
      status_(new CashboxStatusWrapper(this))
{
    ui->setupUi(this);
    model_->setCorrection(isCorrection);
    ui->gbCorrectionReason->setVisible(isCorrection);
    fitWidestItem(ui->cbReceiptType);
    ui->tvOperations->setModel(model_);
    setWholeRowSelection(ui->tvOperations);
    ui->leAmount->setText(model_->totalAmount());
    ui->leCashierInn->setValidator(new InnValidator(ui->leCashierInn));
    ui->leBuyerInn->setValidator(new InnValidator(ui->leBuyerInn));

    connect(ui->cbReceiptType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ReceiptWidget::onReceiptTypeChanged);
    connect(ui->cbBuyerPhone, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ReceiptWidget::onBuyerPhoneTypeChanged);
    connect(handler_, &ReceiptHandler::showBusy, this, &ReceiptWidget::showBusy);
    connect(handler_, &ReceiptHandler::error, this, &ReceiptWidget::onError);
    connect(handler_, &ReceiptHandler::success, this, &ReceiptWidget::clean);
    connect(handler_, &ReceiptHandler::earlierDocumentMade, this, [this](const QString &text) {
        dialogsupport::showNotice(this, tr("Формирование чека"), text);
    });
    connect(handler_, &ReceiptHandler::documentAsked, this,
            [this](const QString &text, const QString &goOn, const QString &stop) {
                handler_->chooseDocument(
                    dialogsupport::askChoice(this, tr("Формирование чека"), text, goOn, stop));
            });
    connect(handler_, &ReceiptHandler::documentCreated, this, &ReceiptWidget::documentCreated);
    connect(handler_, &ReceiptHandler::documentNamed, this, &ReceiptWidget::documentNamed);
    // An emptied receipt is a new one: what was asked of the receipt before it ends.
    const auto emptied = [this]() {
        if (model_->rowCount() == 0)
            handler_->newScreen();
    };
    connect(model_, &QAbstractItemModel::rowsRemoved, this, emptied);
    connect(model_, &QAbstractItemModel::modelReset, this, emptied);
    connect(model_, &ReceiptModel::totalAmountChanged, this, &ReceiptWidget::onTotalAmountChanged);
    connect(ui->tbRemoveCardPayment, &QToolButton::released, this,
            &ReceiptWidget::removeCardPayment);
    connect(status_, &CashboxStatusWrapper::statusChanged, this,
            &ReceiptWidget::followRegistration);
    // A code scanned with the keys on the screen's buttons or table opens the position dialog
    // with the code in its barcode field.
    new ScanCatcher(this, [this](const QString &code) { addPosition(code); });

    setupCardPayments();
    // The registration is read before the model's tax systems, so that a later one is never
    // taken for the one shown.
    shownRegistration_ = CashboxStatusWrapper::status().regData();
    model_->calcModels();
    loadFromModel();
    // The keys start on "+", where a receipt starts.
    focusNextPosition();
}

ReceiptWidget::~ReceiptWidget()
{
    delete ui;
}

bool ReceiptWidget::isCorrection() const
{
    return model_ != nullptr && model_->isCorrection();
}

bool ReceiptWidget::isBusy() const
{
    return busy_;
}

void ReceiptWidget::closeEvent(QCloseEvent *event)
{
    // A receipt on its way is kept on screen until its answer: closing now would drop the
    // document or its error, while the register may already have made it.
    if (busy_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void ReceiptWidget::setupCardPayments()
{
    auto *payments = new CardPaymentsInfoModel(ui->tvCardPayments);
    ui->tvCardPayments->setModel(payments);
    connect(ui->tbAddCardPayment, &QToolButton::released, payments, &CardPaymentsInfoModel::add);
    setWholeRowSelection(ui->tvCardPayments);
}

void ReceiptWidget::removeCardPayment()
{
    auto *payments = qobject_cast<CardPaymentsInfoModel *>(ui->tvCardPayments->model());
    if (payments == nullptr)
        return;
    const QModelIndexList selected = ui->tvCardPayments->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        payments->remove(selected.first().row());
}

void ReceiptWidget::loadFromModel()
{
    // A fresh receipt's type is unset: the box loses its current item, and its handler's
    // reload settles on the first type.
    const int typeIndex = std::max(int(model_->receiptType()) - 1, 0);
    if (typeIndex != ui->cbReceiptType->currentIndex())
        ui->cbReceiptType->setCurrentIndex(typeIndex);

    loadLabelSupport();
    ui->lePlace->setEnabled(model_->canChangePlace());
    ui->lPlace->setEnabled(model_->canChangePlace());
    ui->leAddress->setEnabled(model_->canChangeAddress());
    ui->lAddress->setEnabled(model_->canChangeAddress());

    loadTaxSystems();

    ui->leCashier->setText(model_->cashier());
    ui->leCashierInn->setText(model_->cashierInn());
    ui->leAddress->setText(model_->address());
    ui->lePlace->setText(model_->place());
    ui->leBuyerPhone->setText(model_->buyerPhone());
    loadBoxId();

    ui->tabIndustryProps->setPropsList(model_->industryProps());
    ui->leAdditionalParam->setText(model_->additionalParam());

    const ReceiptOperationalParam operational = model_->operationalParam();
    ui->gbOperationalParam->setChecked(!operational.isEmpty());
    ui->sbOperationalCode->setValue(operational.code());
    ui->leOperationalData->setText(operational.data());
    ui->dteOperationalDt->setDateTime(operational.dt());

    ui->leUserParamName->setText(model_->additionalUserParamName());
    ui->leUserParamVal->setText(model_->additionalUserParamVal());
    ui->gbUserParam->setChecked(!model_->additionalUserParamName().isEmpty()
                                || !model_->additionalUserParamVal().isEmpty());

    const BuyerInfo buyer = model_->buyerInfo();
    ui->leBuyerAddress->setText(buyer.address());
    ui->leBuyerCitizenship->setText(buyer.citizenship());
    ui->leBuyerDocData->setText(buyer.docData());
    ui->leBuyerInn->setText(buyer.inn());
    ui->leBuyerName->setText(buyer.name());
    ui->dteBuyerBirthday->setDate(buyer.birthDay());
    ui->cbBuyerDocType->setCurrentIndex(
        ui->cbBuyerDocType->findText(buyer.docCode(), Qt::MatchExactly | Qt::MatchCaseSensitive));

    if (model_->isCorrection()) {
        ui->dteReasonDate->setDate(model_->correctionDate());
        ui->leReasonDoc->setText(model_->correctionDocNumber());
        ui->cbCorrectionIsIndependent->setChecked(model_->correctionIsIndependent());
    }

    const QString contact = model_->buyerPhone();
    int kind = ContactPhone;
    if (contact.isEmpty() || contact.compare(NO_CONTACT, Qt::CaseInsensitive) == 0)
        kind = ContactNone;
    else if (contact.contains(QChar(0x40)))
        kind = ContactEmail;
    ui->cbBuyerPhone->setCurrentIndex(kind);

    ui->cbInternet->setChecked(model_->internetPayment());

    if (auto *payments = qobject_cast<CardPaymentsInfoModel *>(ui->tvCardPayments->model()))
        payments->setInfo(model_->cardPayments());
}

void ReceiptWidget::loadLabelSupport()
{
    ui->tbAddLabledOperation->setEnabled(model_->supportLabels());
}

void ReceiptWidget::loadTaxSystems()
{
    ui->cbTax->clear();
    const QVariantList taxes = model_->taxSystemModel();
    for (const QVariant &entry : taxes)
        ui->cbTax->addItem(entry.toMap().value(QStringLiteral("name")).toString(), entry);
    ui->cbTax->setCurrentIndex(model_->taxIndex());
}

void ReceiptWidget::loadBoxId()
{
    ui->leBoxId->setText(model_->boxId());
    ui->leBoxId->setEnabled(model_->canChangeBoxId());
    ui->lBoxId->setEnabled(model_->canChangeBoxId());
}

void ReceiptWidget::followRegistration()
{
    if (busy_)
        return;
    const RegData registration = CashboxStatusWrapper::status().regData();
    if (registration == shownRegistration_)
        return;
    shownRegistration_ = registration;
    // The tax system chosen on the screen stays chosen where the new registration has it.
    model_->setTaxIndex(ui->cbTax->currentIndex());
    model_->followRegistration();
    loadLabelSupport();
    loadTaxSystems();
    loadBoxId();
}

bool ReceiptWidget::saveToModel()
{
    model_->setReceiptType(ReceiptModel::ReceiptType(ui->cbReceiptType->currentIndex() + 1));
    model_->setTaxIndex(ui->cbTax->currentIndex());
    model_->setCashier(ui->leCashier->text());
    model_->setCashierInn(ui->leCashierInn->text());
    model_->setAddress(ui->leAddress->text());
    model_->setPlace(ui->lePlace->text());
    model_->setBuyerPhone(ui->leBuyerPhone->text());
    model_->setBoxId(ui->leBoxId->text());
    model_->setIndustryProps(ui->tabIndustryProps->propsList());
    model_->setAdditionalParam(ui->leAdditionalParam->text());

    ReceiptOperationalParam operational;
    if (ui->gbOperationalParam->isChecked()) {
        operational.setCode(quint8(ui->sbOperationalCode->value()));
        operational.setData(ui->leOperationalData->text());
        operational.setDt(ui->dteOperationalDt->dateTime());
    }
    model_->setOperationalParam(operational);

    if (ui->gbUserParam->isChecked()) {
        model_->setAdditionalUserParamName(ui->leUserParamName->text());
        model_->setAdditionalUserParamVal(ui->leUserParamVal->text());
    } else {
        model_->cleanUserParam();
    }

    BuyerInfo buyer;
    buyer.setAddress(ui->leBuyerAddress->text());
    buyer.setCitizenship(ui->leBuyerCitizenship->text());
    buyer.setDocData(ui->leBuyerDocData->text());
    buyer.setInn(ui->leBuyerInn->text());
    buyer.setName(ui->leBuyerName->text());
    buyer.setBirthDay(ui->dteBuyerBirthday->date());
    buyer.setDocCode(ui->cbBuyerDocType->currentText());
    model_->setBuyerInfo(buyer);

    if (model_->isCorrection()) {
        model_->setCorrectionDate(ui->dteReasonDate->date());
        model_->setCorrectionDocNumber(ui->leReasonDoc->text());
        model_->setCorrectionIsIndependent(ui->cbCorrectionIsIndependent->isChecked());
    }

    model_->setInternetPayment(ui->cbInternet->isChecked());

    if (auto *payments = qobject_cast<CardPaymentsInfoModel *>(ui->tvCardPayments->model()))
        model_->setCardPayments(payments->info());

    QString message;
    if (!model_->validate(message)) {
        QMessageBox::critical(this, tr("Формирование чека"), message, QMessageBox::Ok);
        return false;
    }
    return true;
}

void ReceiptWidget::on_tbAddOperation_released()
{
    addPosition(QString());
}

void ReceiptWidget::addPosition(const QString &scanned)
{
    ReceiptOperationDialog dialog(this);
    if (!scanned.isEmpty())
        dialog.takeScan(scanned);
    if (dialog.exec() == QDialog::Accepted)
        model_->addOperation(dialog.index(), dialog.operation());
}

void ReceiptWidget::on_tbAddLabledOperation_released()
{
    LabledReceiptOperationDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        model_->addLabledOperation(dialog.index(), dialog.operation());
}

void ReceiptWidget::on_tvOperations_doubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const Receipt::OperationPtr position = model_->operation(index.row());
    if (!position)
        return;
    // A marked position is edited in the labelled dialog, which keeps its marking code.
    if (const auto labled = position.dynamicCast<ReceiptOperation>()) {
        LabledReceiptOperationDialog dialog(index.row(), *labled, this);
        if (dialog.exec() == QDialog::Accepted)
            model_->addLabledOperation(dialog.index(), dialog.operation());
        return;
    }
    ReceiptOperationDialog dialog(index.row(), *position, this);
    if (dialog.exec() == QDialog::Accepted)
        model_->addOperation(dialog.index(), dialog.operation());
}

void ReceiptWidget::on_tbRemoveOperation_released()
{
    const QModelIndex current = ui->tvOperations->currentIndex();
    if (current.isValid())
        model_->removeOperation(current.row());
}

void ReceiptWidget::onTotalAmountChanged()
{
    ui->leAmount->setText(model_->totalAmount());
}

void ReceiptWidget::onReceiptTypeChanged(int idx)
{
    model_->setReceiptType(ReceiptModel::ReceiptType(idx + 1));
    loadFromModel();
}

void ReceiptWidget::onBuyerPhoneTypeChanged(int idx)
{
    if (idx == ContactNone) {
        ui->leBuyerPhone->setInputMask(QString());
        ui->leBuyerPhone->setText(NO_CONTACT);
        ui->leBuyerPhone->setEnabled(false);
        return;
    }
    ui->leBuyerPhone->setEnabled(true);
    ui->leBuyerPhone->setInputMask(idx == ContactPhone ? PHONE_MASK : QString());
}

void ReceiptWidget::setPayments(const FixNumber &cash, const FixNumber &card,
                                const FixNumber &prepay, const FixNumber &postpay,
                                const FixNumber &barter)
{
    model_->setPayments(cash, card, prepay, postpay, barter);
}

void ReceiptWidget::payWhole(bool byCard)
{
    const QString question = byCard ? tr("Чек будет погашен безналичными")
                                    : tr("Чек будет погашен наличными без сдачи. Продолжить?");
    if (QMessageBox::question(this, tr("Формирование чека"), question,
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes) {
        focusNextPosition();
        return;
    }
    const FixNumber total(fixedmath::MONEY_MULTIPLIER, model_->totalAmount());
    if (byCard)
        setPayments(zeroMoney(), total, zeroMoney(), zeroMoney(), zeroMoney());
    else
        setPayments(total, zeroMoney(), zeroMoney(), zeroMoney(), zeroMoney());
    if (!saveToModel()) {
        focusNextPosition();
        return;
    }
    // The total text read as a plain number: under a comma locale this gives 0, and the
    // handler then keeps the sum the model was given above.
    const double sum = model_->totalAmount().toDouble();
    if (byCard)
        send(0, sum, 0, 0, 0);
    else
        send(sum, 0, 0, 0, 0);
}

void ReceiptWidget::on_tbPayByCash_released()
{
    payWhole(false);
}

void ReceiptWidget::on_tbPayByCard_released()
{
    payWhole(true);
}

void ReceiptWidget::on_tbCloseReceipt_released()
{
    const int type = int(model_->receiptType());
    const FixNumber total(fixedmath::MONEY_MULTIPLIER, model_->totalAmount());
    // Change is given only on an ordinary receipt ("Приход").
    PaymentsDialog dialog(total, type == ReceiptModel::Debit, this);
    // The type kept from the last receipt may lie scrolled away: the dialog names it.
    dialog.setWindowTitle(tr("Оплата: %1").arg(ui->cbReceiptType->itemText(type - 1)));
    if (dialog.exec() != QDialog::Accepted) {
        focusNextPosition();
        return;
    }
    const FixNumber cash = dialog.cash();
    const FixNumber card = dialog.card();
    const FixNumber prepay = dialog.prepayment();
    const FixNumber postpay = dialog.postpayment();
    const FixNumber barter = dialog.barter();
    setPayments(cash, card, prepay, postpay, barter);
    // The sums are not checked against the total here: the receipt's own check does that.
    if (!saveToModel()) {
        focusNextPosition();
        return;
    }
    send(cash.toDouble(), card.toDouble(), prepay.toDouble(), postpay.toDouble(),
         barter.toDouble());
}

void ReceiptWidget::send(double cash, double card, double prepay, double postpay, double barter)
{
    const int type = int(model_->receiptType());
    if (model_->isCorrection())
        handler_->correction(type, model_->receiptData(), cash, card, prepay, postpay, barter);
    else
        handler_->receipt(type, model_->receiptData(), cash, card, prepay, postpay, barter, false);
}

void ReceiptWidget::onError(const QString &msg)
{
    QMessageBox::critical(this, tr("Формирование чека"), msg, QMessageBox::Ok);
}

void ReceiptWidget::showBusy(bool busy)
{
    busy_ = busy;
    setDisabled(busy);
    if (busy)
        return;
    // A registration changed while the receipt was on its way is shown now.
    followRegistration();
    // Disabled, the screen gave its focus away; the answer, whichever, ends the payment.
    focusNextPosition();
}

void ReceiptWidget::focusNextPosition()
{
    // The receipt settings back at their start, wherever the cashier's keys had scrolled them:
    // the receipt type is in view for the next position or receipt.
    ui->scrollArea->showStart();
    ui->tbAddOperation->setFocus(Qt::OtherFocusReason);
}

void ReceiptWidget::clean()
{
    model_->clean();
    loadFromModel();
}
