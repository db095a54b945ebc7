/*
 * Starts the service tool: logging is set up first, then the main window runs until the event loop
 * ends, and its result becomes the exit code.
 */
#include "fr/frmsg.h"
#include "logfolder.h"
#include "rootwidget.h"
#include "utils/loggermanager.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

int main(int argc, char **argv)
{
    // Queued signals can carry these types between threads only once they are registered.
    qRegisterMetaType<FsReq>("FsReq");
    qRegisterMetaType<FsRep>("FsRep");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("КЕЛЬВО ТОЛВА СЕРВИС"));
    QApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/logo.png")));

    const QString logFolder = chooseLogFolder(QDir::tempPath());
    LoggerManager::setDebugOuts(LoggerManager::DebugOuts(3));
    LoggerManager::setKeepLogHandlers(true);
    if (!logFolder.isEmpty())
        LoggerManager::initLog(logFolder, 5, true, QtDebugMsg);

    RootWidget window;
    window.show();
    const int result = app.exec();
    // The window still exists here; its destructor runs after the log is released.
    LoggerManager::releaseLog();
    return result;
}
