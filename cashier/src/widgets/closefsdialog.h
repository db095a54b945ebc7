#ifndef CLOSEFSDIALOG_H
#define CLOSEFSDIALOG_H

#include "widgets/dialogsupport.h"

#include <QDialog>
#include <QVariantMap>

namespace Ui {
class CloseFsDialog;
}
class CashboxStatusWrapper;
class ReportsCoreHandler;

// Closes the fiscal storage's archive; the closing report is always printed. The press of the
// print button is the confirmation. The requisites come from the logged-in cashier and the
// registration in force and may be changed for this document.
class CloseFsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CloseFsDialog(QWidget *parent);
    ~CloseFsDialog() override;

    // While a request runs the dialog stays: its answer is a fiscal document or its error.
    void reject() override;

signals:
    void documentCreated(const QVariantMap &document);

private slots:
    void showBusy(bool busy);
    void onError(const QString &msg);
    void on_tbPrint_released();

private:
    QVariantMap requestMap() const;

    Ui::CloseFsDialog *ui = nullptr;
    ReportsCoreHandler *handler = nullptr;
    CashboxStatusWrapper *statusWrapper = nullptr;
    dialogsupport::WorkFields fields_;
    bool busy_ = false;
};

#endif // CLOSEFSDIALOG_H
