#ifndef PAYMENTSDIALOG_H
#define PAYMENTSDIALOG_H

#include "utils/fixnumber.h"

#include <QDialog>

namespace Ui {
class PaymentsDialog;
}

// Splits a receipt's total over cash, card, prepayment, postpayment and barter. Every change of
// a sum recomputes the change and the boxes' maxima, so the sums never exceed the total except
// cash alone when change is allowed. An under-paid split is left to the receipt's own checks.
class PaymentsDialog : public QDialog
{
    Q_OBJECT
public:
    PaymentsDialog(const FixNumber &total, bool allowChange, QWidget *parent = nullptr);
    ~PaymentsDialog() override;

    FixNumber cash() const;
    FixNumber card() const;
    FixNumber prepayment() const;
    FixNumber postpayment() const;
    FixNumber barter() const;

public slots:
    void on_tbCash_released();
    void on_tbCard_released();
    void on_tbClean_released();
    void calcChange();

private:
    Ui::PaymentsDialog *ui;
    FixNumber total_;
    bool allowChange_;
};

#endif // PAYMENTSDIALOG_H
