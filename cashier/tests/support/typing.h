#ifndef TYPING_H
#define TYPING_H

#include <QString>
#include <QTest>
#include <QWidget>

// Typing into widgets key by key, Cyrillic included (QTest::keyClicks takes ASCII only).
// Header-only, included as "support/typing.h".
namespace ledgerlytest {

inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80 && ch.unicode() >= 0x20)
            QTest::keyClick(widget, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

} // namespace ledgerlytest

#endif // TYPING_H
