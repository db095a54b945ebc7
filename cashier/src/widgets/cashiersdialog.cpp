/*
 * Shows the cashier catalogue and lets the user add, edit, remove and reload entries. One
 * CashiersModel serves the list view and every editor opened from here, so a saved cashier appears
 * without the dialog copying anything. The model's signals steer the dialog: busy disables it and
 * an error opens a message box. The first load is started by a timer, after the connections are
 * made.
 */
#include "widgets/cashiersdialog.h"

#include "data/cashier.h"
#include "models/cashiersmodel.h"
#include "widgets/cashierdialog.h"

#include "ui_cashiersdialog.h"
#include "widgets/screenfit.h"

#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int FIRST_LOAD_DELAY_MS = 100;

} // namespace

CashiersDialog::CashiersDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::CashiersDialog),
      model_(new CashiersModel(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Справочник кассиров"));
    ui->lvCashiers->setModel(model_);
    ui->lvCashiers->setModelColumn(0);
    connect(model_, &CashiersModel::showBusy, this, &CashiersDialog::showBusy);
    connect(model_, &CashiersModel::error, this, &CashiersDialog::onError);
    connect(ui->tbReload, &QToolButton::released, model_, &CashiersModel::reload);
    ui->lvCashiers->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(ui->tbAdd, &QToolButton::released, this, &CashiersDialog::addCashier);
    connect(ui->tbRemove, &QToolButton::released, this, &CashiersDialog::removeCashier);
    // The delay lets the constructor return and the dialog appear before the request starts. The
    // model is the timer's context object, so a dialog destroyed sooner gets no late load.
    QTimer::singleShot(FIRST_LOAD_DELAY_MS, model_, &CashiersModel::reload);
}

CashiersDialog::~CashiersDialog()
{
    delete ui;
}

void CashiersDialog::onError(const QString &msg)
{
    // The model reports a failed list before it ends its busy state: the box, parented to the
    // disabled catalogue, is a window of its own and stays operable.
    QMessageBox::critical(this, tr("Справочник кассиров"), msg, QMessageBox::Ok);
}

void CashiersDialog::showBusy(bool busy)
{
    setDisabled(busy);
}

void CashiersDialog::addCashier()
{
    // The result of exec() is not needed: the editor saves through the shared model.
    CashierDialog dialog(model_, this);
    dialog.exec();
}

void CashiersDialog::removeCashier()
{
    const QModelIndex index = ui->lvCashiers->currentIndex();
    // No row is current when the list is empty or nothing has been picked yet.
    if (!index.isValid())
        return;
    const Cashier cashier(model_->getItem(index.row()));
    const auto answer = QMessageBox::question(
        this, tr("Удаление кассира"), tr("Удаление кассира %1. Продолжить").arg(cashier.name()),
        QMessageBox::Yes | QMessageBox::No);
    // Escape or closing the box counts as No, so only a pressed Yes removes the cashier.
    if (answer == QMessageBox::Yes)
        model_->removeCashier(index.row());
}

// Bound by name in setupUi(), so renaming the slot or the view alone would end editing by double
// click.
void CashiersDialog::on_lvCashiers_doubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const Cashier cashier(model_->getItem(index.row()));
    CashierDialog dialog(model_, cashier, this);
    dialog.exec();
}
