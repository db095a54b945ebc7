#ifndef CASHIERDIALOG_H
#define CASHIERDIALOG_H

#include "data/cashier.h"

#include <QDialog>
#include <QString>

class BaseCatalogModel;
class CashierWrapper;

namespace Ui {
class CashierDialog;
}

// The editor of one cashier account: full name, login, password, INN and ten rights. It works
// on a CashierWrapper bound to the catalogue's model; a save goes to the daemon through the
// model, which updates its list from the answer. A successful save accepts the editor, a refusal
// is shown in a box and leaves what was typed. The rights without a box (WriteSerial, Cashiers,
// Catalogs), the id, the server id and the PIN are saved as the cashier had them.
class CashierDialog : public QDialog
{
    Q_OBJECT
public:
    // A new cashier: every field empty, every box unticked, an INN validator on leInn.
    CashierDialog(BaseCatalogModel *model, QWidget *parent = nullptr);
    // A copy of the given cashier, its fields shown; leInn takes any text.
    CashierDialog(BaseCatalogModel *model, const Cashier &cashier, QWidget *parent = nullptr);
    ~CashierDialog() override;

public slots:
    void reload();
    void save();
    void onError(const QString &msg);
    void showBusy(bool busy);

private:
    void connectWrapper();

    Ui::CashierDialog *ui;
    CashierWrapper *wrapper_ = nullptr;
};

#endif // CASHIERDIALOG_H
