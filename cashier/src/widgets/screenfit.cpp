#include "widgets/screenfit.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>

namespace {

const char *const AREA_NAME = "screenFitArea";

// Whether the item is a button row's part: a push button, a button box, or a layout of them.
bool holdsButtons(QLayoutItem *item)
{
    if (QLayout *layout = item->layout()) {
        for (int i = 0; i < layout->count(); ++i) {
            if (holdsButtons(layout->itemAt(i)))
                return true;
        }
        return false;
    }
    QWidget *widget = item->widget();
    return qobject_cast<QPushButton *>(widget) || qobject_cast<QDialogButtonBox *>(widget);
}

void addTo(QBoxLayout *to, QLayoutItem *item, int stretch)
{
    if (QLayout *layout = item->layout()) {
        to->addLayout(layout, stretch);
    } else if (QWidget *widget = item->widget()) {
        to->addWidget(widget, stretch, item->alignment());
        delete item;
    } else {
        to->addItem(item);
    }
}

struct Cell
{
    QLayoutItem *item;
    int row;
    int column;
    int rowSpan;
    int columnSpan;
};

void addTo(QGridLayout *to, const Cell &cell)
{
    if (QLayout *layout = cell.item->layout()) {
        to->addLayout(layout, cell.row, cell.column, cell.rowSpan, cell.columnSpan,
                      cell.item->alignment());
    } else if (QWidget *widget = cell.item->widget()) {
        to->addWidget(widget, cell.row, cell.column, cell.rowSpan, cell.columnSpan,
                      cell.item->alignment());
        delete cell.item;
    } else {
        to->addItem(cell.item, cell.row, cell.column, cell.rowSpan, cell.columnSpan,
                    cell.item->alignment());
    }
}

// Moves the items of a vertical box layout into content, all but its button row, which is
// returned (or null when the layout has none).
QLayoutItem *moveBox(QBoxLayout *box, QWidget *content)
{
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(box->spacing());
    QList<QPair<QLayoutItem *, int>> items;
    for (int i = 0; i < box->count(); ++i)
        items.append({box->itemAt(i), box->stretch(i)});
    while (box->count() > 0)
        box->takeAt(0);
    QLayoutItem *buttons = nullptr;
    if (items.size() > 1 && holdsButtons(items.constLast().first))
        buttons = items.takeLast().first;
    for (const auto &[item, stretch] : items)
        addTo(inner, item, stretch);
    return buttons;
}

// As moveBox for a grid: its button row is its last row, when each cell of it holds buttons or
// a spacer, handed back as a row of its own.
QLayout *moveGrid(QGridLayout *grid, QWidget *content)
{
    auto *inner = new QGridLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setHorizontalSpacing(grid->horizontalSpacing());
    inner->setVerticalSpacing(grid->verticalSpacing());
    QList<Cell> cells;
    int lastRow = 0;
    for (int i = 0; i < grid->count(); ++i) {
        Cell cell{grid->itemAt(i), 0, 0, 1, 1};
        grid->getItemPosition(i, &cell.row, &cell.column, &cell.rowSpan, &cell.columnSpan);
        lastRow = std::max(lastRow, cell.row);
        cells.append(cell);
    }
    while (grid->count() > 0)
        grid->takeAt(0);
    bool buttonRow = lastRow > 0;
    bool anyButton = false;
    for (const Cell &cell : cells) {
        if (cell.row != lastRow)
            continue;
        const bool spacer = cell.item->spacerItem() != nullptr;
        const bool buttons = holdsButtons(cell.item);
        anyButton = anyButton || buttons;
        buttonRow = buttonRow && cell.rowSpan == 1 && (spacer || buttons);
    }
    buttonRow = buttonRow && anyButton;
    QHBoxLayout *row = buttonRow ? new QHBoxLayout : nullptr;
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell &a, const Cell &b) { return a.column < b.column; });
    for (const Cell &cell : cells) {
        if (row && cell.row == lastRow)
            addTo(row, cell.item, 0);
        else
            addTo(inner, cell);
    }
    return row;
}

// The dialog's controls in a scrolling area, its button row below it. False where its layout is
// of another kind.
bool scrollControls(QDialog *dialog, const QSize &room)
{
    QLayout *old = dialog->layout();
    auto *box = qobject_cast<QBoxLayout *>(old);
    auto *grid = qobject_cast<QGridLayout *>(old);
    if (!(box && box->direction() == QBoxLayout::TopToBottom) && !grid)
        return false;
    const QMargins margins = old->contentsMargins();
    const int spacing = old->spacing();
    // Filled while it is hidden: its controls show with it.
    auto *content = new QWidget;
    QLayoutItem *buttons = box ? moveBox(box, content) : moveGrid(grid, content);
    delete old;

    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(margins);
    if (spacing >= 0)
        outer->setSpacing(spacing);
    auto *area = new QScrollArea;
    area->setObjectName(QLatin1String(AREA_NAME));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    // As wide as the controls, where the screen has the room: only the height scrolls.
    const int wide =
        content->minimumSizeHint().width() + area->verticalScrollBar()->sizeHint().width();
    area->setMinimumWidth(std::min(wide, room.width() - margins.left() - margins.right()));
    outer->addWidget(area, 1);
    if (buttons)
        addTo(outer, buttons, 0);
    area->show();
    return true;
}

// The frame the window manager puts around the dialog: its own once known, else the one around
// the window it opens over.
QMargins frameOf(QDialog *dialog)
{
    QMargins margins = dialog->windowHandle() ? dialog->windowHandle()->frameMargins() : QMargins();
    if (margins.isNull() && dialog->parentWidget()) {
        if (QWindow *over = dialog->parentWidget()->window()->windowHandle())
            margins = over->frameMargins();
    }
    return margins;
}

void fit(QDialog *dialog)
{
    QScreen *screen = dialog->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(dialog);
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    if (room.width() <= 0 || room.height() <= 0)
        return;
    const auto tooLarge = [&]() {
        if (dialog->layout())
            dialog->layout()->activate();
        const QSize least = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
        return least.height() > room.height() || least.width() > room.width();
    };
    if (tooLarge() && !dialog->findChild<QScrollArea *>(QLatin1String(AREA_NAME))
        && scrollControls(dialog, room))
        tooLarge();
    const QSize size = dialog->size().boundedTo(room).expandedTo(dialog->minimumSize());
    if (size != dialog->size())
        dialog->resize(size);
    // The frame within the area: its top left corner, then the whole of it as far as it goes.
    const QSize outside(size.width() + frame.left() + frame.right(),
                        size.height() + frame.top() + frame.bottom());
    QPoint at = dialog->pos();
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outside.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outside.height())));
    if (at != dialog->pos())
        dialog->move(at);
}

class ScreenFit : public QObject
{
public:
    explicit ScreenFit(QDialog *dialog)
        : QObject(dialog),
          dialog_(dialog)
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == dialog_ && event->type() == QEvent::Show)
            fit(dialog_);
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog *dialog_;
};

} // namespace

namespace screenfit {

void keepOnScreen(QDialog *dialog)
{
    new ScreenFit(dialog);
}

} // namespace screenfit
