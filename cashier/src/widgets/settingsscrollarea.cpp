#include "widgets/settingsscrollarea.h"

#include <QApplication>
#include <QScrollBar>

namespace {

// The room kept beside a control that fits in the view, so that its caption shows with it.
constexpr int MARGIN = 50;

// The value of a scroll bar over a view of the given length that shows a control at
// [start, start + length) of the scrolled widget: unchanged when the control is in view, or,
// for a control longer than the view, when its start is.
int followed(int value, int start, int length, int view)
{
    if (length > view)
        return start >= value && start < value + view ? value : start;
    const int margin = qBound(0, (view - length) / 2, MARGIN);
    if (start >= value && start + length <= value + view)
        return value;
    if (start < value)
        return start - margin;
    return start + length + margin - view;
}

} // namespace

SettingsScrollArea::SettingsScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &SettingsScrollArea::followFocus);
}

void SettingsScrollArea::showStart()
{
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

bool SettingsScrollArea::focusNextPrevChild(bool next)
{
    // The widget's own road through the controls, without the scroll area's centring of the
    // control reached.
    if (!QWidget::focusNextPrevChild(next))
        return false;
    if (QWidget *control = QApplication::focusWidget())
        showControl(control);
    return true;
}

void SettingsScrollArea::followFocus(QWidget *old, QWidget *now)
{
    // A pop-up, a dialog or another window taking the keys leaves the settings as they are.
    QWidget *settings = widget();
    if (!settings || !old || !now || now->window() != window())
        return;
    if (settings->isAncestorOf(old) && !settings->isAncestorOf(now))
        showStart();
}

void SettingsScrollArea::showControl(const QWidget *control)
{
    QWidget *settings = widget();
    if (!settings || !settings->isAncestorOf(control))
        return;
    const QRect rect(control->mapTo(settings, QPoint(0, 0)), control->size());
    const QRect view(-settings->pos(), viewport()->size());
    horizontalScrollBar()->setValue(followed(view.left(), rect.left(), rect.width(), view.width()));
    verticalScrollBar()->setValue(followed(view.top(), rect.top(), rect.height(), view.height()));
}
