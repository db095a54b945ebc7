/*
 * Edits one cashier account by moving values between the form and a CashierWrapper. reload() fills
 * the form from the wrapper; save() copies the whole form back and starts the wrapper's own save.
 * The outcome arrives by signals: saved accepts the dialog, while an error opens a box and leaves
 * the form as typed. Both constructors bind the model and load the form first, and connect the
 * signals last.
 */
#include "widgets/cashierdialog.h"

#include "models/basecatalogmodel.h"
#include "utils/innvalidator.h"
#include "widgets/screenfit.h"
#include "wrappers/cashierwrapper.h"

#include "ui_cashierdialog.h"

#include <QMessageBox>
#include <QPushButton>

CashierDialog::CashierDialog(BaseCatalogModel *model, QWidget *parent)
    : QDialog(parent),
      ui(new Ui::CashierDialog),
      wrapper_(new CashierWrapper(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    wrapper_->setModel(model);
    ui->leInn->setValidator(new InnValidator(ui->leInn));
    setWindowTitle(tr("Кассир"));
    reload();
    connectWrapper();
}

CashierDialog::CashierDialog(BaseCatalogModel *model, const Cashier &cashier, QWidget *parent)
    : QDialog(parent),
      ui(new Ui::CashierDialog),
      wrapper_(new CashierWrapper(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Кассир"));
    wrapper_->setModel(model);
    // Has to come before reload(), which reads the wrapper alone. The other way round the form
    // would show the values of a fresh wrapper, and save() would write those over the cashier's
    // own.
    wrapper_->setCashier(cashier);
    reload();
    connectWrapper();
}

CashierDialog::~CashierDialog()
{
    delete ui;
}

void CashierDialog::connectWrapper()
{
    connect(ui->pbSave, &QPushButton::released, this, &CashierDialog::save);
    connect(wrapper_, &CashierWrapper::showBusy, this, &CashierDialog::showBusy);
    connect(wrapper_, &CashierWrapper::error, this, &CashierDialog::onError);
    // Accepting hangs on the saved signal and not on the button, so that a refused save leaves the
    // dialog open for another try.
    connect(wrapper_, &CashierWrapper::saved, this, &CashierDialog::accept);
    // Enter in any field presses Save, never Close.
    if (QPushButton *close = ui->buttonBox->button(QDialogButtonBox::Close))
        close->setAutoDefault(false);
    // A push button in a QDialog is auto-default from the start, so Close has to lose the property
    // for Enter to reach Save. The check above covers a button box without a Close button, for
    // which button() returns null.
    ui->pbSave->setAutoDefault(true);
}

// Overwrites every field, so a call in the middle of editing drops what was typed and not yet
// saved.
void CashierDialog::reload()
{
    ui->leName->setText(wrapper_->name());
    ui->leLogin->setText(wrapper_->login());
    ui->lePassword->setText(wrapper_->password());
    ui->leInn->setText(wrapper_->inn());
    // Each box here has its counterpart in save(). A right left out here would open unticked, and
    // save() would then take it away from a cashier who had it.
    ui->cbAllowReceipts->setChecked(wrapper_->permReceipts());
    ui->cbAllowReports->setChecked(wrapper_->permReports());
    ui->cbAllowSettings->setChecked(wrapper_->permSettings());
    ui->cbAllowFiscalization->setChecked(wrapper_->permFiscalization());
    ui->cbAllowReturnReceipts->setChecked(wrapper_->permReturnReceipts());
    ui->cbAllowCycleOpen->setChecked(wrapper_->permCycleOpen());
    ui->cbAllowCycleClose->setChecked(wrapper_->permCycleClose());
    ui->cbAllowCorrections->setChecked(wrapper_->permCorrections());
    ui->cbAllowReturnCorrections->setChecked(wrapper_->permReturnCorrections());
    ui->cbAllowOfflineNotifications->setChecked(wrapper_->permOfflineNotifications());
}

void CashierDialog::save()
{
    // Exactly as typed: the editor trims and checks nothing, the daemon decides.
    wrapper_->setName(ui->leName->text());
    wrapper_->setInn(ui->leInn->text());
    wrapper_->setLogin(ui->leLogin->text());
    wrapper_->setPassword(ui->lePassword->text());
    wrapper_->setPermCorrections(ui->cbAllowCorrections->isChecked());
    wrapper_->setPermCycleClose(ui->cbAllowCycleClose->isChecked());
    wrapper_->setPermCycleOpen(ui->cbAllowCycleOpen->isChecked());
    wrapper_->setPermFiscalization(ui->cbAllowFiscalization->isChecked());
    wrapper_->setPermOfflineNotifications(ui->cbAllowOfflineNotifications->isChecked());
    wrapper_->setPermReceipts(ui->cbAllowReceipts->isChecked());
    wrapper_->setPermReports(ui->cbAllowReports->isChecked());
    wrapper_->setPermReturnCorrections(ui->cbAllowReturnCorrections->isChecked());
    wrapper_->setPermReturnReceipts(ui->cbAllowReturnReceipts->isChecked());
    wrapper_->setPermSettings(ui->cbAllowSettings->isChecked());
    // Comes after all the setters, since the wrapper saves what it holds and not what the form
    // shows. The call itself tells nothing here: success or failure comes through the signals.
    wrapper_->save();
}

void CashierDialog::onError(const QString &msg)
{
    QMessageBox::critical(this, tr("Редактирование кассира"), msg, QMessageBox::Ok);
}

void CashierDialog::showBusy(bool busy)
{
    setDisabled(busy);
}
