/*
 * Keeps five payment boxes consistent with one total. Each change of a box runs calcChange, which
 * locks boxes that have no part left to pay, shows the change and sets each box's maximum to what
 * the others leave open. The buttons fill cash or card with the remainder or clear everything,
 * then run the same calculation. The caller reads the sums through the getters after the dialog is
 * accepted.
 */
#include "widgets/paymentsdialog.h"

#include "ui_paymentsdialog.h"
#include "widgets/screenfit.h"

#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// The cash limit when change is allowed: it does not depend on the total, so the customer may hand
// over more than is due.
constexpr double MAX_CASH = 9999999999.99;

double floored(double value)
{
    return std::max(value, 0.0);
}

// Equal within a relative tolerance of 1e-12.
bool sameAmount(double a, double b)
{
    // With 1000.00 and 1000.01 the left side is about 1e10, far above 1000, so a difference of one
    // hundredth counts. If one amount is zero, the other must be zero too.
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

FixNumber money(double value)
{
    return FixNumber(100, value);
}

} // namespace

PaymentsDialog::PaymentsDialog(const FixNumber &total, bool allowChange, QWidget *parent)
    : QDialog(parent),
      ui(new Ui::PaymentsDialog),
      total_(total),
      allowChange_(allowChange)
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    if (allowChange_) {
        ui->dsbCash->setMaximum(MAX_CASH);
    } else {
        ui->dsbCash->setMaximum(total_.toDouble());
        ui->lChange->hide();
        ui->lChangeCaption->hide();
    }
    // Run before the connections below, so the opening state is set in one pass without the slot
    // calling itself.
    calcChange();
    for (QDoubleSpinBox *box :
         {ui->dsbBarter, ui->dsbCash, ui->dsbCard, ui->dsbPrepay, ui->dsbPostpay})
        connect(box, &QDoubleSpinBox::valueChanged, this, &PaymentsDialog::calcChange);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("ОПЛАТИТЬ"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("ОТМЕНА"));
}

PaymentsDialog::~PaymentsDialog()
{
    delete ui;
}

FixNumber PaymentsDialog::cash() const
{
    return money(ui->dsbCash->value());
}

FixNumber PaymentsDialog::card() const
{
    return money(ui->dsbCard->value());
}

FixNumber PaymentsDialog::prepayment() const
{
    return money(ui->dsbPrepay->value());
}

FixNumber PaymentsDialog::postpayment() const
{
    return money(ui->dsbPostpay->value());
}

FixNumber PaymentsDialog::barter() const
{
    return money(ui->dsbBarter->value());
}

// Setting a value or a maximum may change a box, whose valueChanged runs this again inside the
// running call; each step therefore reads the boxes anew.
void PaymentsDialog::calcChange()
{
    const double total = total_.toDouble();
    // Every box starts enabled, so a lock from an earlier pass is lifted once its reason is gone.
    for (QDoubleSpinBox *box :
         {ui->dsbCash, ui->dsbCard, ui->dsbPrepay, ui->dsbPostpay, ui->dsbBarter})
        box->setEnabled(true);
    // Cash alone covers the total, so nothing is left for the others. For a total of 500, cash of
    // 500 or 1000 clears and locks the other four.
    if (ui->dsbCash->value() >= total) {
        for (QDoubleSpinBox *box : {ui->dsbCard, ui->dsbPostpay, ui->dsbPrepay, ui->dsbBarter}) {
            box->setValue(0);
            box->setEnabled(false);
        }
    }
    if (ui->dsbCard->value() > total)
        ui->dsbCard->setValue(total);
    if (sameAmount(total, ui->dsbCard->value()))
        ui->dsbCard->setEnabled(false);
    if (allowChange_) {
        // Cash less what the other boxes leave due. With a total of 500, card 200 and cash 400,
        // the change is 400 - 300 = 100; an under-paid split gives a negative number, shown as
        // zero.
        const double change = ui->dsbCash->value()
                              - (total - ui->dsbCard->value() - ui->dsbPrepay->value()
                                 - ui->dsbPostpay->value() - ui->dsbBarter->value());
        ui->lChange->setText(money(floored(change)).toString());
    }
    ui->lAmount->setText(total_.toString());

    // Each maximum from the boxes as they are when it is set.
    const double cash = ui->dsbCash->value();
    const double card = ui->dsbCard->value();
    const double prepay = ui->dsbPrepay->value();
    const double postpay = ui->dsbPostpay->value();
    const double barter = ui->dsbBarter->value();
    // Without change, cash may only fill the gap: a total of 500 with card 200 and prepayment 100
    // leaves at most 200.
    ui->dsbCash->setMaximum(allowChange_ ? MAX_CASH
                                         : floored(total - prepay - card - barter - postpay));
    const auto value = [](const QDoubleSpinBox *box) { return box->value(); };
    // Read from the boxes and not from the copies above, since the new cash maximum may just have
    // lowered the cash.
    ui->dsbCard->setMaximum(floored(total - value(ui->dsbCash) - value(ui->dsbPrepay)
                                    - value(ui->dsbBarter) - value(ui->dsbPostpay)));
    ui->dsbPrepay->setMaximum(floored(total - value(ui->dsbCash) - value(ui->dsbCard)
                                      - value(ui->dsbBarter) - value(ui->dsbPostpay)));
    ui->dsbPostpay->setMaximum(floored(total - value(ui->dsbCash) - value(ui->dsbPrepay)
                                       - value(ui->dsbBarter) - value(ui->dsbCard)));
    ui->dsbBarter->setMaximum(floored(total - value(ui->dsbCash) - value(ui->dsbPrepay)
                                      - value(ui->dsbCard) - value(ui->dsbPostpay)));
}

void PaymentsDialog::on_tbCash_released()
{
    ui->dsbCash->setValue(floored(total_.toDouble() - ui->dsbCard->value() - ui->dsbBarter->value()
                                  - ui->dsbPrepay->value() - ui->dsbPostpay->value()));
    // Called explicitly because setValue raises no signal when the value stays the same.
    calcChange();
}

void PaymentsDialog::on_tbCard_released()
{
    // If cash already exceeds the total, the remainder is negative and floored to zero: 500 - 1000
    // gives 0.
    ui->dsbCard->setValue(floored(total_.toDouble() - ui->dsbCash->value() - ui->dsbBarter->value()
                                  - ui->dsbPrepay->value() - ui->dsbPostpay->value()));
    calcChange();
}

void PaymentsDialog::on_tbClean_released()
{
    // Setting a value works on a locked box too, so this also undoes a full card or cash payment.
    ui->dsbCard->setValue(0);
    ui->dsbCash->setValue(0);
    ui->dsbPrepay->setValue(0);
    ui->dsbPostpay->setValue(0);
    ui->dsbBarter->setValue(0);
    calcChange();
}
