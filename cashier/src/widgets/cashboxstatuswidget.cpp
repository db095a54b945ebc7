/*
 * Shows the register's status as a page redrawn at each status change, and passes the refresh
 * button on as a signal for the owner to act on.
 */
#include "widgets/cashboxstatuswidget.h"

#include "ui_cashboxstatuswidget.h"
#include "widgets/fittedpage.h"
#include "wrappers/cashboxstatuswrapper.h"

CashboxStatusWidget::CashboxStatusWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::CashboxStatusWidget),
      status_(new CashboxStatusWrapper(this))
{
    ui->setupUi(this);
    page_ = new FittedPage(ui->textBrowser);
    connect(status_, &CashboxStatusWrapper::statusChanged, this,
            &CashboxStatusWidget::updateStatus);
    connect(ui->toolButton, &QToolButton::released, this, &CashboxStatusWidget::startUpdate);
}

CashboxStatusWidget::~CashboxStatusWidget()
{
    delete ui;
}

void CashboxStatusWidget::startUpdate()
{
    // Disabled before the signal goes out: if a connected slot publishes a status at once,
    // updateStatus() still has the last word and the widget ends enabled.
    setEnabled(false);
    emit needUpdate();
}

void CashboxStatusWidget::updateStatus()
{
    setEnabled(true);
    page_->setPage(CashboxStatusWrapper::status().toHtml());
}
