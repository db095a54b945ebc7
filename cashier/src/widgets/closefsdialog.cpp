/*
 * Gathers the requisites in a form, packs them into a map when the print button is released and
 * hands the map to the handler, which answers by signals. showBusy locks or frees the form, error
 * opens a box and leaves the dialog open, and fsClosed closes it. A created document is passed
 * straight on as the dialog's own signal.
 */
#include "widgets/closefsdialog.h"

#include "handlers/reportscorehandler.h"
#include "ui_closefsdialog.h"
#include "widgets/dialogsupport.h"
#include "widgets/screenfit.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/fscloseincomingwrapper.h"
#include "wrappers/sessionwrapper.h"

CloseFsDialog::CloseFsDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::CloseFsDialog),
      handler(new ReportsCoreHandler(this)),
      statusWrapper(new CashboxStatusWrapper(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Закрытие архива ФН"));
    connect(handler, &ReportsCoreHandler::showBusy, this, &CloseFsDialog::showBusy);
    connect(handler, &ReportsCoreHandler::error, this, &CloseFsDialog::onError);
    // For a visible QDialog close() goes through reject(), so busy_ must already be false when
    // fsClosed arrives, or the dialog stays open.
    connect(handler, &ReportsCoreHandler::fsClosed, this, &CloseFsDialog::close);
    connect(handler, &ReportsCoreHandler::documentCreated, this, &CloseFsDialog::documentCreated);
    fields_ = dialogsupport::cashierFields(ui);
    fields_.fill(handler->session()->cashier(), statusWrapper->status().regData());
    fields_.installValidators();
}

CloseFsDialog::~CloseFsDialog()
{
    delete ui;
}

void CloseFsDialog::reject()
{
    if (!busy_)
        QDialog::reject();
}

void CloseFsDialog::showBusy(bool busy)
{
    busy_ = busy;
    setDisabled(busy);
}

void CloseFsDialog::onError(const QString &msg)
{
    dialogsupport::showError(this, tr("Закрытие архива ФН"), msg);
}

QVariantMap CloseFsDialog::requestMap() const
{
    FsCloseIncomingWrapper wrapper(nullptr);
    return fields_.requestMap(wrapper);
}

void CloseFsDialog::on_tbPrint_released()
{
    handler->closeFs(requestMap());
}
