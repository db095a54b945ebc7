#include "widgets/fittedpage.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtMath>

namespace {

const QString ELLIPSIS = QStringLiteral("…");
// The whole text of an elided line as the page holds it (its spaces made no-break by the
// cells' style); its tooltip holds it with plain spaces, as the page gives it.
constexpr int WHOLE_VALUE = QTextFormat::UserProperty;
// Rounds of eliding at most: the widths measured by the font and those the layout draws may
// differ by a pixel, which a second round takes off.
constexpr int ELIDE_ROUNDS = 3;
// Pages laid out at most for one change of the view's width (its scroll bar shown or hidden by
// the page).
constexpr int FIT_ROUNDS = 3;
// The share of the page's width that the caption column takes at most; more only where a
// caption's longest word needs it, so that no word of a caption is broken (a caption is one of
// our own texts: its longest word is a bounded width).
constexpr qreal CAPTION_SHARE = 0.45;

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

QList<QTextTable *> captionTables(QTextDocument *doc)
{
    QList<QTextTable *> tables;
    for (QTextFrame *frame : doc->rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (table && table->columns() == 2)
            tables << table;
    }
    return tables;
}

QList<QTextBlock> blocksOf(const QTextTableCell &cell)
{
    QList<QTextBlock> blocks;
    const int end = cell.lastCursorPosition().position();
    for (QTextBlock block = cell.firstCursorPosition().block();
         block.isValid() && block.position() <= end; block = block.next())
        blocks << block;
    return blocks;
}

QFontMetricsF metricsOf(const QTextCharFormat &format, const QTextDocument *doc)
{
    return QFontMetricsF(format.font().resolve(doc->defaultFont()));
}

// The format the block's text starts in.
QTextCharFormat startFormat(const QTextBlock &block)
{
    const QTextBlock::iterator it = block.begin();
    return it.atEnd() ? block.charFormat() : it.fragment().charFormat();
}

qreal widestLine(const QString &text, const QFontMetricsF &metrics)
{
    qreal widest = 0;
    for (const QString &line : text.split(QChar::LineSeparator))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Each line of a table's cells stays on one line.
void keepLines(QTextDocument *doc)
{
    for (QTextTable *table : captionTables(doc)) {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < 2; ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                if (cell.row() != row || cell.column() != column)
                    continue;
                for (const QTextBlock &block : blocksOf(cell)) {
                    QTextBlockFormat format = block.blockFormat();
                    if (format.nonBreakableLines())
                        continue;
                    format.setNonBreakableLines(true);
                    QTextCursor(block).setBlockFormat(format);
                }
            }
        }
    }
}

// A caption column wider than its share of the page is held to that share, and its captions
// break between their words there.
void boundCaptions(QTextDocument *doc)
{
    const qreal page = doc->textWidth() - 2 * doc->documentMargin();
    for (QTextTable *table : captionTables(doc)) {
        QList<QTextBlock> captions;
        qreal widest = 0;
        qreal widestWord = 0;
        for (int row = 0; row < table->rows(); ++row) {
            const QTextTableCell cell = table->cellAt(row, 0);
            if (cell.row() != row || cell.columnSpan() != 1)
                continue;
            for (const QTextBlock &block : blocksOf(cell)) {
                const QFontMetricsF metrics = metricsOf(startFormat(block), doc);
                widest = qMax(widest, widestLine(block.text(), metrics));
                QString words = block.text();
                words.replace(QChar::Nbsp, QLatin1Char(' '))
                    .replace(QChar::LineSeparator, QLatin1Char(' '));
                for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    widestWord = qMax(widestWord, metrics.horizontalAdvance(word));
                captions << block;
            }
        }
        QTextTableFormat format = table->format();
        // A column's width holds its cells' padding and borders; the spacing lies beside it.
        const qreal inside = 2 * (format.cellPadding() + format.border());
        const qreal room = inside + format.cellSpacing();
        // The width the captions take in their column: the column with its room keeps to its
        // share of the page, unless the longest word of a caption needs more.
        const qreal limit = qMax(page * CAPTION_SHARE - room, qreal(qCeil(widestWord) + 1));
        if (widest <= limit)
            continue;
        for (const QTextBlock &block : captions) {
            QTextCursor cursor(block);
            QTextBlockFormat blockFormat = block.blockFormat();
            blockFormat.setNonBreakableLines(false);
            cursor.setBlockFormat(blockFormat);
            const QString text = block.text();
            if (!text.contains(QChar::Nbsp) || text.contains(QChar::ObjectReplacementCharacter))
                continue;
            const QTextCharFormat chars = startFormat(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.insertText(QString(text).replace(QChar::Nbsp, QLatin1Char(' ')), chars);
        }
        format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, limit + inside),
                                          QTextLength(QTextLength::VariableLength, 0)});
        table->setFormat(format);
    }
}

struct Line
{
    QTextBlock block;
    QString text;
    QTextCharFormat format;
    QFontMetricsF metrics;
};

// The values of a table wider than the page give up the width it is over: every line that no
// longer fits is cut to end in "…" and carries its whole text as its tooltip. The values of the
// second column give it up together, and so do the rows of their own.
bool elideRound(QTextDocument *doc)
{
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    layout->documentSize();
    const qreal page = doc->textWidth() - 2 * doc->documentMargin();
    bool cut = false;
    for (QTextTable *table : captionTables(doc)) {
        const QTextTableFormat format = table->format();
        const qreal over = layout->frameBoundingRect(table).width() + format.leftMargin()
                           + format.rightMargin() - page;
        if (over <= 0)
            continue;
        // The values beside a caption, then the rows of their own.
        QList<Line> groups[2];
        qreal widest[2] = {0, 0};
        for (int row = 0; row < table->rows(); ++row) {
            const QTextTableCell spanning = table->cellAt(row, 0);
            const bool own = spanning.row() == row && spanning.columnSpan() == 2;
            const QTextTableCell cell = own ? spanning : table->cellAt(row, 1);
            if (cell.row() != row || (!own && cell.column() != 1))
                continue;
            for (const QTextBlock &block : blocksOf(cell)) {
                // A line with an image (a code's picture) is left as it is.
                if (block.text().contains(QChar::ObjectReplacementCharacter))
                    continue;
                const QTextCharFormat chars = startFormat(block);
                const QString text = chars.hasProperty(WHOLE_VALUE)
                                         ? chars.stringProperty(WHOLE_VALUE)
                                         : block.text();
                const QFontMetricsF metrics = metricsOf(chars, doc);
                widest[own] = qMax(widest[own], widestLine(block.text(), metrics));
                groups[own].append(Line{block, text, chars, metrics});
            }
        }
        for (int group = 0; group < 2; ++group) {
            for (Line &line : groups[group]) {
                const qreal room =
                    qMax(widest[group] - over, line.metrics.horizontalAdvance(ELLIPSIS));
                QStringList shown = line.text.split(QChar::LineSeparator);
                bool changed = false;
                for (QString &part : shown) {
                    if (line.metrics.horizontalAdvance(part) <= room)
                        continue;
                    part = elided(part, line.metrics, room);
                    changed = true;
                }
                const QString text = shown.join(QChar::LineSeparator);
                if (!changed || text == line.block.text())
                    continue;
                line.format.setProperty(WHOLE_VALUE, line.text);
                line.format.setToolTip(QString(line.text)
                                           .replace(QChar::Nbsp, QLatin1Char(' '))
                                           .replace(QChar::LineSeparator, QLatin1Char('\n')));
                QTextCursor cursor(line.block);
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                cursor.insertText(text, line.format);
                cut = true;
            }
        }
    }
    return cut;
}

void fitTables(QTextDocument *doc)
{
    // A view not laid out to a width yet has none to fit: it fits once it has one.
    if (doc->textWidth() <= 0)
        return;
    keepLines(doc);
    boundCaptions(doc);
    for (int round = 0; round < ELIDE_ROUNDS && elideRound(doc); ++round) {}
}

} // namespace

FittedPage::FittedPage(QTextBrowser *view)
    : QObject(view),
      view_(view)
{
    // Each line of a cell stays on one line (keepLines): wrapped anywhere, a list of addresses
    // shrank to a stub at the dock's right edge, and with the values alone kept whole the
    // captions fell apart letter by letter. A line wider than the dock is elided instead.
    view->document()->setDefaultStyleSheet(QStringLiteral("td { white-space: nowrap; }"));
    view->viewport()->installEventFilter(this);
}

void FittedPage::setPage(const QString &html)
{
    page_ = html;
    fitted_ = false;
    if (page_.isEmpty())
        view_->setHtml(page_);
    refit();
}

bool FittedPage::isFitted() const
{
    return page_.isEmpty() || (!refitQueued_ && fitted_ && width_ == view_->viewport()->width());
}

bool FittedPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_->viewport() && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width())
            refitLater();
    }
    return QObject::eventFilter(watched, event);
}

void FittedPage::refitLater()
{
    // A resize while our own page is laid out (its scroll bar hidden as the document is
    // cleared, shown again as it fills) is seen by the fitting's own rounds, which go on while
    // the view's width is not the one fitted.
    if (fitting_)
        return;
    // The view's resize may come from inside an edit or a layout of its document (its clear()
    // or a size change shows the scroll bar, and the view resizes its viewport at once): setting
    // the page there clears the document under the edit that is still running, which then works
    // on freed blocks. The page is fitted once the event loop is back, out of every edit.
    if (refitQueued_)
        return;
    refitQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refitQueued_ = false;
            refit();
        },
        Qt::QueuedConnection);
}

void FittedPage::refit()
{
    // A page shown may hide or show the view's scroll bar and so change its width again: the
    // page is laid out again at the width it leaves, a few rounds at most.
    if (page_.isEmpty())
        return;
    fitting_ = true;
    for (int round = 0; round < FIT_ROUNDS && !(fitted_ && width_ == view_->viewport()->width());
         ++round) {
        const bool resized = fitted_;
        const int top = view_->verticalScrollBar()->value();
        fitted_ = true;
        width_ = view_->viewport()->width();
        // The view sets its page to its width only after the resize that brings it here.
        view_->document()->setTextWidth(width_);
        view_->setHtml(page_);
        fitTables(view_->document());
        if (resized) {
            view_->document()->documentLayout()->documentSize();
            view_->verticalScrollBar()->setValue(top);
        }
    }
    fitting_ = false;
}
