#ifndef SCANCATCHER_H
#define SCANCATCHER_H

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QKeyEvent;
class QLineEdit;
class QWidget;

// A barcode scanner types its code as keys, a digit first, and ends it with Enter. Keys that
// reach a control of the watched window that takes no text (a combo box, a button, a table, a
// check box) would be lost there, or worse: a combo box takes them as a search among its items
// and Enter presses the window's default button. Such a key, a digit, begins a scan; the keys
// that follow it up to Enter belong to the scan wherever they land outside a text field. What
// is typed into a text field stays that field's.
//
// Two ways to take a scan:
// - into a field of the window's own (the position dialogs' barcode field): the first key puts
//   the keys there, on its tab, and every later one and the Enter follow it, as if the cashier
//   had been in the field;
// - gathered, then handed over whole once Enter comes (the receipt screen, whose form has no such
//   field): the taker runs after the key's own handling has ended.
class ScanCatcher : public QObject
{
public:
    // The scan's keys go into field, a control of root.
    ScanCatcher(QWidget *root, QLineEdit *field);
    // The scan's text goes to taken once it ends with Enter.
    ScanCatcher(QWidget *root, std::function<void(const QString &)> taken);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether the key went to a control of root (or root itself), in root's window.
    bool isOwn(QObject *receiver) const;
    // Whether the control takes typed text: a field or spin box not read only, an editable box,
    // a table whose current cell opens for editing at a key.
    static bool takesText(const QWidget *widget);
    void intoField(QKeyEvent *key);
    void gather(QKeyEvent *key);
    void end();

    QWidget *root_;
    QPointer<QLineEdit> field_;
    std::function<void(const QString &)> taken_;
    bool scanning_ = false;
    QString text_;
};

#endif // SCANCATCHER_H
