#ifndef SHOTS_H
#define SHOTS_H

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QWidget>

// Grabs of the widget tests, to be looked at: <build>/cashier/tests/shots/<test>/<name>.png.
// Header-only, included as "support/shots.h".
namespace ledgerlytest {

inline QString shotPath(const QString &name)
{
#ifdef LEDGERLY_SHOTS_DIR
    const QString root = QStringLiteral(LEDGERLY_SHOTS_DIR);
#else
    const QString root = QDir::current().filePath(QStringLiteral("shots"));
#endif
    const QString test = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString dir = QDir(root).filePath(test);
    QDir().mkpath(dir);
    return QDir(dir).filePath(name.endsWith(QLatin1String(".png")) ? name
                                                                   : name + QStringLiteral(".png"));
}

// False when the widget could not be grabbed or the file not written.
inline bool shot(QWidget *widget, const QString &name)
{
    return widget && widget->grab().save(shotPath(name));
}

} // namespace ledgerlytest

#endif // SHOTS_H
