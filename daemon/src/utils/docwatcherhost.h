#ifndef DOCWATCHERHOST_H
#define DOCWATCHERHOST_H

#include "data/regdata.h"

#include <QString>

class BaseDoc;

// What the print watcher needs of the register thread's data owner: the current registration
// data and the document archive.
class DocWatcherHost
{
public:
    virtual ~DocWatcherHost() = default;

    // The current registration data, as kept (no reload).
    virtual RegData watcherRegData() const = 0;
    // Saves a rebuilt document in the archive under the request's ids.
    virtual void saveWatchedDocument(BaseDoc &doc, const QString &externalId,
                                     const QString &clientId) = 0;
};

#endif // DOCWATCHERHOST_H
