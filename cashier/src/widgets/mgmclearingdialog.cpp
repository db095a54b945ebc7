/*
 * Connects the clean button straight to the handler and lets the handler's signals drive the
 * dialog: the busy state locks it, an error unlocks it and success accepts it.
 */
#include "widgets/mgmclearingdialog.h"

#include "handlers/approothandler.h"
#include "ui_mgmclearingdialog.h"
#include "widgets/dialogsupport.h"
#include "widgets/screenfit.h"

MgmClearingDialog::MgmClearingDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::MgmClearingDialog),
      handler(new AppRootHandler(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Очистить МГМ"));
    connect(handler, &AppRootHandler::showBusy, this, &MgmClearingDialog::showBusy);
    connect(handler, &AppRootHandler::error, this, &MgmClearingDialog::onError);
    connect(handler, &AppRootHandler::successClean, this, &MgmClearingDialog::accept);
    connect(ui->pbClean, &QPushButton::released, handler, &AppRootHandler::fsClean);
}

MgmClearingDialog::~MgmClearingDialog()
{
    delete ui;
}

void MgmClearingDialog::reject()
{
    // Escape and the window's close button both end up here, since QDialog's close event calls
    // reject.
    if (!busy_)
        QDialog::reject();
}

void MgmClearingDialog::showBusy(bool busy)
{
    busy_ = busy;
    setDisabled(busy);
}

void MgmClearingDialog::onError(const QString &message)
{
    // Clears busy_ as well, so reject works again after the message.
    showBusy(false);
    dialogsupport::showError(this, tr("Очистка МГМ"), message);
}
