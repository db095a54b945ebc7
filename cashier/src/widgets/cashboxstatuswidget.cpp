#include "widgets/cashboxstatuswidget.h"

#include "ui_cashboxstatuswidget.h"
#include "wrappers/cashboxstatuswrapper.h"

CashboxStatusWidget::CashboxStatusWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::CashboxStatusWidget),
      status_(new CashboxStatusWrapper(this))
{
    ui->setupUi(this);
    // A caption and its value each stay on one line, the view scrolling across where they are
    // wider than the dock: wrapped anywhere, a list of addresses shrank to a stub at the dock's
    // right edge, and with the values alone kept whole the captions fell apart letter by letter.
    ui->textBrowser->document()->setDefaultStyleSheet(
        QStringLiteral("td { white-space: nowrap; }"));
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
    setEnabled(false);
    emit needUpdate();
}

void CashboxStatusWidget::updateStatus()
{
    setEnabled(true);
    ui->textBrowser->setHtml(CashboxStatusWrapper::status().toHtml());
}
