/*
 * Serves marking-code requests against the fiscal storage. A check request is parsed and validated
 * first, then handed to a LabelsChecker whose result map becomes the answer. Clearing is a single
 * storage command, and the key update runs a KeysUpdater and passes its text lines back for
 * printing.
 */
#include "processing/receiptscontroller.h"

#include "data/labelcheckdata.h"
#include "data/labelcheckresult.h"
#include "fr/frwrapper.h"
#include "print/documentblock.h"
#include "print/textprinterdocument.h"
#include "processing/keysupdater.h"
#include "processing/labelschecker.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QDebug>

using namespace CoreApiConst;

CoreApiResult ReceiptsController::checkLabel(const CoreTransaction &task)
{
    qWarning().noquote() << "CHECK LABEL" << logvariant(task.toLogMap());
    const LabelCheckData request(task.params());
    qWarning().noquote() << "LABEL REQUEST" << logvariant(logSafe(request.toMap()));

    ErrorCode code = Ok;
    QString message;
    if (!request.isValid(code, message)) {
        qWarning().noquote() << CoreApiResult::errorText(code) << message;
        return CoreApiResult(code, message);
    }

    qWarning().noquote() << "НАЧАЛО ПРОВЕРКИ МАРКИ";
    LabelCheckResult result;
    {
        LabelsChecker checker(fs_, data_, this);
        code = checker.execute(request, result, message);
    }
    // On failure the answer carries just the code and message; whatever the checker had put into
    // result is dropped.
    if (code != Ok)
        return CoreApiResult(code, message);
    return CoreApiResult(Ok, QString(), task.toExt() ? result.toExternalMap() : result.toMap());
}

CoreApiResult ReceiptsController::cleanLabels(const CoreTransaction &task)
{
    qWarning().noquote() << "CLEAN LABELS" << logvariant(task.toLogMap());
    return CoreApiResult(fromRepCode(fs_->b3()));
}

ErrorCode ReceiptsController::updateKeys(TextPrinterDocument &doc)
{
    DocumentBlock block;
    ErrorCode code = Ok;
    {
        KeysUpdater updater(fs_, data_, this);
        code = updater.exec(block);
    }
    qWarning().noquote() << "KEYS UPDATE" << CoreApiResult::errorText(code) << block.lines();
    // With no lines, doc stays as the caller passed it. The code is returned either way, so a
    // failed update can still bring lines to print.
    if (!block.lines().isEmpty())
        doc = TextPrinterDocument(DocumentBlocks{block});
    return code;
}
