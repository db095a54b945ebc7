/*
 * Points the shared AppDirectories at the wrapper's own root and builds the wrapper's paths on top
 * of it. Each path is computed when asked for, so useWrapperRoot() has to run before the others.
 */
#include "utils/wrapperdirectories.h"

#include "utils/appdirectories.h"

namespace WrapperDirectories {

const QString ROOT_PATTERN = QStringLiteral("%1/kelvo/fr/tolvadaemonwrapper/");

void useWrapperRoot()
{
    AppDirectories::setRootPattern(ROOT_PATTERN);
}

void makeFolders()
{
    // Called for its side effect, the folder.
    runPath();
}

QString runPath()
{
    // The pattern ends in a slash, so the text holds "//run", which names the same folder.
    const QString path = AppDirectories().workDir() + QStringLiteral("/run");
    makePathWithPermissions(path, QFileDevice::Permissions(AppDirectories::DefaultPermissions));
    return path;
}

QString manifestPath()
{
    return AppDirectories().cfgPath() + QStringLiteral("/proc.manifest");
}

QString defaultManifest(bool windows)
{
    return windows ? QStringLiteral(":/run/win.queue") : QStringLiteral(":/run/linux.queue");
}

QString defaultManifest()
{
#ifdef Q_OS_WIN
    return defaultManifest(true);
#else
    return defaultManifest(false);
#endif
}

} // namespace WrapperDirectories
