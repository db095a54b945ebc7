#include "processing/receiptscontroller.h"

#include "processing/processingdatawrapper.h"

ReceiptsController::ReceiptsController(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent)
    : BaseTaskProcessor(fs, data, parent)
{}

ReceiptsController::~ReceiptsController() = default;

bool ReceiptsController::checkState(const CoreTransaction &task, CoreApiResult &result)
{
    if (!BaseTaskProcessor::checkState(task, result))
        return false;
    if (!data_) {
        result = CoreApiResult(CoreApiConst::ErrCoreServiceUnavailable);
        return false;
    }
    const CashboxStatus status = data_->getCashboxStatus();
    if (status.hasNotPrinted()) {
        result = CoreApiResult(CoreApiConst::ErrHasNotPrintedDocument,
                               tr("Последний документ не был напечатан.\nНапечатайте сначала "
                                  "последний ненапечатанный документ"));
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
    default:
        return true;
    }
}
