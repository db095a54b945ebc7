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
    // The serial number of the storage the link has now, as kept (no reload); empty when not
    // known.
    virtual QString watcherFsNumber() const { return QString(); }
    // Saves a rebuilt document in the archive under the request's ids, unless the archive holds
    // it already; true when the archive holds it.
    virtual bool saveWatchedDocument(BaseDoc &doc, const QString &externalId,
                                     const QString &clientId) = 0;
    // Whether the archive holds the document of this number and storage, or of this id.
    virtual bool isWatchedDocumentArchived(quint32 docNumber, const QString &fsNumber,
                                           const QString &externalId) = 0;
};

#endif // DOCWATCHERHOST_H
