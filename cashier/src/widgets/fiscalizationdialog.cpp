/*
 * Edits a working copy of the registration, reg_, through a large form and sends it for a preprint
 * or for the fiscalization itself. Tables of member pointers tie check boxes and line edits to
 * reg_, so one loop connects them and another fills them. The constructor installs validators,
 * then connects signals, then fills the form; the slots that run during filling rely on that
 * order. On a button press reg_ is told to send, and its needPreprint and needFiscalize signals
 * lead to the handler, whose answers lock the form, show an error or close the dialog.
 */
#include "widgets/fiscalizationdialog.h"

#include "handlers/fiscalizationhandler.h"
#include "ui_fiscalizationdialog.h"
#include "utils/hexstringvalidator.h"
#include "utils/innvalidator.h"
#include "utils/regnumbervalidator.h"
#include "widgets/screenfit.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/incomingregwrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QShowEvent>

namespace {

// First argument of the hex validator on the additional parameter's value; dialogsupport.cpp holds
// the same 64 for its own dialogs.
constexpr int ADDITIONAL_DATA_HEX_CHARS = 64;

// A check box of the form and the flag of the working copy it shows and writes.
struct FlagField
{
    // The three are pointers to members, so a row names no object: ui->*box finds the widget and
    // reg_->*get reads the flag. A new check box needs just one row to be both connected and
    // filled.
    QCheckBox *Ui_FiscalizationDialog::*box;
    bool (IncomingRegWrapper::*get)() const;
    void (IncomingRegWrapper::*set)(bool);
};

// A line edit of the form and the text of the working copy it writes as it is edited.
struct TextField
{
    // There is no getter here: these rows only connect, and fill() sets each text by hand. A new
    // row therefore needs its own setText() there.
    QLineEdit *Ui_FiscalizationDialog::*edit;
    void (IncomingRegWrapper::*set)(const QString &);
};

using Ui_ = Ui_FiscalizationDialog;
using W = IncomingRegWrapper;

// The imputed income row is connected and filled like the others, but its flag is cleared in reg_
// just before each send.
const FlagField TAX_FIELDS[] = {
    {&Ui_::cbBasic, &W::allowBasic, &W::setAllowBasic},
    {&Ui_::cbSimpleProfit, &W::allowSimpleProfit, &W::setAllowSimpleProfit},
    {&Ui_::cbSimpleProfitExpense, &W::allowSimpleProfitExpense, &W::setAllowSimpleProfitExpense},
    {&Ui_::cbSingleOnImputedProfit, &W::allowSingleOnImputedProfit,
     &W::setAllowSingleOnImputedProfit},
    {&Ui_::cbSingleAgriculturalTax, &W::allowSingleAgriculturalTax,
     &W::setAllowSingleAgriculturalTax},
    {&Ui_::cbPatentSystemOfTaxation, &W::allowPatentSystemOfTaxation,
     &W::setAllowPatentSystemOfTaxation},
};

const FlagField CONDITION_FIELDS[] = {
    {&Ui_::cbExternalPrinter, &W::allowExternalPrinter, &W::setExternalPrinter},
    {&Ui_::cbGamesCashbox, &W::allowGamesCashbox, &W::setGamesCashbox},
    {&Ui_::cbFosaCashbox, &W::allowFosaCashbox, &W::setFosaCashbox},
    {&Ui_::cbLotteryCashbox, &W::allowLotteryCashbox, &W::setLotteryCashbox},
    {&Ui_::cbPawnshop, &W::allowPawnshop, &W::setPawnshop},
    {&Ui_::cbInternetOnly, &W::allowInternetOnly, &W::setInternetOnly},
    {&Ui_::cbInsurance, &W::allowInsurance, &W::setInsurance},
    {&Ui_::cbExcisableProducts, &W::allowExcisableProducts, &W::setExcisableProducts},
    {&Ui_::cbAutoCashboxForLabled, &W::allowAutoCashboxForLabled, &W::setAutoCashboxForLabled},
    {&Ui_::cbLabledProducts, &W::allowLabledProducts, &W::setLabledProducts},
    {&Ui_::cbRestaurant, &W::allowRestaurant, &W::setRestaurant},
    {&Ui_::cbServicesOnly, &W::allowServicesOnly, &W::setServicesOnly},
    {&Ui_::cbWholesale, &W::allowWholesale, &W::setWholesale},
};

// Row by row, the left column before the right one.
const FlagField REASON_FIELDS[] = {
    {&Ui_::cbFsChange, &W::reasonFsChange, &W::setFsChange},
    {&Ui_::cbFosaToBasic, &W::reasonFosaToBasic, &W::setFosaToBasic},
    {&Ui_::cbOfdChange, &W::reasonOfdChange, &W::setOfdChange},
    {&Ui_::cbAutoToSingle, &W::reasonAutoToSingle, &W::setAutoToSingle},
    {&Ui_::cbUserNameChange, &W::reasonUserNameChange, &W::setUserNameChange},
    {&Ui_::cbSingleToAuto, &W::reasonSingleToAuto, &W::setSingleToAuto},
    {&Ui_::cbAddressChange, &W::reasonAddressChange, &W::setAddressChange},
    {&Ui_::cbInternetToBasic, &W::reasonInternetToBasic, &W::setInternetToBasic},
    {&Ui_::cbOfflineToOnline, &W::reasonOfflineToOnline, &W::setOfflineToOnline},
    {&Ui_::cbBasicToInternet, &W::reasonBasicToInternet, &W::setBasicToInternet},
    {&Ui_::cbOnlineToOffline, &W::reasonOnlineToOffline, &W::setOnlineToOffline},
    {&Ui_::cbGamesToBasic, &W::reasonGamesToBasic, &W::setGamesToBasic},
    {&Ui_::cbCashboxVersionChange, &W::reasonCashboxVersionChange, &W::setCashboxVersionChange},
    {&Ui_::cbBasicToGames, &W::reasonBasicToGames, &W::setBasicToGames},
    {&Ui_::cbTaxesChange, &W::reasonTaxesChange, &W::setTaxesChange},
    {&Ui_::cbBasicToLottery, &W::reasonBasicToLottery, &W::setBasicToLottery},
    {&Ui_::cbBoxIdChange, &W::reasonBoxIdChange, &W::setBoxIdChange},
    {&Ui_::cbLotteryToBasic, &W::reasonLotteryToBasic, &W::setLotteryToBasic},
    {&Ui_::cbBasicToFosa, &W::reasonBasicToFosa, &W::setBasicToFosa},
    {&Ui_::cbFFDChange, &W::reasonFFDChange, &W::setFFDChange},
    {&Ui_::cbAnotherReasons, &W::reasonAnotherReasons, &W::setAnotherReasons},
};

// The line edits of the first tab that write on textEdited, in the order of the form: those
// above the mode boxes, then those below them.
const TextField UPPER_TEXT_FIELDS[] = {
    {&Ui_::leUser, &W::setUserName},
    {&Ui_::leAddress, &W::setAddress},
    {&Ui_::lePlace, &W::setPlace},
    {&Ui_::leRnm, &W::setRegNumber},
};

const TextField LOWER_TEXT_FIELDS[] = {
    {&Ui_::leOfdInn, &W::setOfdInn},   {&Ui_::leFns, &W::setFtsSite},
    {&Ui_::leOfdName, &W::setOfdName}, {&Ui_::leEmail, &W::setEmail},
    {&Ui_::leBoxId, &W::setBoxId},     {&Ui_::leCashierInn, &W::setCashierInn},
    {&Ui_::leCashier, &W::setCashier},
};

} // namespace

FiscalizationDialog::FiscalizationDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::FiscalizationDialog),
      status_(new CashboxStatusWrapper(this)),
      reg_(new IncomingRegWrapper(this)),
      handler_(new FiscalizationHandler(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);

    ui->leUserInn->setValidator(new InnValidator(ui->leUserInn));
    ui->leOfdInn->setValidator(new InnValidator(ui->leOfdInn));
    ui->leCashierInn->setValidator(new InnValidator(ui->leCashierInn));
    ui->leAdditionalParamVal->setValidator(
        new HexStringValidator(ADDITIONAL_DATA_HEX_CHARS, false, true, ui->leAdditionalParamVal));

    const CashboxStatus status = CashboxStatusWrapper::status();
    // The number is checked against the serial and an INN. For a registered device the owner's INN
    // is set here and stays in force until the INN field's text changes, which filling it with a
    // non-empty text already does.
    auto *rnmValidator = new RegNumberValidator(ui->leRnm);
    rnmValidator->setSerial(status.modelData().serial().trimmed());
    if (status_->fiscalized()) {
        rnmValidator->setInn(status.regData().ownerInn());
        setWindowTitle(tr("Перерегистрация"));
    } else {
        setWindowTitle(tr("Регистрация"));
    }
    ui->leRnm->setValidator(rnmValidator);

    connect(handler_, &FiscalizationHandler::showBusy, this, &FiscalizationDialog::showBusy);
    connect(handler_, &FiscalizationHandler::error, this, &FiscalizationDialog::onError);
    connect(reg_, &IncomingRegWrapper::error, this, &FiscalizationDialog::onError);
    connect(handler_, &FiscalizationHandler::documentCreated, this,
            &FiscalizationDialog::documentCreated);
    connect(handler_, &FiscalizationHandler::fiscalized, this, &FiscalizationDialog::close);
    // Typing emits both signals, so the slot runs twice with the same text, which gives the same
    // result. setText(), as used in fill(), emits only textChanged, and without that connection
    // the number's validator would miss the initial INN.
    connect(ui->leUserInn, &QLineEdit::textEdited, this, &FiscalizationDialog::onUserInnChanged);
    connect(ui->leUserInn, &QLineEdit::textChanged, this, &FiscalizationDialog::onUserInnChanged);
    connect(ui->cbOperation, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FiscalizationDialog::onOperationIndexChanged);
    // Before fill(), so that a box ticked while filling already writes its flag to reg_.
    connectFields();
    connect(reg_, &IncomingRegWrapper::needPreprint, handler_, &FiscalizationHandler::preprint);
    connect(reg_, &IncomingRegWrapper::needFiscalize, handler_, &FiscalizationHandler::fiscalize);

    fill();
}

FiscalizationDialog::~FiscalizationDialog()
{
    delete ui;
}

// The choice of signal matters. textEdited comes only from typing, so a setText() in code never
// reaches reg_ and has to be written there separately. toggled also comes from setChecked(), so
// flags follow changes made by code. The offline and automatic boxes use released, which
// setChecked() does not emit, so fill() calls their slots itself.
void FiscalizationDialog::connectFields()
{
    for (const TextField &field : UPPER_TEXT_FIELDS)
        connect(ui->*field.edit, &QLineEdit::textEdited, reg_, field.set);
    connect(ui->cbOffline, &QCheckBox::released, this, &FiscalizationDialog::onOfflineModeReleased);
    connect(ui->cbAuto, &QCheckBox::released, this, &FiscalizationDialog::onAutoReleased);
    connect(ui->cbEnc, &QCheckBox::toggled, reg_, &IncomingRegWrapper::setEncriptionMode);
    for (const TextField &field : LOWER_TEXT_FIELDS)
        connect(ui->*field.edit, &QLineEdit::textEdited, reg_, field.set);
    for (const FlagField &field : TAX_FIELDS)
        connect(ui->*field.box, &QCheckBox::toggled, reg_, field.set);
    for (const FlagField &field : CONDITION_FIELDS)
        connect(ui->*field.box, &QCheckBox::toggled, reg_, field.set);
    connect(ui->leAdditionalParam, &QLineEdit::textEdited, reg_,
            &IncomingRegWrapper::setAdditionalParam);
    connect(ui->leAdditionalParamVal, &QLineEdit::textEdited, reg_,
            &IncomingRegWrapper::setAdditionalParamData);
    for (const FlagField &field : REASON_FIELDS)
        connect(ui->*field.box, &QCheckBox::toggled, reg_, field.set);
}

void FiscalizationDialog::fill()
{
    // 1. The operations; the first one appended becomes current and sets the reasons tab.
    ui->cbOperation->clear();
    // Adding the first item moves the current index from -1 to 0 and runs
    // onOperationIndexChanged(0) inside this loop. That can tick the storage change box, whose
    // toggled signal writes the reason to reg_ before the reasons are read at the end.
    for (const QVariant &entry : reg_->operationsModel()) {
        const QVariantMap map = entry.toMap();
        ui->cbOperation->addItem(map.value(IncomingRegWrapper::KEY_NAME).toString(), map);
    }
    // 2. The owner, the place and the number; the INN also reaches the number's validator.
    ui->leUser->setText(reg_->userName());
    ui->leUserInn->setText(reg_->userInn());
    ui->leAddress->setText(reg_->address());
    ui->lePlace->setText(reg_->place());
    ui->leRnm->setText(reg_->regNumber());
    // 3.-5. The modes.
    ui->cbOffline->setChecked(reg_->offlineMode());
    // Run by hand because setChecked() emits no released signal. This slot and the next write the
    // operator's texts and the box id to reg_, and step 6 reads them back, so the modes must stay
    // ahead of it.
    onOfflineModeReleased();
    ui->cbAuto->setChecked(reg_->autoMode());
    onAutoReleased();
    ui->cbEnc->setChecked(reg_->encriptionMode());
    // 6. The operator and the box id.
    ui->leOfdInn->setText(reg_->ofdInn());
    ui->leOfdName->setText(reg_->ofdName());
    ui->leFns->setText(reg_->ftsSite());
    ui->leEmail->setText(reg_->email());
    ui->leBoxId->setText(reg_->boxId());
    // 7. The cashier logged in.
    const Cashier cashier = SessionWrapper::cashier();
    ui->leCashier->setText(cashier.name());
    ui->leCashierInn->setText(cashier.inn());
    // 8. The tax systems.
    for (const FlagField &field : TAX_FIELDS)
        (ui->*field.box)->setChecked((reg_->*field.get)());
    // 9. A number is made here only for a debug storage not yet registered.
    ui->tbRnm->setVisible(status_->isDebug() && !status_->fiscalized());
    // 10.-12. The conditions of use, the additional parameter and the reasons.
    for (const FlagField &field : CONDITION_FIELDS)
        (ui->*field.box)->setChecked((reg_->*field.get)());
    ui->leAdditionalParam->setText(reg_->additionalParam());
    ui->leAdditionalParamVal->setText(reg_->additionalParamData());
    // Last, after the operation has had its say: the storage change box is set from the flag in
    // reg_, not from the combo box.
    for (const FlagField &field : REASON_FIELDS)
        (ui->*field.box)->setChecked((reg_->*field.get)());
}

void FiscalizationDialog::onUserInnChanged(const QString &text)
{
    // validator() returns a const pointer, but the object was created non-const in the
    // constructor, so the cast only restores access to setInn(). With no validator, or one of
    // another class, qobject_cast gives null and only reg_ is updated.
    auto *validator = const_cast<QValidator *>(ui->leRnm->validator());
    if (auto *rnmValidator = qobject_cast<RegNumberValidator *>(validator))
        rnmValidator->setInn(text);
    reg_->setUserInn(text);
}

// The reasons tab is disabled for a first registration and enabled for any other operation. The
// storage change box follows the operation both ways: choosing that operation ticks it, and moving
// to another unticks it even if it was ticked by hand. Either change reaches reg_ through toggled.
void FiscalizationDialog::onOperationIndexChanged(int index)
{
    const int code = reg_->codeOfOperation(index);
    ui->tabWidget->setTabEnabled(ui->tabWidget->indexOf(ui->tabReasons),
                                 code != IncomingRegWrapper::OPERATION_REGISTRATION);
    ui->cbFsChange->setChecked(code == IncomingRegWrapper::OPERATION_FS_CHANGE);
}

// The four operator texts change together, in the form and in reg_. Ticking the box empties and
// disables them; unticking enables them with the stored registration's values.
void FiscalizationDialog::onOfflineModeReleased()
{
    const bool offline = ui->cbOffline->isChecked();
    reg_->setOfflineMode(offline);
    QString ofdInn;
    QString ofdName;
    QString email;
    QString ftsSite;
    if (!offline) {
        // The stored registration's values, not what was typed before.
        const RegData stored = CashboxStatusWrapper::status().regData();
        ofdInn = stored.ofdInn();
        ofdName = stored.ofdName();
        email = stored.email();
        ftsSite = stored.ftsSite();
    }
    ui->leOfdInn->setText(ofdInn);
    ui->leOfdName->setText(ofdName);
    ui->leEmail->setText(email);
    ui->leFns->setText(ftsSite);
    // Written explicitly, since the setText() calls above emit no textEdited and reg_ would keep
    // the old operator.
    reg_->setOfdInn(ofdInn);
    reg_->setOfdName(ofdName);
    reg_->setFtsSite(ftsSite);
    reg_->setEmail(email);
    for (QLineEdit *edit : {ui->leOfdInn, ui->leOfdName, ui->leEmail, ui->leFns})
        edit->setEnabled(!offline);
}

void FiscalizationDialog::onAutoReleased()
{
    const bool automatic = ui->cbAuto->isChecked();
    reg_->setAutoMode(automatic);
    // Same pattern as the offline mode: the stored box id comes back with the automatic mode, and
    // an id typed earlier is lost once the box is unticked.
    ui->leBoxId->setText(automatic ? CashboxStatusWrapper::status().regData().boxId() : QString());
    ui->leBoxId->setEnabled(automatic);
    // Taken from the field rather than from the status, so reg_ gets exactly the text shown, even
    // if the field's maximum length cut it.
    reg_->setBoxId(ui->leBoxId->text());
}

void FiscalizationDialog::showBusy(bool busy)
{
    busy_ = busy;
    setDisabled(busy);
}

void FiscalizationDialog::onError(const QString &msg)
{
    QMessageBox::critical(this, tr("Регистрация/перерегистрация"), msg, QMessageBox::Ok,
                          QMessageBox::NoButton);
}

void FiscalizationDialog::on_tbRnm_released()
{
    // The number is made in reg_ first and then copied to the field, so no write back is needed
    // although setText() emits no textEdited.
    reg_->genRegNumber();
    ui->leRnm->setText(reg_->regNumber());
}

void FiscalizationDialog::on_pbFiscalize_released()
{
    // The single tax on imputed income is never sent; its box keeps what it shows.
    reg_->setAllowSingleOnImputedProfit(false);
    // The handler is not called from here: reg_ reaches it by needFiscalize, and an error reported
    // by reg_ opens the same box as one from the handler.
    reg_->fiscalize();
}

void FiscalizationDialog::on_pbPreprint_released()
{
    // Cleared here as well as before fiscalizing, because toggling the box in between can set the
    // flag again.
    reg_->setAllowSingleOnImputedProfit(false);
    reg_->preprint();
}

void FiscalizationDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Done on showing, when the layout has given the buttons their real widths; in the constructor
    // width() would still be a default. It sets a lower limit only, so a wider preprint button
    // keeps its size.
    ui->pbPreprint->setMinimumWidth(ui->pbFiscalize->width());
}

void FiscalizationDialog::reject()
{
    if (busy_)
        return;
    QDialog::reject();
}

void FiscalizationDialog::closeEvent(QCloseEvent *event)
{
    // The close() connected to fiscalized passes through here too, so showBusy(false) has to come
    // before that signal for the dialog to go away.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
