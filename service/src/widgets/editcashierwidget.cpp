#include "widgets/editcashierwidget.h"

#include "ui_editcashierwidget.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

struct PermissionBox
{
    QCheckBox *Ui::EditCashierWidget::*box;
    Cashier::Permission permission;
};

const PermissionBox PERMISSION_BOXES[] = {
    {&Ui::EditCashierWidget::cbReceipts, Cashier::Receipts},
    {&Ui::EditCashierWidget::cbReports, Cashier::Reports},
    {&Ui::EditCashierWidget::cbSettings, Cashier::Settings},
    {&Ui::EditCashierWidget::cbFiscalization, Cashier::Fiscalization},
    {&Ui::EditCashierWidget::cbReturnReceipts, Cashier::ReturnReceipts},
    {&Ui::EditCashierWidget::cbWriteSerial, Cashier::WriteSerial},
    {&Ui::EditCashierWidget::cbCycleOpen, Cashier::CycleOpen},
    {&Ui::EditCashierWidget::cbCycleClose, Cashier::CycleClose},
    {&Ui::EditCashierWidget::cbCorrections, Cashier::Corrections},
    {&Ui::EditCashierWidget::cbReturnCorrections, Cashier::ReturnCorrections},
    {&Ui::EditCashierWidget::cbOfflineNotifications, Cashier::OfflineNotifications},
    {&Ui::EditCashierWidget::cbCashiers, Cashier::Cashiers},
    {&Ui::EditCashierWidget::cbCatalogs, Cashier::Catalogs},
};

// The INN field's mask blank.
const QChar INN_BLANK = QLatin1Char('-');

} // namespace

EditCashierWidget::EditCashierWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::EditCashierWidget)
{
    ui->setupUi(this);
    // The spin box shows its digits through its own line edit: masked there, the PIN stays a
    // number from 0 to 999999999.
    if (auto *edit = ui->sbPin->findChild<QLineEdit *>())
        edit->setEchoMode(QLineEdit::Password);
    ui->lePassword->setEchoMode(QLineEdit::Password);
}

EditCashierWidget::~EditCashierWidget()
{
    delete ui;
}

void EditCashierWidget::setCashier(const Cashier &cashier)
{
    cashier_ = cashier;
    ui->sbNumber->setValue(qBound(ui->sbNumber->minimum(), cashier_.id(), ui->sbNumber->maximum()));
    ui->sbPin->setValue(qBound(ui->sbPin->minimum(), cashier_.pin(), ui->sbPin->maximum()));
    for (const PermissionBox &p : PERMISSION_BOXES)
        (ui->*p.box)->setChecked(cashier_.hasPermission(p.permission));
    ui->leName->setText(cashier_.name().left(ui->leName->maxLength()));
    ui->leLogin->setText(cashier_.login().left(ui->leLogin->maxLength()));
    ui->lePassword->setText(cashier_.password().left(ui->lePassword->maxLength()));
    ui->leInn->setText(cashier_.inn());
}

Cashier EditCashierWidget::cashier()
{
    cashier_.setId(ui->sbNumber->value());
    cashier_.setPin(ui->sbPin->value());
    for (const PermissionBox &p : PERMISSION_BOXES)
        cashier_.setPermission(p.permission, (ui->*p.box)->isChecked());
    cashier_.setName(ui->leName->text());
    cashier_.setLogin(ui->leLogin->text());
    cashier_.setPassword(ui->lePassword->text());
    cashier_.setInn(ui->leInn->text().remove(INN_BLANK));
    return cashier_;
}
