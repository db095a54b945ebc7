#ifndef DOCWATCHERSCOPE_H
#define DOCWATCHERSCOPE_H

#include "data/coreapiconst.h"
#include "data/coretransaction.h"

#include <QString>
#include <QVariantMap>

class CoreApiResult;
class PrintDocWatcher;
class TextPrinterDocument;

// The watcher row of one document-making controller call. Destroyed while still active (before
// startFs), it removes the row that its initDocument created; afterwards the row stays for
// restoring. Only an operation whose row of the operation table keeps its document under its id
// (OperationRow::keepsDocument) gets a row: initDocument refuses any other with 63.
class DocWatcherScope
{
public:
    DocWatcherScope(PrintDocWatcher *watcher, const CoreTransaction &tr, qint32 docNumber);
    ~DocWatcherScope();
    DocWatcherScope(const DocWatcherScope &) = delete;
    DocWatcherScope &operator=(const DocWatcherScope &) = delete;

    bool initDocument();
    bool startFs();
    bool update(qint32 docNumber, const QVariantMap &outgoing,
                const TextPrinterDocument &printable);
    bool finalize(CoreApiConst::ErrorCode code);
    bool remove();
    // The kept error; removes the row that this scope created.
    CoreApiResult errorResult();
    qint32 docNumber() const { return docNumber_; }
    void clean();

private:
    void copyError();

    PrintDocWatcher *watcher_;
    CoreTransaction tr_;
    qint32 docNumber_;
    CoreApiConst::ErrorCode lastError_ = CoreApiConst::ErrorCode(0);
    QString lastErrorText_;
    bool active_ = true;
    // Whether initDocument created a row: a refused one leaves the earlier row alone.
    bool created_ = false;
    // Whether the operation's row keeps its document under its id.
    bool keeps_;
};

#endif // DOCWATCHERSCOPE_H
