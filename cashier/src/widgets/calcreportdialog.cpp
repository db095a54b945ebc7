/*
 * Requests a report on the state of settlements from the form's fields and the short-form box.
 * ReportsCoreHandler does the work and answers by signals: busy disables the dialog, an error is
 * shown in a box, and a ready report closes the dialog. The fields have to be placed before they
 * get validators and values.
 */
#include "widgets/calcreportdialog.h"

#include "handlers/reportscorehandler.h"
#include "ui_calcreportdialog.h"
#include "widgets/dialogsupport.h"
#include "widgets/screenfit.h"
#include "wrappers/calcreportincomingwrapper.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

CalcReportDialog::CalcReportDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::CalcReportDialog),
      handler(new ReportsCoreHandler(this)),
      statusWrapper(new CashboxStatusWrapper(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Отчет о текущем состоянии расчетов"));
    fields_ = dialogsupport::placeFields(ui);
    fields_.installValidators();
    connect(handler, &ReportsCoreHandler::showBusy, this, &CalcReportDialog::showBusy);
    connect(handler, &ReportsCoreHandler::error, this, &CalcReportDialog::onError);
    connect(handler, &ReportsCoreHandler::calcReportReady, this, &CalcReportDialog::close);
    connect(handler, &ReportsCoreHandler::documentCreated, this,
            &CalcReportDialog::documentCreated);
    fields_.fill(handler->session()->cashier(), statusWrapper->status().regData());
}

CalcReportDialog::~CalcReportDialog()
{
    delete ui;
}

// Escape and close() both end here, as QDialog's close event calls reject(). A ready report
// therefore closes the dialog only if the busy state has already ended.
void CalcReportDialog::reject()
{
    if (!busy_)
        QDialog::reject();
}

void CalcReportDialog::showBusy(bool busy)
{
    busy_ = busy;
    setDisabled(busy);
}

void CalcReportDialog::onError(const QString &msg)
{
    dialogsupport::showError(this, tr("Отчет о текущем состоянии расчетов"), msg);
}

QVariantMap CalcReportDialog::requestMap() const
{
    CalcReportIncomingWrapper wrapper(nullptr);
    return fields_.requestMap(wrapper);
}

// Bound by name in setupUi(), so the slot and the button have to be renamed together. The other
// print slot differs only in the last argument.
void CalcReportDialog::on_tbPrint_released()
{
    const bool brief = ui->cbBrief->isChecked();
    handler->calcReport(requestMap(), brief, false);
}

void CalcReportDialog::on_tbSilentPrint_released()
{
    const bool brief = ui->cbBrief->isChecked();
    handler->calcReport(requestMap(), brief, true);
}
