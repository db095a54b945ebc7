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

// A line of a value's block (a block holds more than one where the page breaks it with <br>),
// in the format its text starts in: an item's name in bold and its kinds in small type below.
struct Line
{
    QString shown;
    QString whole;
    QTextCharFormat format;
    QFontMetricsF metrics;
};

// A value's block: its lines, what the page holds of them whole, and the width the widest
// takes as shown.
struct Value
{
    QTextBlock block;
    QList<Line> lines;
    qreal widest = 0;
};

Value valueOf(const QTextBlock &block, const QTextDocument *doc)
{
    Value value{block, {}, 0};
    QStringList shown{QString()};
    QList<QTextCharFormat> formats{QTextCharFormat()};
    bool started = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QStringList parts = fragment.text().split(QChar::LineSeparator);
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                shown << QString();
                formats << fragment.charFormat();
                started = false;
            }
            shown.last() += parts.at(i);
            // A line takes the format of its first letter.
            if (!started) {
                formats.last() = fragment.charFormat();
                started = !parts.at(i).isEmpty();
            }
        }
    }
    const QTextCharFormat first = formats.first();
    // A value elided before keeps its whole text in each of its lines' formats.
    const QStringList whole = first.hasProperty(WHOLE_VALUE)
                                  ? first.stringProperty(WHOLE_VALUE).split(QChar::LineSeparator)
                                  : shown;
    for (int i = 0; i < shown.size(); ++i) {
        QTextCharFormat format = formats.at(i);
        format.clearProperty(WHOLE_VALUE);
        format.clearProperty(QTextFormat::TextToolTip);
        const QFontMetricsF metrics = metricsOf(format, doc);
        value.widest = qMax(value.widest, metrics.horizontalAdvance(shown.at(i)));
        value.lines.append(Line{shown.at(i), whole.value(i, shown.at(i)), format, metrics});
    }
    return value;
}

// Shows each line of the value cut to the room, if it needs it, in its own format; the value's
// whole text is its tooltip. False when it shows as it did.
bool showIn(const Value &value, qreal room)
{
    QStringList whole;
    QStringList shown;
    bool cut = false;
    for (const Line &line : value.lines) {
        whole << line.whole;
        shown << (line.metrics.horizontalAdvance(line.whole) <= room
                      ? line.whole
                      : elided(line.whole, line.metrics, room));
        cut = cut || shown.last() != line.whole;
    }
    bool changed = false;
    for (int i = 0; i < value.lines.size(); ++i)
        changed = changed || shown.at(i) != value.lines.at(i).shown;
    // A value that fits again is left as it is: the page is laid out afresh at each width.
    if (!cut || !changed)
        return false;
    const QString wholeText = whole.join(QChar::LineSeparator);
    const QString tip = QString(wholeText)
                            .replace(QChar::Nbsp, QLatin1Char(' '))
                            .replace(QChar::LineSeparator, QLatin1Char('\n'));
    QTextCursor cursor(value.block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    for (int i = 0; i < value.lines.size(); ++i) {
        QTextCharFormat format = value.lines.at(i).format;
        format.setProperty(WHOLE_VALUE, wholeText);
        format.setToolTip(tip);
        cursor.insertText(i > 0 ? QString(QChar::LineSeparator) + shown.at(i) : shown.at(i),
                          format);
    }
    return true;
}

// The width the caption column's text takes: its width as held by boundCaptions, else its
// widest line.
qreal captionWidth(QTextTable *table, const QTextDocument *doc)
{
    const QTextTableFormat format = table->format();
    const QList<QTextLength> widths = format.columnWidthConstraints();
    if (widths.size() == 2 && widths.first().type() == QTextLength::FixedLength)
        return widths.first().rawValue() - 2 * (format.cellPadding() + format.border());
    qreal widest = 0;
    for (int row = 0; row < table->rows(); ++row) {
        const QTextTableCell cell = table->cellAt(row, 0);
        if (cell.row() != row || cell.columnSpan() != 1)
            continue;
        for (const QTextBlock &block : blocksOf(cell))
            widest = qMax(widest, valueOf(block, doc).widest);
    }
    return widest;
}

// The values of a table wider than the page give up the width it is over: every line that no
// longer fits is cut to end in "…" and carries its whole text as its tooltip. The values of the
// second column give it up together, and so do the rows of their own (a receipt's item names);
// each gives up only what its own cells are over, so that an item's long name cut to the page
// leaves its price and sums whole where their column holds them.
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
        QList<Value> groups[2];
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
                groups[own].append(valueOf(block, doc));
                widest[own] = qMax(widest[own], groups[own].last().widest);
            }
        }
        // The width each group asks of the table, both less the same borders and padding at
        // the table's sides: a row of its own spans the caption and the value, a value stands
        // beside its caption, past their cells' padding and borders and the spacing between.
        const qreal between = 2 * (format.cellPadding() + format.border()) + format.cellSpacing();
        const qreal asked[2] = {
            groups[0].isEmpty() ? 0 : captionWidth(table, doc) + between + widest[0], widest[1]};
        const qreal widestAsked = qMax(asked[0], asked[1]);
        for (int group = 0; group < 2; ++group) {
            // What the group's own cells are over the page: the table less what it is wider
            // than they ask.
            const qreal own = over - (widestAsked - asked[group]);
            if (own <= 0)
                continue;
            for (const Value &value : groups[group]) {
                const qreal room = qMax(widest[group] - own,
                                        value.lines.first().metrics.horizontalAdvance(ELLIPSIS));
                cut = showIn(value, room) || cut;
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
