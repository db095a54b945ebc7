#ifndef LOGFOLDER_H
#define LOGFOLDER_H

#include <QString>

// The service tool's log folder under the temporary folder. "<temp>/kelvotolva" is made
// owner-only; a folder of the user's own with wider modes is narrowed to 0700. As anyone can
// create that name beforehand in a shared temporary folder, a symbolic link, a file or a folder
// of another user is not used: "<temp>/kelvotolva-<uid>" is tried under the same checks.
// Gives an empty text when neither is usable: the tool then logs without a file.
QString chooseLogFolder(const QString &tempPath);

#endif // LOGFOLDER_H
