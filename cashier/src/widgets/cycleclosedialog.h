#ifndef CYCLECLOSEDIALOG_H
#define CYCLECLOSEDIALOG_H

#include "widgets/dialogsupport.h"

#include <QDialog>
#include <QVariantMap>

namespace Ui {
class CycleCloseDialog;
}
class CashboxStatusWrapper;
class ReportsCoreHandler;

// Closes the shift, with the closing report printed (in full or short form) or not. Shows the
// current shift's counters, asked for once the dialog's event loop runs; the requisites come
// from the logged-in cashier and the registration in force and may be changed for this document.
class CycleCloseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CycleCloseDialog(QWidget *parent);
    ~CycleCloseDialog() override;

    // While a request runs the dialog stays: its answer is a fiscal document or its error.
    void reject() override;

signals:
    void documentCreated(const QVariantMap &document);

private slots:
    void showBusy(bool busy);
    void onError(const QString &msg);
    void on_tbPrint_released();
    void on_tbSilentPrint_released();
    void updateCounters(const QVariantMap &data);

private:
    QVariantMap requestMap() const;

    Ui::CycleCloseDialog *ui = nullptr;
    ReportsCoreHandler *handler = nullptr;
    CashboxStatusWrapper *statusWrapper = nullptr;
    dialogsupport::WorkFields fields_;
    bool busy_ = false;
};

#endif // CYCLECLOSEDIALOG_H
