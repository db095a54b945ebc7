#include "processing/docwatcherscope.h"

#include "data/coreapiresult.h"
#include "print/textprinterdocument.h"
#include "processing/operationtable.h"
#include "processing/printdocwatcher.h"

#include <QDebug>

DocWatcherScope::DocWatcherScope(PrintDocWatcher *watcher, const CoreTransaction &tr,
                                 qint32 docNumber)
    : watcher_(watcher),
      tr_(tr),
      docNumber_(docNumber),
      keeps_(OperationTable::row(tr.operation()).keepsDocument())
{}

DocWatcherScope::~DocWatcherScope()
{
    if (active_ && created_)
        remove();
}

void DocWatcherScope::copyError()
{
    lastError_ = watcher_->lastError();
    lastErrorText_ = watcher_->lastErrorText();
}

bool DocWatcherScope::initDocument()
{
    if (!keeps_) {
        // No repeat would ever read the row of an operation that keeps no document under its
        // id, and no restore could settle it: the document is not begun.
        qCritical().noquote() << "WATCHER ROW REFUSED: OPERATION"
                              << QString::number(tr_.operation(), 16)
                              << "KEEPS NO DOCUMENT UNDER ITS ID";
        lastError_ = CoreApiConst::ErrInternalStorage;
        lastErrorText_ = CoreApiResult::errorText(lastError_);
        return false;
    }
    const bool ok = watcher_->initDocument(tr_, docNumber_);
    created_ = created_ || ok;
    copyError();
    return ok;
}

bool DocWatcherScope::startFs()
{
    const bool ok = watcher_->startFs(tr_.transactionId());
    copyError();
    active_ = false;
    return ok;
}

bool DocWatcherScope::update(qint32 docNumber, const QVariantMap &outgoing,
                             const TextPrinterDocument &printable)
{
    docNumber_ = docNumber;
    const bool ok = watcher_->update(tr_.transactionId(), docNumber, outgoing, printable);
    copyError();
    active_ = false;
    return ok;
}

bool DocWatcherScope::finalize(CoreApiConst::ErrorCode code)
{
    const bool ok = watcher_->finalize(tr_.transactionId(), code);
    copyError();
    active_ = false;
    return ok;
}

bool DocWatcherScope::remove()
{
    // A refused initDocument created no row: the row under this id is an earlier request's.
    if (!created_)
        return true;
    const bool ok = watcher_->remove(tr_.transactionId());
    copyError();
    return ok;
}

CoreApiResult DocWatcherScope::errorResult()
{
    // A failure of the database without words of its own answers with its code's words.
    const CoreApiResult result = CoreApiResult::failure(lastError_, lastErrorText_);
    remove();
    return result;
}

void DocWatcherScope::clean()
{
    if (watcher_)
        watcher_->clean();
}
