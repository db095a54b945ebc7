#include "widgets/lastticketwidget.h"

#include "docs/basedoc.h"
#include "ui_lastticketwidget.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>

#include <memory>

namespace {

// A page too wide for the view is set in a smaller font, half a point at a time, down to this
// share of the view's own font; below that the view scrolls.
constexpr qreal FIT_STEP = 0.5;
constexpr qreal FIT_FLOOR = 0.8;

} // namespace

LastTicketWidget::LastTicketWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::LastTicketWidget)
{
    ui->setupUi(this);
    // The dock is narrow: a line breaks between words only, never inside one (a number, an
    // e-mail address). A page whose words still do not fit side by side (a report's own table
    // of long captions beside long numbers) is set smaller until it does.
    ui->textBrowser->setWordWrapMode(QTextOption::WordWrap);
    // Fitted again when the view is resized or its font changes; queued, so that the font is
    // never changed from within the layout that reports the new size.
    connect(
        ui->textBrowser->document()->documentLayout(),
        &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fitPage(); },
        Qt::QueuedConnection);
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
    fitPage();
    // The page holds the daemon's texts (item names and the like): each line is cut as
    // outside input is.
    QStringList lines = html.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = logInput(line);
    qWarning().noquote() << loglist(lines);
}

void LastTicketWidget::onHtmlReportCreated(QString html)
{
    ui->textBrowser->setHtml(html);
    fitPage();
}

void LastTicketWidget::fitPage()
{
    QTextBrowser *view = ui->textBrowser;
    QTextDocument *page = view->document();
    const QFont base = view->font();
    if (base.pointSizeF() <= 0)
        return;
    // The width the page must keep to with the vertical scroll bar shown, whether it is or not,
    // so that the choice does not flip as a smaller page loses the bar.
    const qreal width =
        view->maximumViewportSize().width() - view->verticalScrollBar()->sizeHint().width();
    const std::unique_ptr<QTextDocument> trial(page->clone());
    trial->setTextWidth(width);
    QFont fitted = base;
    for (qreal size = base.pointSizeF(); size >= base.pointSizeF() * FIT_FLOOR; size -= FIT_STEP) {
        fitted.setPointSizeF(size);
        trial->setDefaultFont(fitted);
        if (trial->size().width() <= width)
            break;
    }
    if (page->defaultFont() != fitted)
        page->setDefaultFont(fitted);
}
