#ifndef CALCREPORTDIALOG_H
#define CALCREPORTDIALOG_H

#include "widgets/dialogsupport.h"

#include <QDialog>
#include <QVariantMap>

namespace Ui {
class CalcReportDialog;
}
class CashboxStatusWrapper;
class ReportsCoreHandler;

// The report on the current state of settlements, printed (in full or short form) or not. The
// cashier and the cashier's INN are always the logged-in cashier's; the address, place and
// additional requisite may be changed for this document.
class CalcReportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CalcReportDialog(QWidget *parent);
    ~CalcReportDialog() override;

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

    Ui::CalcReportDialog *ui = nullptr;
    ReportsCoreHandler *handler = nullptr;
    CashboxStatusWrapper *statusWrapper = nullptr;
    dialogsupport::WorkFields fields_;
    bool busy_ = false;
};

#endif // CALCREPORTDIALOG_H
