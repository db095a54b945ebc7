#ifndef LEDGERLYTEST_WIDGETS_H
#define LEDGERLYTEST_WIDGETS_H

#include "support/typing.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <QToolButton>
#include <QWidget>
#include <QtMath>

// Helpers of the widget tests: children by name, what a window shows, and the cashier's keys
// and clicks. Header-only, included as "support/widgets.h".

// The program's resources (icons, forms' images) for a test that links the static library.
// At the global scope: the resource's init function is declared where the macro stands.
inline void initLedgerlyResources()
{
    Q_INIT_RESOURCE(ledgerly);
}

namespace ledgerlytest {

// The window as a failure message names it: its class, its title and, for a message box, its
// text ("QMessageBox "Авторизация в ККТ": Нет ответа ...").
inline QString describeWindow(const QWidget *w)
{
    if (!w)
        return QStringLiteral("no window");
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += QLatin1Char(' ') + w->objectName();
    text += QStringLiteral(" \"%1\"").arg(w->windowTitle());
    if (const auto *box = qobject_cast<const QMessageBox *>(w))
        text += QStringLiteral(": ") + box->text();
    return text;
}

// The message for a child that is not there: "no QProgressBar progressBar in <window>".
inline QString missingChild(const QWidget *parent, const char *type, const QString &name)
{
    return QStringLiteral("no %1 %2 in %3")
        .arg(QString::fromLatin1(type), name, describeWindow(parent ? parent->window() : nullptr));
}

// The parent's child of the type and name, or null with a warning that names both.
template<typename T>
T *child(const QWidget *parent, const QString &name)
{
    T *found = parent ? parent->findChild<T *>(name) : nullptr;
    if (!found)
        qWarning().noquote() << missingChild(parent, T::staticMetaObject.className(), name);
    return found;
}

// Declares `var`, the child of the type and name, and fails the test function or the step
// (a function returning void) with the window's and the child's names when there is none:
//     LEDGERLY_CHILD(bar, QProgressBar, w, "progressBar");
#define LEDGERLY_CHILD(var, Type, parent, name)                                  \
    Type *const var = ::ledgerlytest::child<Type>(parent, QStringLiteral(name)); \
    QVERIFY2(var, qPrintable(::ledgerlytest::missingChild(parent, #Type, QStringLiteral(name))))

// The items of the box whose text is wider than the field its current item is drawn in (the
// label keeps a pixel each side): the texts a cashier would see cut.
inline QStringList clippedItems(const QComboBox *box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, box);
    QStringList clipped;
    for (int i = 0; i < box->count(); ++i) {
        const QString text = box->itemText(i);
        const int needed = qCeil(QFontMetricsF(box->font()).horizontalAdvance(text));
        if (needed > field.width() - 2)
            clipped
                << QStringLiteral("%1 (%2 px in %3)").arg(text).arg(needed).arg(field.width() - 2);
    }
    return clipped;
}

// "no QLineEdit leName, leInn in <window>" for the names the parent has no child of the type
// for; empty when it has them all.
template<typename T>
QString missingChildren(const QWidget *parent, const QStringList &names)
{
    QStringList missing;
    for (const QString &name : names) {
        if (!parent || !parent->findChild<T *>(name))
            missing << name;
    }
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("no %1 %2 in %3")
        .arg(QString::fromLatin1(T::staticMetaObject.className()),
             missing.join(QStringLiteral(", ")),
             describeWindow(parent ? parent->window() : nullptr));
}

// Fails the test function or the step (a function returning void) unless the parent has a
// child of the type for each name, with the names it lacks:
//     LEDGERLY_HAS_CHILDREN(QLineEdit, editor, {"leName", "leLogin"});
#define LEDGERLY_HAS_CHILDREN(Type, parent, ...)                                             \
    do {                                                                                     \
        const QString missing_ = ::ledgerlytest::missingChildren<Type>(parent, __VA_ARGS__); \
        QVERIFY2(missing_.isEmpty(), qPrintable(missing_));                                  \
    } while (false)

// Clicks the box's standard button; false when it has none.
inline bool clickButton(QMessageBox *box, QMessageBox::StandardButton button)
{
    QAbstractButton *b = box ? box->button(button) : nullptr;
    if (b)
        b->click();
    return b;
}

// Clicks the tool button of the name; false when the dialog has none.
inline bool click(QWidget *dialog, const char *name)
{
    auto *button = child<QToolButton>(dialog, QString::fromLatin1(name));
    if (button)
        QTest::mouseClick(button, Qt::LeftButton);
    return button;
}

// A press before the double-click event, as a real double-click sends: a view emits
// doubleClicked only for the index it saw pressed.
inline void doubleClick(QWidget *viewport, const QPoint &pos)
{
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pos);
}

// Replaces a line edit's text through the keyboard, as the cashier does.
inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

// Clicks the check box on its box, left of the label.
inline void clickBox(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Clicks the tab of the page named in the dialog's "tabWidget"; false when either is missing.
inline bool showTab(QWidget *dialog, const char *tabName)
{
    auto *tabs = child<QTabWidget>(dialog, QStringLiteral("tabWidget"));
    auto *page = child<QWidget>(dialog, QString::fromLatin1(tabName));
    if (!tabs || !page || tabs->indexOf(page) < 0)
        return false;
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(page)).center());
    return true;
}

// Every text and every check state of the form, sorted, to compare before and after.
inline QStringList formState(const QWidget *dialog)
{
    QStringList state;
    for (auto *edit : dialog->findChildren<QLineEdit *>())
        state << edit->objectName() + QLatin1Char('=') + edit->text();
    for (auto *box : dialog->findChildren<QCheckBox *>())
        state << box->objectName() + QLatin1Char('=') + QString::number(box->isChecked());
    state.sort();
    return state;
}

// The combo box's texts in order; empty for none.
inline QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; box && i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A block of a dock's page as it holds it whole: a value shown elided read from its tooltip
// (once for the lines of one value, each in its own format), the cells' no-break spaces as plain
// ones, a line break inside the block as a new line.
inline QString blockText(const QTextBlock &block)
{
    QString text;
    QString lastTip;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QString tip = it.fragment().charFormat().toolTip();
        if (tip.isEmpty())
            text += it.fragment().text();
        else if (tip != lastTip)
            text += tip;
        lastTip = tip;
    }
    return text.replace(QChar::Nbsp, QLatin1Char(' '))
        .replace(QChar::LineSeparator, QLatin1Char('\n'));
}

// A dock's page as it holds it whole, a line a block.
inline QStringList pageLines(const QTextDocument *doc)
{
    QStringList blocks;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        blocks << blockText(block);
    return blocks;
}

inline QString pageText(const QTextDocument *doc)
{
    return pageLines(doc).join(QLatin1Char('\n'));
}

// A value of a dock's page shown elided: the text shown, its whole text (its tooltip), where it
// starts in the page and the lines its block takes.
struct ElidedValue
{
    QString shown;
    QString whole;
    int position = 0;
    int lines = 0;
};

// The fragments of a block that follow each other with one tooltip are one value (its lines in
// formats of their own: an item's name in bold, its kinds in small type).
inline QList<ElidedValue> elidedValues(const QTextDocument *doc)
{
    QList<ElidedValue> values;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QString lastTip;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString tip = fragment.charFormat().toolTip();
            const QString shown = fragment.text()
                                      .replace(QChar::Nbsp, QLatin1Char(' '))
                                      .replace(QChar::LineSeparator, QLatin1Char('\n'));
            if (!tip.isEmpty() && tip == lastTip)
                values.last().shown += shown;
            else if (!tip.isEmpty())
                values << ElidedValue{shown, tip, fragment.position(),
                                      block.layout() ? block.layout()->lineCount() : 0};
            lastTip = tip;
        }
    }
    return values;
}

// The format of the page's character at the position (a fragment's, not its block's).
inline QTextCharFormat formatAt(const QTextDocument *doc, int position)
{
    const QTextBlock block = doc->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(position))
            return it.fragment().charFormat();
    }
    return block.charFormat();
}

// The lines of a value shown elided that are cut: each ends in "…" after a start of its whole
// line. Empty, with the reason in failure, when a line shows anything else.
inline QStringList cutLinesOf(const ElidedValue &value, QString *failure = nullptr)
{
    const QStringList shown = value.shown.split(QLatin1Char('\n'));
    const QStringList whole = value.whole.split(QLatin1Char('\n'));
    const auto fail = [&](const QString &why) {
        if (failure)
            *failure =
                why + QStringLiteral(": ") + value.shown + QStringLiteral(" of ") + value.whole;
        return QStringList();
    };
    if (shown.size() != whole.size())
        return fail(QStringLiteral("another number of lines"));
    QStringList cut;
    for (int i = 0; i < shown.size(); ++i) {
        if (shown.at(i) == whole.at(i))
            continue;
        if (!shown.at(i).endsWith(QStringLiteral("…"))
            || !whole.at(i).startsWith(shown.at(i).chopped(1).trimmed()))
            return fail(QStringLiteral("a line cut otherwise"));
        cut << shown.at(i);
    }
    if (cut.isEmpty())
        return fail(QStringLiteral("nothing cut"));
    return cut;
}

// The lines of a page laid out wider than their block or past the page's right edge: a text the
// view cuts off without its "…". Each as its text and where it ends, of the page's edge.
inline QStringList cutLines(QTextDocument *doc)
{
    QStringList cut;
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const qreal right = doc->textWidth() - doc->documentMargin();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *lines = block.layout();
        const QRectF rect = layout->blockBoundingRect(block);
        for (int i = 0; lines && i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const qreal end = rect.left() + line.x() + line.naturalTextWidth();
            if (line.naturalTextWidth() > line.width() + 0.5 || end > right + 0.5)
                cut << QStringLiteral("%1 (to %2 of %3)")
                           .arg(block.text().mid(line.textStart(), line.textLength()))
                           .arg(end)
                           .arg(right);
        }
    }
    return cut;
}

} // namespace ledgerlytest

#endif // LEDGERLYTEST_WIDGETS_H
