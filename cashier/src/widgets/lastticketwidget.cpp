#include "widgets/lastticketwidget.h"

#include "docs/basedoc.h"
#include "ui_lastticketwidget.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QDebug>

LastTicketWidget::LastTicketWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::LastTicketWidget)
{
    ui->setupUi(this);
}

LastTicketWidget::~LastTicketWidget()
{
    delete ui;
}

void LastTicketWidget::onDocumentCreated(QVariantMap data)
{
    qWarning().noquote() << logvariant(logMaskedInput(QVariant(data)));
    const QSharedPointer<BaseDoc> doc = BaseDoc::createDocFromMap(data);
    if (!doc)
        return;
    const QString html = doc->toHtml();
    ui->textBrowser->setHtml(html);
    qWarning().noquote() << loglist(html.split(QLatin1Char('\n')));
}

void LastTicketWidget::onHtmlReportCreated(QString html)
{
    ui->textBrowser->setHtml(html);
}
