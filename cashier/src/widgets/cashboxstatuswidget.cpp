#include "widgets/cashboxstatuswidget.h"

#include "ui_cashboxstatuswidget.h"
#include "wrappers/cashboxstatuswrapper.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

const QString ELLIPSIS = QStringLiteral("…");
// The whole text of an elided value as the page holds it (its spaces made no-break by the
// cells' style); its tooltip holds it with plain spaces, as the status gives it.
constexpr int WHOLE_VALUE = QTextFormat::UserProperty;
// Rounds of eliding at most: the widths measured by the font and those the layout draws may
// differ by a pixel, which a second round takes off.
constexpr int ELIDE_ROUNDS = 3;
// Pages laid out at most for one change of the view's width (its scroll bar shown or hidden by
// the page).
constexpr int FIT_ROUNDS = 3;

// The longest start of the text that fits the width with the ellipsis after it.
QString elided(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    int fits = 0;
    int lo = 0;
    int hi = int(text.size()) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (metrics.horizontalAdvance(text.left(mid) + ELLIPSIS) <= width) {
            fits = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    if (fits > 0 && text.at(fits - 1).isHighSurrogate())
        --fits;
    QString start = text.left(fits);
    while (!start.isEmpty() && start.back().isSpace())
        start.chop(1);
    return start + ELLIPSIS;
}

// The page's tables hold a caption and a value a row. Where a table is wider than the page, its
// value column gives up the width it is over: every value that no longer fits is cut to end in
// "…" and carries its whole text as its tooltip. Captions stay whole; a caption wider than the
// page leaves its values "…" and the view scrolling across.
void elideValues(QTextDocument *doc)
{
    // A view not laid out to a width yet has none to fit: it fits once it has one.
    if (doc->textWidth() <= 0)
        return;
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    for (int round = 0; round < ELIDE_ROUNDS; ++round) {
        layout->documentSize();
        const qreal page = doc->textWidth() - 2 * doc->documentMargin();
        bool cut = false;
        for (QTextFrame *frame : doc->rootFrame()->childFrames()) {
            auto *table = qobject_cast<QTextTable *>(frame);
            if (!table || table->columns() != 2)
                continue;
            const QTextTableFormat format = table->format();
            const qreal over = layout->frameBoundingRect(table).width() + format.leftMargin()
                               + format.rightMargin() - page;
            if (over <= 0)
                continue;
            struct Value
            {
                QTextCursor cursor;
                QTextCharFormat format;
                QString text;
                QFontMetricsF metrics;
            };
            QList<Value> values;
            qreal widest = 0;
            for (int row = 0; row < table->rows(); ++row) {
                const QTextTableCell cell = table->cellAt(row, 1);
                QTextCursor cursor = cell.firstCursorPosition();
                const QTextCharFormat format = cursor.charFormat();
                cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                const QString text = format.hasProperty(WHOLE_VALUE)
                                         ? format.stringProperty(WHOLE_VALUE)
                                         : cursor.selectedText();
                const QFontMetricsF metrics(format.font().resolve(doc->defaultFont()));
                widest = qMax(widest, metrics.horizontalAdvance(cursor.selectedText()));
                values.append(Value{cursor, format, text, metrics});
            }
            for (Value &value : values) {
                const qreal room = qMax(widest - over, value.metrics.horizontalAdvance(ELLIPSIS));
                if (value.metrics.horizontalAdvance(value.text) <= room)
                    continue;
                const QString shown = elided(value.text, value.metrics, room);
                if (shown == value.cursor.selectedText())
                    continue;
                value.format.setProperty(WHOLE_VALUE, value.text);
                value.format.setToolTip(QString(value.text).replace(QChar::Nbsp, QLatin1Char(' ')));
                value.cursor.insertText(shown, value.format);
                cut = true;
            }
        }
        if (!cut)
            return;
    }
}

} // namespace

CashboxStatusWidget::CashboxStatusWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::CashboxStatusWidget),
      status_(new CashboxStatusWrapper(this))
{
    ui->setupUi(this);
    // A caption and its value each stay on one line: wrapped anywhere, a list of addresses
    // shrank to a stub at the dock's right edge, and with the values alone kept whole the
    // captions fell apart letter by letter. A value wider than the dock is elided instead.
    ui->textBrowser->document()->setDefaultStyleSheet(
        QStringLiteral("td { white-space: nowrap; }"));
    ui->textBrowser->viewport()->installEventFilter(this);
    connect(status_, &CashboxStatusWrapper::statusChanged, this,
            &CashboxStatusWidget::updateStatus);
    connect(ui->toolButton, &QToolButton::released, this, &CashboxStatusWidget::startUpdate);
}

CashboxStatusWidget::~CashboxStatusWidget()
{
    delete ui;
}

bool CashboxStatusWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->textBrowser->viewport() && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width())
            refit();
    }
    return QWidget::eventFilter(watched, event);
}

void CashboxStatusWidget::startUpdate()
{
    setEnabled(false);
    emit needUpdate();
}

void CashboxStatusWidget::updateStatus()
{
    setEnabled(true);
    page_ = CashboxStatusWrapper::status().toHtml();
    fitted_ = false;
    refit();
}

void CashboxStatusWidget::refit()
{
    // A page shown may hide or show the view's scroll bar and so change its width again: that
    // resize comes back here while the page is laid out, and is fitted after it.
    if (fitting_) {
        fitted_ = false;
        return;
    }
    QTextBrowser *view = ui->textBrowser;
    if (page_.isEmpty())
        return;
    fitting_ = true;
    for (int round = 0; round < FIT_ROUNDS && !(fitted_ && width_ == view->viewport()->width());
         ++round) {
        const bool resized = fitted_;
        const int top = view->verticalScrollBar()->value();
        fitted_ = true;
        width_ = view->viewport()->width();
        // The view sets its page to its width only after the resize that brings it here.
        view->document()->setTextWidth(width_);
        view->setHtml(page_);
        elideValues(view->document());
        if (resized) {
            view->document()->documentLayout()->documentSize();
            view->verticalScrollBar()->setValue(top);
        }
    }
    fitting_ = false;
}
