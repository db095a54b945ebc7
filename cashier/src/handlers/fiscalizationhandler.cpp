/*
 * Sends the registration and the preliminary print to the daemon and turns each answer into
 * signals. Each slot wraps one sessionRequest in startTask, and processResult tells the two apart
 * by the operation in the transaction. Failure of either is told by error alone: the signals of
 * success are then left out.
 */
#include "handlers/fiscalizationhandler.h"

#include "utils/loghelpers.h"

FiscalizationHandler::FiscalizationHandler(QObject *parent)
    : BaseCoreHandler(parent)
{}

FiscalizationHandler::~FiscalizationHandler() = default;

void FiscalizationHandler::fiscalize(const QVariantMap &map)
{
    // The busy signal of startTask is the only one.
    startTask([this, map]() {
        return sessionRequest(CoreApiConst::OpFiscalize, map, [](CoreTransaction &transaction) {
            transaction.setTimeout(FISCALIZE_TIMEOUT_MS);
        });
    });
}

void FiscalizationHandler::preprint(const QVariantMap &map)
{
    // No options are given, so unlike fiscalize this sets no time-out of its own.
    startTask([this, map]() { return sessionRequest(CoreApiConst::OpPrintPreRegReport, map); });
}

void FiscalizationHandler::processResult(const CoreTransaction &transaction,
                                         const CoreApiResult &result)
{
    qWarning() << boolText(result.isOk());
    if (!result.isOk())
        emit error(result.descr());
    emit showBusy(false);
    switch (transaction.operation()) {
    case CoreApiConst::OpPrintPreRegReport:
        qWarning().noquote() << logvariant(maskedForLog(result.data()));
        if (result.isOk())
            emit successPreprint();
        return;
    case CoreApiConst::OpFiscalize:
        qWarning().noquote() << logvariant(maskedForLog(result.data()));
        if (result.isOk()) {
            // The document goes out first, so that receivers hold it before fiscalized tells them
            // the registration is done.
            emit documentCreated(result.data());
            emit fiscalized();
        }
        return;
    default:
        BaseCoreHandler::processResult(transaction, result);
    }
}
