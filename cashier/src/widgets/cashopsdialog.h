#ifndef CASHOPSDIALOG_H
#define CASHOPSDIALOG_H

#include <QDialog>
#include <QFuture>

namespace Ui {
class CashOpsDialog;
}
class CashboxStatusWrapper;
class ReportsCoreHandler;

// Puts cash into the drawer or takes it out. Shows the cash counters of the shared register
// status, following its changes, and reads the status from the daemon once on opening (an
// operation whose answer was lost may have moved the drawer). The amount starts at the drawer's
// cash, selected, with the focus in it: what the cashier types replaces it, and a status that
// comes later no longer does. The operations go only with a sum in the field; Enter in the
// field makes a cash in, the button drawn as the default, and Enter on a button presses that
// button, then drawn as the default. Closes after each operation, after its error box when it
// failed.
class CashOpsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CashOpsDialog(QWidget *parent);
    ~CashOpsDialog() override;

    // While the operation runs the dialog stays: its answer is a fiscal document or its error.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void statusChanged();
    void onError(const QString &message);
    void showBusy(bool busy);
    void on_pbIntroduction_released();
    void on_pbPayout_released();

private:
    // The field holds a sum the cashier sees (not emptied).
    bool hasSum() const;
    // Enter in the amount: a cash in, only with a sum.
    void enterPressed();
    void updateButtons();

    Ui::CashOpsDialog *ui = nullptr;
    ReportsCoreHandler *handler = nullptr;
    CashboxStatusWrapper *statusWrapper = nullptr;
    bool busy_ = false;
    // The cashier has typed into the amount.
    bool edited_ = false;
    QFuture<void> statusRead_;
};

#endif // CASHOPSDIALOG_H
