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
    // The dock is narrow: a line breaks between words only, never inside one (a number, an
    // e-mail address); what is wider than the view scrolls.
    ui->textBrowser->setWordWrapMode(QTextOption::WordWrap);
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
