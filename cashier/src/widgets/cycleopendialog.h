#ifndef CYCLEOPENDIALOG_H
#define CYCLEOPENDIALOG_H

#include "widgets/dialogsupport.h"

#include <QDialog>
#include <QVariantMap>

namespace Ui {
class CycleOpenDialog;
}
class CashboxStatusWrapper;
class ReportsCoreHandler;

// Opens the shift, with the shift opening report printed or not. The requisites come from the
// logged-in cashier and the registration in force and may be changed for this document.
class CycleOpenDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CycleOpenDialog(QWidget *parent);
    ~CycleOpenDialog() override;

    // While a request runs the dialog stays: its answer is a fiscal document or its error.
    void reject() override;

signals:
    void documentCreated(const QVariantMap &document);

private slots:
    void showBusy(bool busy);
    void onError(const QString &msg);
    void on_tbPrint_released();
    void on_tbSilentPrint_released();

private:
    QVariantMap requestMap() const;

    Ui::CycleOpenDialog *ui = nullptr;
    ReportsCoreHandler *handler = nullptr;
    CashboxStatusWrapper *statusWrapper = nullptr;
    dialogsupport::WorkFields fields_;
    bool busy_ = false;
};

#endif // CYCLEOPENDIALOG_H
