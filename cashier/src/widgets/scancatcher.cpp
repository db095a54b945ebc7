#include "widgets/scancatcher.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <utility>

namespace {

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// A key that types a character: no Ctrl, Alt or Meta with it.
bool typesText(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers held =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return held == Qt::NoModifier && key->text().size() == 1 && key->text().at(0).isPrint();
}

// Shows the tab that holds the widget, in each tab widget above it.
void showTabOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        auto *tabs = qobject_cast<QTabWidget *>(w);
        if (!tabs)
            continue;
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(widget))
                tabs->setCurrentIndex(i);
        }
    }
}

// Whether a key that types opens the view's current cell for editing, the key its first text,
// as the view itself decides: a table's edit triggers alone say nothing of a table with no
// current cell, or one whose cells cannot be edited (the receipt's items), where the keys only
// search the rows and are lost.
bool editsAtAnyKey(const QAbstractItemView *view)
{
    if (!view->editTriggers().testFlag(QAbstractItemView::AnyKeyPressed) || !view->model())
        return false;
    const QModelIndex current = view->model()->buddy(view->currentIndex());
    const Qt::ItemFlags flags = current.flags();
    return current.isValid() && flags.testFlag(Qt::ItemIsEditable)
           && flags.testFlag(Qt::ItemIsEnabled);
}

} // namespace

ScanCatcher::ScanCatcher(QWidget *root, QLineEdit *field)
    : QObject(root),
      root_(root),
      field_(field)
{
    qApp->installEventFilter(this);
}

ScanCatcher::ScanCatcher(QWidget *root, std::function<void(const QString &)> taken)
    : QObject(root),
      root_(root),
      taken_(std::move(taken))
{
    qApp->installEventFilter(this);
}

bool ScanCatcher::isOwn(QObject *receiver) const
{
    auto *widget = qobject_cast<QWidget *>(receiver);
    return widget && widget->window() == root_->window()
           && (widget == root_ || root_->isAncestorOf(widget));
}

bool ScanCatcher::takesText(const QWidget *widget)
{
    // A field the cashier cannot type into (read only) would lose the keys.
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *box = qobject_cast<const QAbstractSpinBox *>(widget))
        return !box->isReadOnly();
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *box = qobject_cast<const QComboBox *>(widget))
        return box->isEditable();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(widget))
        return editsAtAnyKey(view);
    // A viewport's keys go to its view.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(widget->parentWidget()))
        return widget == view->viewport() && takesText(view);
    return false;
}

bool ScanCatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !root_->isVisible() || !isOwn(watched))
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (takesText(static_cast<QWidget *>(watched))) {
        // Keys in a text field are that field's; a scan's keys go on within its own field up
        // to its Enter.
        if (watched != field_.data() || !typesText(key))
            end();
        return QObject::eventFilter(watched, event);
    }
    const bool starts = typesText(key) && key->text().at(0).isDigit();
    if (!scanning_ && !starts)
        return QObject::eventFilter(watched, event);
    if (!typesText(key) && !isEnter(key)) {
        // Another key (Tab, an arrow) ends what looked like a scan, and does its own work.
        end();
        return QObject::eventFilter(watched, event);
    }
    scanning_ = true;
    if (field_)
        intoField(key);
    else
        gather(key);
    return true;
}

void ScanCatcher::intoField(QKeyEvent *key)
{
    if (QApplication::focusWidget() != field_) {
        showTabOf(field_);
        field_->setFocus(Qt::OtherFocusReason);
    }
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                   ushort(key->count()));
    QCoreApplication::sendEvent(field_, &copy);
    if (isEnter(key))
        end();
}

void ScanCatcher::gather(QKeyEvent *key)
{
    if (!isEnter(key)) {
        text_ += key->text();
        return;
    }
    const QString code = text_;
    end();
    // The taker opens a window of its own: not from within the key's delivery.
    QTimer::singleShot(0, this, [this, code]() { taken_(code); });
}

void ScanCatcher::end()
{
    scanning_ = false;
    text_.clear();
}
