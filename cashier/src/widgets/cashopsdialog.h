#ifndef CASHOPSDIALOG_H
#define CASHOPSDIALOG_H

#include <QDialog>

namespace Ui {
class CashOpsDialog;
}
class CashboxStatusWrapper;
class ReportsCoreHandler;

// Puts cash into the drawer or takes it out. Shows the cash counters of the shared register
// status, following its changes; the amount starts at the drawer's cash. Closes after each
// operation, after its error box when it failed.
class CashOpsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CashOpsDialog(QWidget *parent);
    ~CashOpsDialog() override;

    // While the operation runs the dialog stays: its answer is a fiscal document or its error.
    void reject() override;

private slots:
    void statusChanged();
    void onError(const QString &message);
    void showBusy(bool busy);
    void on_pbIntroduction_released();
    void on_pbPayout_released();

private:
    Ui::CashOpsDialog *ui = nullptr;
    ReportsCoreHandler *handler = nullptr;
    CashboxStatusWrapper *statusWrapper = nullptr;
    bool busy_ = false;
};

#endif // CASHOPSDIALOG_H
