/*
 * Gates the shift-bound operations before they start and settles doubtful document numbers and
 * refused starts for the code that makes documents. A task passes the base checks first, then
 * either goes through as a recorded cash repeat or must satisfy the register's state. That state
 * test is also run by cash() for a recorded operation that was never made. The report code calls
 * the other two helpers around its start command and its close.
 */
#include "processing/receiptscontroller.h"

#include "data/coreapiresult.h"
#include "fr/frwrapper.h"
#include "processing/docwatcherscope.h"
#include "processing/operationtable.h"
#include "processing/printdocwatcher.h"
#include "processing/processingdatawrapper.h"

#include <QDebug>

ReceiptsController::ReceiptsController(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent)
    : BaseTaskProcessor(fs, data, parent)
{}

ReceiptsController::~ReceiptsController() = default;

bool ReceiptsController::checkState(const CoreTransaction &task, CoreApiResult &result)
{
    if (!BaseTaskProcessor::checkState(task, result))
        return false;
    // Must come before the two steps below, which use data_ without testing it.
    if (!data_) {
        result = CoreApiResult(CoreApiConst::ErrCoreServiceUnavailable);
        return false;
    }
    // A repeat answers the first result whatever the shift's state now; cash() checks the
    // state itself before it sends one whose first attempt the register never made.
    if (isRecordedCash(task))
        return true;
    return checkDocumentState(task, result);
}

bool ReceiptsController::isRecordedCash(const CoreTransaction &task) const
{
    // Cash without an external id is never recorded, so it cannot be a repeat and needs no
    // look-up.
    if (OperationTable::row(task.operation()).repeat != OperationRow::Repeat::CashTable
        || task.externalId().isEmpty())
        return false;
    PrintDocWatcher *watcher = data_->printDocWatcher();
    WhatcherDb::CashOperation operation;
    bool found = false;
    // Unreadable, it is no repeat here: cash() reads it again and answers the failure.
    return watcher && watcher->findCashOperation(task.externalId(), operation, found) && found;
}

// The first failing test decides the answer, and result is written only on a refusal.
bool ReceiptsController::checkDocumentState(const CoreTransaction &task, CoreApiResult &result)
{
    const CashboxStatus status = data_->getCashboxStatus();
    if (status.hasNotPrinted()) {
        result = unfinishedRefusal();
        return false;
    }
    if (!status.isFiscalized()) {
        result = CoreApiResult(CoreApiConst::ErrNotFiscalized);
        return false;
    }
    const bool cycleOpen = status.fs().cycleIsOpen();
    switch (task.operation()) {
    case CoreApiConst::OpOpenCycle:
        if (cycleOpen) {
            result = CoreApiResult(CoreApiConst::ErrCycleAlreadyOpen);
            return false;
        }
        return true;
    case CoreApiConst::OpCloseCycle:
    case CoreApiConst::OpReceipt:
    case CoreApiConst::OpCorrection:
    case CoreApiConst::OpCashIn:
    case CoreApiConst::OpCashOut:
        if (!cycleOpen) {
            result = CoreApiResult(CoreApiConst::ErrCycleClosed);
            return false;
        }
        return true;
    case CoreApiConst::OpCheckLabel:
    case CoreApiConst::OpCleanLabels:
        if (!cycleOpen) {
            result = CoreApiResult(CoreApiConst::ErrCycleClosed);
            return false;
        }
        if (!data_->getRegData(false).extFlags().getLabledProducts()) {
            result = CoreApiResult(CoreApiConst::ErrLabelsNotSupported);
            return false;
        }
        return true;
    // Other operations need no particular shift state, only the two tests above.
    default:
        return true;
    }
}

bool ReceiptsController::isNextDocument(quint32 &expected, qint32 docNumber)
{
    // Both sides are widened to 64 bits because a plain comparison would turn a reply of -1 into
    // 4294967295 and could match it.
    if (qint64(docNumber) == qint64(expected))
        return true;
    std::optional<FsStatus> fresh;
    if (fs_->getFsStatus(fresh) == fs::REP_OK && fresh) {
        data_->noteFsStatus(*fresh);
        // Nothing open: the close committed this document, the storage's newest one.
        if (fresh->currentDoc() == 0 && fresh->lastFd() > expected) {
            qWarning().noquote() << "The storage's last document" << fresh->lastFd()
                                 << "is newer than the one known before" << expected - 1;
            // With 100 cached, expected is 101; if the storage now reports 103, a reply of 103 is
            // accepted, while 102 is logged against 103 and refused. The caller's variable keeps
            // the new number either way.
            expected = fresh->lastFd();
            if (qint64(docNumber) == qint64(expected))
                return true;
        }
    }
    qCritical().noquote() << "Close reply names document" << docNumber << "where" << expected
                          << "follows the storage's last one: not taken";
    return false;
}

CoreApiResult ReceiptsController::refuseStart(const CoreTransaction &task,
                                              CoreApiConst::ErrorCode code, bool labels)
{
    // The answer is fixed here, so the outcome of b3() below does not alter it.
    const CoreApiResult result = BaseTaskProcessor::refuseStart(task, code, true);
    if (labels)
        fs_->b3();
    return result;
}
