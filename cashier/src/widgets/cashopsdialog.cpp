#include "widgets/cashopsdialog.h"

#include "data/cashstatusdata.h"
#include "handlers/reportscorehandler.h"
#include "ui_cashopsdialog.h"
#include "utils/fixedmath.h"
#include "utils/fixnumber.h"
#include "widgets/dialogsupport.h"
#include "widgets/screenfit.h"
#include "wrappers/cashboxstatuswrapper.h"

CashOpsDialog::CashOpsDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::CashOpsDialog),
      handler(new ReportsCoreHandler(this)),
      statusWrapper(new CashboxStatusWrapper(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Операции с наличностью"));
    connect(statusWrapper, &CashboxStatusWrapper::statusChanged, this,
            &CashOpsDialog::statusChanged);
    connect(handler, &ReportsCoreHandler::showBusy, this, &CashOpsDialog::showBusy);
    connect(handler, &ReportsCoreHandler::error, this, &CashOpsDialog::onError);
    connect(handler, &ReportsCoreHandler::cashOpSuccess, this, &CashOpsDialog::close);
    connect(handler, &ReportsCoreHandler::earlierDocumentMade, this, [this](const QString &text) {
        dialogsupport::showNotice(this, tr("Операции с наличностью"), text);
    });
    statusChanged();
}

CashOpsDialog::~CashOpsDialog()
{
    delete ui;
}

void CashOpsDialog::reject()
{
    if (!busy_)
        QDialog::reject();
}

void CashOpsDialog::statusChanged()
{
    const CashStatusData cash = CashboxStatusWrapper::status().cash();
    ui->textBrowser->setHtml(cash.toHtml().join(QLatin1Char('\n')));
    ui->dsbCash->setValue(cash.cash().toDouble());
}

void CashOpsDialog::onError(const QString &message)
{
    dialogsupport::showError(this, tr("Операции с наличностью"), message);
}

void CashOpsDialog::showBusy(bool busy)
{
    busy_ = busy;
    setDisabled(busy);
}

void CashOpsDialog::on_pbIntroduction_released()
{
    handler->introduction(FixNumber(fixedmath::MONEY_MULTIPLIER, ui->dsbCash->value()));
}

void CashOpsDialog::on_pbPayout_released()
{
    handler->payout(FixNumber(fixedmath::MONEY_MULTIPLIER, ui->dsbCash->value()));
}
