#ifndef CASHIERSDIALOG_H
#define CASHIERSDIALOG_H

#include <QDialog>
#include <QModelIndex>
#include <QString>

class CashiersModel;

namespace Ui {
class CashiersDialog;
}

// The cashier catalogue: the cashiers the daemon keeps, listed by CashiersModel, with buttons
// to add one, load the list again and remove the current one; a double click edits a row. The
// editor (CashierDialog) saves through the same model, which puts the saved cashier into its
// list. The dialog is disabled while the model has a request running.
class CashiersDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CashiersDialog(QWidget *parent = nullptr);
    ~CashiersDialog() override;

private slots:
    void onError(const QString &msg);
    void showBusy(bool busy);
    void addCashier();
    void removeCashier();
    void on_lvCashiers_doubleClicked(const QModelIndex &index);

private:
    Ui::CashiersDialog *ui;
    CashiersModel *model_ = nullptr;
};

#endif // CASHIERSDIALOG_H
