#ifndef WRAPPERDIRECTORIES_H
#define WRAPPERDIRECTORIES_H

#include <QString>

// The wrapper's folders: the shared AppDirectories under the wrapper's own root, and the
// paths that only the wrapper has.
namespace WrapperDirectories {

// "%1/kelvo/fr/tolvadaemonwrapper/", %1 the generic data location.
extern const QString ROOT_PATTERN;

// Makes every AppDirectories of the process use the wrapper's root. Touches no file.
void useWrapperRoot();
// Creates the shared folders and "/run" beside them.
void makeFolders();
// root + "/run", created when missing.
QString runPath();
// root + "/cfg" + "/proc.manifest".
QString manifestPath();
// The built-in default manifest: ":/run/linux.queue" here, ":/run/win.queue" on Windows.
QString defaultManifest();
// The same for either platform.
QString defaultManifest(bool windows);

} // namespace WrapperDirectories

#endif // WRAPPERDIRECTORIES_H
