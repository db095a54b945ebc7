/*
 * Turns a receipt or correction request into a committed fiscal document, then archives and
 * answers it. receipt() and correction() check the cashier's rights and set the kind, then share
 * makeReceipt(), which opens the document in the storage, hands over the marking data, sends the
 * records and commits. A DocWatcherScope accompanies the run from before the first document
 * command until the document is archived. Up to the commit a failure cancels the open document;
 * after a failed commit the outcome must be settled first, because the document may exist.
 */
#include "processing/receiptscontroller.h"

#include "cfg/coreconfigstore.h"
#include "cfg/receiptconfigdata.h"
#include "data/receipt.h"
#include "data/regdata.h"
#include "docs/receiptdoc.h"
#include "fr/frwrapper.h"
#include "fs/cyclestatus.h"
#include "fs/fsfullstatus.h"
#include "print/printdocumentformatter.h"
#include "processing/docwatcherscope.h"
#include "processing/processingdatawrapper.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QDebug>

using namespace CoreApiConst;

namespace {

// Check flags of a marked item that passed every check.
constexpr int LABEL_FLAGS_PASSED = 15;
// Both values are compared as whole numbers, not as masks: 31 contains the bits of 15 and of 19
// and still counts as not passed.
constexpr int LABEL_FLAGS_PASSED_OFFLINE = 19;

// The message of a refused marking hand-over, with the tag the storage objected to.
QString labelsRefusal(ErrorCode code, quint16 rejectedTag)
{
    // A rejectedTag of 0 means that no tag was named, and the message is then the plain error
    // text.
    QString message = CoreApiResult::errorText(code);
    if (rejectedTag != 0)
        message += QStringLiteral(" [ТЭГ: %1]").arg(rejectedTag);
    qCritical().noquote() << message;
    return message;
}

// The kind of the receipt: the request says whether it is a correction, the registration's
// conditions of use say the rest.
void setKind(Receipt &receipt, const RegData &reg, bool correction)
{
    receipt.setCorrection(correction);
    receipt.setFosa(reg.extFlags().getFosaCashbox());
    receipt.setInternetOnly(reg.extFlags().getInternetOnly());
    receipt.setLabledProducts(reg.extFlags().getLabledProducts());
    receipt.setExcisableProducts(reg.extFlags().getExcisableProducts());
}

} // namespace

CoreApiResult ReceiptsController::receipt(const CoreTransaction &task, const Cashier &cashier)
{
    qWarning().noquote() << "RECEIPT" << logvariant(task.toLogMap());
    Receipt receipt(task.params());

    const FixNumber maxAmount = data_->configStore()->receiptConfig().maxAmount();
    // A limit of zero or less switches the check off, and an amount equal to the limit still
    // passes. With a limit of 1000.00, a receipt of 1000.00 goes through and one of 1000.01 is
    // refused. correction() applies no such limit.
    if (maxAmount.value() > 0 && receipt.amount() > maxAmount) {
        return CoreApiResult(
            ErrReceiptTotalTooLarge,
            tr("Превышена максимальная сумма по чеку (разрешено %1)").arg(maxAmount.toString()));
    }
    const Cashier::Permission needed =
        receipt.isReturn() ? Cashier::ReturnReceipts : Cashier::Receipts;
    if (!cashier.hasPermission(needed))
        return CoreApiResult(ErrAccessDenied, tr("Доступ запрещен. Не достаточно прав"));

    const RegData reg = data_->getRegData(false);
    // The kind has to be set before makeReceipt(), which reads it to choose the start command and
    // passes the same registration data to validation.
    setKind(receipt, reg, false);
    return makeReceipt(task, receipt, reg);
}

CoreApiResult ReceiptsController::correction(const CoreTransaction &task, const Cashier &cashier)
{
    qWarning().noquote() << "CORRECTION" << logvariant(task.toLogMap());
    Receipt receipt(task.params());

    const Cashier::Permission needed =
        receipt.isReturn() ? Cashier::ReturnCorrections : Cashier::Corrections;
    if (!cashier.hasPermission(needed))
        return CoreApiResult(ErrAccessDenied, tr("Доступ запрещен. Не достаточно прав"));

    const RegData reg = data_->getRegData(false);
    setKind(receipt, reg, true);
    return makeReceipt(task, receipt, reg);
}

CoreApiResult ReceiptsController::makeReceipt(const CoreTransaction &task, Receipt &receipt,
                                              const RegData &reg)
{
    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING);
    // The number the new document should get: if the last one in the storage is 41, expected is
    // 42. It is given to the watcher scope, to the marking hand-over and to the check of the
    // commit reply.
    quint32 expected = status.status().lastFd() + 1;

    DocWatcherScope scope(data_->printDocWatcher(), task, qint32(expected));
    if (!scope.initDocument())
        return scope.errorResult();

    const QDateTime startDt = QDateTime::currentDateTime();
    const bool labledSale = receipt.mayBeLabled();
    // Drops the open document; the label session too for a sale of marked goods, or always.
    const auto cancel = [this, labledSale](bool labels) {
        fs_->cancelDocument();
        if (labels || labledSale)
            fs_->b3();
    };

    ErrorCode code = Ok;
    QString message;
    // This call has opened no document in the storage yet, so an invalid receipt is returned
    // without cancel().
    if (!receipt.isValid(reg, code, message)) {
        qWarning().noquote() << CoreApiResult::errorText(code) << message;
        return CoreApiResult(code, message);
    }

    code = fromRepCode(receipt.isCorrection()
                           ? fs_->correctionStart(startDt, task.printResult(), false)
                           : fs_->receiptStart(startDt, task.printResult(), false));
    if (code != Ok)
        return refuseStart(task, code, labledSale);

    if (receipt.containsLabels()) {
        // The marking data goes in after the document is opened and before the receipt's records.
        // processLabledOperations() does not cancel on failure, so it is done here, with true
        // because marking data may already have been handed over whatever labledSale says.
        code = processLabledOperations(receipt, message, expected);
        if (code != Ok) {
            cancel(true);
            qWarning().noquote() << message;
            return CoreApiResult(code, message);
        }
        Tlv::Stlv unchecked;
        // These marked items are gathered into one list and sent in a single call; with no such
        // items, nothing is sent.
        for (const Receipt::LabledOperationPtr &item : receipt.labledOperations(false, true))
            unchecked.append(item->toTlv());
        if (!unchecked.isEmpty()) {
            code = fromRepCode(fs_->sendDocumentStlv(unchecked));
            if (code != Ok) {
                cancel(true);
                qWarning().noquote() << CoreApiResult::errorText(code);
                return CoreApiResult(code);
            }
        }
    }

    code = fromRepCode(fs_->sendDocumentStlv(receipt.toTlv(reg)));
    if (code != Ok) {
        cancel(false);
        qWarning().noquote() << CoreApiResult::errorText(code);
        return CoreApiResult(code);
    }

    // The last step at which cancel() is used. From the commit on, an error no longer proves that
    // there is no document, so failures go through settleFailedCommit() instead.
    if (!scope.startFs()) {
        cancel(false);
        return scope.errorResult();
    }

    quint16 receiptNumber = 0;
    qint32 docNumber = 0;
    quint32 fiscalCode = 0;
    code = fromRepCode(fs_->receiptCommit(startDt, receipt.paymentAttr(), receipt.amount(),
                                          receiptNumber, docNumber, fiscalCode));
    // An Ok reply whose number does not follow on from the expected one is turned into a bad-data
    // error, so it is settled in the same way as a commit that failed outright.
    if (code == Ok && !isNextDocument(expected, docNumber))
        code = ErrorCode(fs::REP_BAD_DATA);
    if (code != Ok) {
        // The storage may have made the document all the same: the reply may be what was lost.
        const CommitCheck failed = settleFailedCommit(task, code, scope, status.serial());
        // Unless the document is shown to be made, the request is refused here. An outcome that is
        // neither Made nor NotMade is refused too, but without touching the label session, since
        // the document may still exist.
        if (failed.outcome != CommitCheck::Made) {
            // The label session goes with a document the storage shows not made.
            if (labledSale && failed.outcome == CommitCheck::NotMade)
                fs_->b3();
            return failed.refusal(code);
        }
        docNumber = failed.docNumber;
        fiscalCode = failed.fiscalCode;
        // The commit reply cannot be relied on here, so the receipt number is read from the cycle
        // status. If that read fails the number stays 0, and the document is still archived and
        // answered.
        receiptNumber = 0;
        std::optional<CycleStatus> cycle;
        if (fs_->getCycleStatus(cycle) == fs::REP_OK && cycle)
            receiptNumber = quint16(cycle->receipt());
        code = Ok;
    }

    BaseReceiptDoc *doc = BaseReceiptDoc::createDocFromReceipt(receipt, nullptr);
    if (!doc) {
        qCritical().noquote() << "UNKNOWN DOC ERROR";
        return CoreApiResult(ErrUnset);
    }
    doc->setTransactionIds(task);
    doc->setRegData(reg, false);
    doc->setDt(startDt);
    doc->setDocNumber(quint32(docNumber));
    // The cycle and the storage serial come from the status read before the document was opened,
    // while the document number and fiscal code come from the commit or from its settling.
    doc->setCycle(quint16(status.cycle().cycle()));
    doc->setFiscalCode(fiscalCode);
    doc->setFsNumber(status.serial());
    doc->setReceiptNumber(receiptNumber);

    const PrintDocumentFormatter formatter(reg);
    const TextPrinterDocument printable = formatter.receipt(doc, false);
    // The row keeps the internal map, which a repeat answers in the form it asks for; it is
    // marked done only once the document is archived, so that a kill in between leaves the
    // row for the next start to archive.
    scope.update(docNumber, doc->toMap(), printable);
    // A failed save does not change the answer: the document is already in the storage, so the
    // caller still gets Ok, but the row is left unfinished.
    if (data_->saveDocument(doc, task))
        scope.finalize(Ok);
    const QVariantMap map = task.toExt() ? doc->toExternalMap() : doc->toMap();
    doc->deleteLater();
    qWarning().noquote() << "RECEIPT DONE" << logvariant(logSafe(map));

    data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_AFTER_DOCUMENT);
    return CoreApiResult(Ok, QString(), map);
}

// Hands over the checked marked items one by one, then the marking records of the receipt as a
// whole. The first error stops the work and is returned with message filled for the caller, who
// must cancel the open document.
ErrorCode ReceiptsController::processLabledOperations(Receipt &receipt, QString &message,
                                                      quint32 docNumber)
{
    // Set before the early return, so that a receipt with no checked items keeps the "not checked"
    // result.
    receipt.setLabelsCheckResult(Receipt::LABELS_NOT_CHECKED);
    const QList<Receipt::LabledOperationPtr> checked = receipt.labledOperations(true, false);
    if (checked.isEmpty())
        return Ok;

    bool notPassed = false;
    for (const Receipt::LabledOperationPtr &item : checked) {
        ErrorCode code = Ok;
        if (!item->isValid(code, message))
            return code;
        quint16 rejectedTag = 0;
        code = fromRepCode(fs_->b7ForOperation(item->labelDataTlv(), item->toTlv(),
                                               item->labelCheckResultTlvs(), rejectedTag));
        if (code != Ok) {
            message = labelsRefusal(code, rejectedTag);
            return code;
        }
        // An item that did not pass does not stop the receipt; it is just remembered. Flags 15, 19
        // and 3 give a receipt result of 1, while 15 and 19 alone give 0.
        const int flags = item->checkLabelFlags().toInt();
        if (flags != LABEL_FLAGS_PASSED && flags != LABEL_FLAGS_PASSED_OFFLINE)
            notPassed = true;
    }
    receipt.setLabelsCheckResult(notPassed ? 1 : 0);

    const RegData reg = data_->getRegData(false);
    quint16 rejectedTag = 0;
    // Sent once, after the items have been accepted. The document is not committed yet, so
    // docNumber is the expected number that makeReceipt() worked out.
    const ErrorCode code =
        fromRepCode(fs_->b7Mode3(receipt.labledOperationsTlvs(reg, docNumber), rejectedTag));
    if (code != Ok) {
        message = labelsRefusal(code, rejectedTag);
        return code;
    }
    return Ok;
}
