#ifndef EDITCASHIERWIDGET_H
#define EDITCASHIERWIDGET_H

#include "data/cashier.h"

#include <QWidget>

namespace Ui {
class EditCashierWidget;
}

// The cashier editor, a page of the catalogues tab: shows one record of the register's cashier
// catalogue and takes the edited fields back. It sends nothing itself. The PIN and the password
// stay masked and reach no tool tip and no log.
class EditCashierWidget : public QWidget
{
    Q_OBJECT
public:
    explicit EditCashierWidget(QWidget *parent = nullptr);
    ~EditCashierWidget() override;

    void setCashier(const Cashier &cashier);
    // Takes the fields into the held cashier and returns it; bits of the permission word above
    // the boxes and the server id keep the values of the cashier last shown.
    Cashier cashier();

private:
    Ui::EditCashierWidget *ui;
    Cashier cashier_;
};

#endif // EDITCASHIERWIDGET_H
