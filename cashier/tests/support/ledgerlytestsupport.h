#ifndef LEDGERLYTESTSUPPORT_H
#define LEDGERLYTESTSUPPORT_H

#include "handlers/basecorehandler.h"
#include "ledgerlyroot.h"
#include "utils/appdirectories.h"
#include "utils/loggermanager.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QWidget>

// Helpers of the cashier program's tests. Header-only, included as
// "support/ledgerlytestsupport.h".
namespace ledgerlytest {

// A handler with the base handling alone.
class PlainHandler : public BaseCoreHandler
{
public:
    using BaseCoreHandler::BaseCoreHandler;
};

// The program's identity and folders as its root sets them, without building the root: the
// tests run in an application object of their own.
inline void useProgramNames()
{
    AppDirectories::setRootPattern(LedgerlyRoot::ROOT_PATTERN);
    QCoreApplication::setApplicationName(QStringLiteral("ledgerly"));
    QCoreApplication::setOrganizationName(LedgerlyRoot::ORGANIZATION_NAME);
    QCoreApplication::setOrganizationDomain(LedgerlyRoot::ORGANIZATION_DOMAIN);
    QCoreApplication::setApplicationVersion(LedgerlyRoot::APPLICATION_VERSION);
    // The ids an earlier run kept of documents with an unknown outcome are not this run's: a
    // daemon of this run may listen on the same port.
    QDir(QFileInfo(FiscalDocumentIds::filePath()).absolutePath()).removeRecursively();
    FiscalDocumentIds::dropLoaded();
}

// The program's log as the root opens it.
inline void openProgramLog()
{
    LoggerManager::setDebugOuts(LoggerManager::DebugOuts::fromInt(3));
    LoggerManager::setKeepLogHandlers(true);
    LoggerManager::initLog(AppDirectories().logsPath(), 7, true, QtDebugMsg);
}

inline QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// What the file holds from the byte offset on (a size taken before), the bytes cut and then
// decoded: Cyrillic takes two bytes a character, so a cut of the text at that many characters
// would fall past what was written since.
inline QString readFrom(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qMin(offset, file.size())))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The program's log of today, as the logger names it.
inline QString programLogPath()
{
    return QDir(AppDirectories().logsPath())
        .filePath(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                  + QStringLiteral("_ledgerly.log"));
}

// Every file below the folder whose bytes contain the needle.
inline QStringList filesHolding(const QString &folder, const QByteArray &needle)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << path;
    }
    return found;
}

// Where the grabs of the widget tests go: the folder named by LEDGERLY_GRAB_DIR, else the
// current folder (the test's build folder under CTest).
inline QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("LEDGERLY_GRAB_DIR", QDir::currentPath());
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

inline bool saveGrab(QWidget *widget, const QString &name)
{
    return widget->grab().save(grabPath(name));
}

// What a log of the list gives away of a cashier's password or PIN ("empty log" for a log
// with nothing at all), or an empty text when every log is clean.
inline QString secretInLogs(const QStringList &logs, const QString &password, int pin)
{
    const QRegularExpression pinText(QStringLiteral("pin\\W{0,4}%1").arg(pin),
                                     QRegularExpression::CaseInsensitiveOption);
    for (const QString &log : logs) {
        if (log.isEmpty())
            return QStringLiteral("empty log");
        if (log.contains(password))
            return QStringLiteral("password");
        if (pinText.match(log).hasMatch())
            return QStringLiteral("pin");
    }
    return {};
}

} // namespace ledgerlytest

#endif // LEDGERLYTESTSUPPORT_H
