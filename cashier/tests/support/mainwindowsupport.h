#ifndef MAINWINDOWSUPPORT_H
#define MAINWINDOWSUPPORT_H

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QPushButton>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Helpers of the main window's and the login dialog's tests. Header-only, included as
// "support/mainwindowsupport.h".
namespace ledgerlytest {

// The daemon's processed requests in log order, as "operation/result" ("8195/0").
inline QStringList processedRequests(const QString &daemonLog)
{
    static const QRegularExpression line(
        QStringLiteral("(?<!STATUS )PROCESSED \\d+ / (\\d+)/(-?\\d+)"));
    QStringList found;
    auto it = line.globalMatch(daemonLog);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        found << match.captured(1) + QLatin1Char('/') + match.captured(2);
    }
    return found;
}

// The names of the window's actions that are enabled, sorted.
inline QStringList enabledActions(const QWidget *window)
{
    QStringList names;
    for (const QAction *action : window->findChildren<QAction *>()) {
        if (action->objectName().startsWith(QLatin1String("action")) && action->isEnabled())
            names << action->objectName();
    }
    names.sort();
    return names;
}

// Picks the login dialog's item of the login, types the password with keys and presses the
// login button. False when the dialog lists no such login.
inline bool typeLogin(QWidget *dialog, const QString &login, const QString &password)
{
    auto *cashiers = dialog->findChild<QComboBox *>(QStringLiteral("cbCashier"));
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("lePassword"));
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("pbLogin"));
    if (!cashiers || !edit || !button)
        return false;
    for (int i = 0; i < cashiers->count(); ++i) {
        if (cashiers->itemData(i).toMap().value(QStringLiteral("login")).toString() == login) {
            cashiers->setCurrentIndex(i);
            edit->clear();
            QTest::keyClicks(edit, password);
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

// Waits until the login dialog is enabled with its list filled; false at once when it has no
// list, or once it has been closed (a failed step closes the windows it meets).
inline bool waitListed(QWidget *dialog, int count, int ms = 60000)
{
    auto *cashiers = dialog->findChild<QComboBox *>(QStringLiteral("cbCashier"));
    if (!cashiers)
        return false;
    (void)QTest::qWaitFor(
        [&]() {
            return !dialog->isVisible() || (dialog->isEnabled() && cashiers->count() == count);
        },
        ms);
    return dialog->isVisible() && dialog->isEnabled() && cashiers->count() == count;
}

} // namespace ledgerlytest

#endif // MAINWINDOWSUPPORT_H
