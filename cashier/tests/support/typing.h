#ifndef TYPING_H
#define TYPING_H

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Typing into widgets key by key, Cyrillic included (QTest::keyClicks takes ASCII only).
// Header-only, included as "support/typing.h".
namespace ledgerlytest {

// Into a widget, or into a window (a QWindow), where each key goes to the widget that has the
// window's focus, as the keyboard's or a scanner's keys do.
template<typename Target>
inline void typeText(Target *target, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80 && ch.unicode() >= 0x20)
            QTest::keyClick(target, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Replaces a spin box's text key by key, then leaves it with Tab.
inline void typeNumber(QAbstractSpinBox *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    typeText(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
}

// Chooses the combo box row with the keyboard: Home, then Down row times.
inline void chooseRow(QComboBox *box, int row)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

} // namespace ledgerlytest

#endif // TYPING_H
