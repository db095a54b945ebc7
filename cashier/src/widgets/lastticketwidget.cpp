#include "widgets/lastticketwidget.h"

#include "docs/basedoc.h"
#include "ui_lastticketwidget.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"
#include "widgets/fittedpage.h"

#include <QDebug>

LastTicketWidget::LastTicketWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::LastTicketWidget)
{
    ui->setupUi(this);
    // The dock is narrow: each value readable in it, as in the status dock.
    page_ = new FittedPage(ui->textBrowser);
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
    page_->setPage(html);
    // The page holds the daemon's texts (item names and the like): each line is cut as
    // outside input is.
    QStringList lines = html.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = logInput(line);
    qWarning().noquote() << loglist(lines);
}

void LastTicketWidget::onHtmlReportCreated(QString html)
{
    page_->setPage(html);
}
