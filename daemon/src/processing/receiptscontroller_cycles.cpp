#include "processing/receiptscontroller.h"

#include "data/cashstatusdata.h"
#include "data/coreapiresult.h"
#include "data/regdata.h"
#include "docs/calcreportdoc.h"
#include "docs/cycleclosedoc.h"
#include "docs/cycleopendoc.h"
#include "fr/frwrapper.h"
#include "fs/cyclestatus.h"
#include "fs/fsfullstatus.h"
#include "print/printdocumentformatter.h"
#include "print/textprinterdocument.h"
#include "processing/docwatcherscope.h"
#include "processing/printdocwatcher.h"
#include "processing/processingdatawrapper.h"
#include "utils/formatutils.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"
#include "utils/watcherdb.h"

#include <QDebug>

#include <memory>

using namespace CoreApiConst;

namespace {

const QString KEY_CASH = QStringLiteral("cash");

const char *reportName(int kind)
{
    switch (kind) {
    case 0:
        return "CYCLE OPEN";
    case 1:
        return "CYCLE CLOSE";
    default:
        return "CALC REPORT";
    }
}

} // namespace

CoreApiResult ReceiptsController::openCycle(const CoreTransaction &task)
{
    return makeReport(task, Report::CycleOpen);
}

CoreApiResult ReceiptsController::closeCycle(const CoreTransaction &task)
{
    return makeReport(task, Report::CycleClose);
}

CoreApiResult ReceiptsController::calcReport(const CoreTransaction &task)
{
    return makeReport(task, Report::CalcReport);
}

CoreApiResult ReceiptsController::makeReport(const CoreTransaction &task, Report kind)
{
    const char *name = reportName(int(kind));
    const QVariantMap params = task.params();
    const CycleOpenIncoming openIncoming(params);
    const CycleCloseIncoming closeIncoming(params);
    const CalcReportIncoming calcIncoming(params);
    const BaseWorkIncoming *incoming = &calcIncoming;
    if (kind == Report::CycleOpen)
        incoming = &openIncoming;
    else if (kind == Report::CycleClose)
        incoming = &closeIncoming;
    qWarning().noquote() << name << logvariant(logSafe(params))
                         << logvariant(logSafe(incoming->toMap()));

    const RegData reg = data_->getRegData(false);
    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING);
    if (kind == Report::CycleOpen && status.error() != 0)
        return CoreApiResult(ErrorCode(status.error()));

    quint32 expected = status.status().lastFd() + 1;
    DocWatcherScope scope(data_->printDocWatcher(), task, qint32(expected));
    if (!scope.initDocument())
        return scope.errorResult();

    const QDateTime startDt = QDateTime::currentDateTime();
    if (kind == Report::CycleOpen) {
        // The storage's check keys are renewed before every shift; the outcome is printed
        // when there is something to tell, and never stops the shift.
        TextPrinterDocument keysReport;
        updateKeys(keysReport);
        if (keysReport.size() > 0)
            printDocument(keysReport);
    }

    ErrorCode code = Ok;
    switch (kind) {
    case Report::CycleOpen:
        code = fromRepCode(fs_->cycleOpenStart(startDt, task.printResult()));
        break;
    case Report::CycleClose:
        code = fromRepCode(fs_->cycleCloseStart(startDt, task.printResult()));
        break;
    case Report::CalcReport:
        code = fromRepCode(fs_->calcReportStart(startDt, task.printResult()));
        break;
    }
    if (code != Ok)
        return refuseStart(code);

    Tlv::Stlv records;
    switch (kind) {
    case Report::CycleOpen:
        records = openIncoming.toTlv(reg);
        break;
    case Report::CycleClose: {
        fdf::IncorrectLabelsFlags flags2112;
        fdf::IncorrectNotificationsFlags flags2113;
        WhatcherDb watcherDb(false);
        watcherDb.get2112And2113(status.cycle().cycle(), flags2112, flags2113);
        records = closeIncoming.toTlv(reg, quint32(flags2112.toInt()), quint32(flags2113.toInt()));
        break;
    }
    case Report::CalcReport:
        records = calcIncoming.toTlv(reg);
        break;
    }
    code = fromRepCode(fs_->sendDocumentStlv(records));
    if (code != Ok) {
        fs_->cancelDocument();
        return CoreApiResult(code);
    }

    if (!scope.startFs()) {
        fs_->cancelDocument();
        return scope.errorResult();
    }

    quint16 cycle = 0;
    qint32 docNumber = 0;
    quint32 fiscalCode = 0;
    quint32 warnings = 0;
    quint32 notSentDocs = 0;
    QDate firstNotSentDate;
    quint32 calcNumber = 0;
    switch (kind) {
    case Report::CycleOpen:
        code = fromRepCode(fs_->cycleOpenCommit(cycle, docNumber, fiscalCode));
        break;
    case Report::CycleClose:
        code = fromRepCode(fs_->cycleCloseCommit(cycle, docNumber, fiscalCode, warnings));
        break;
    case Report::CalcReport:
        code = fromRepCode(
            fs_->calcReportCommit(calcNumber, fiscalCode, notSentDocs, firstNotSentDate));
        docNumber = qint32(calcNumber);
        cycle = quint16(status.cycle().cycle());
        break;
    }
    if (code == Ok && !isNextDocument(expected, docNumber)) {
        // The number and sign are the storage's own; the shift is the one it reports now.
        if (findSigned(expected, fiscalCode)) {
            docNumber = qint32(expected);
            std::optional<CycleStatus> cycleStatus;
            if (kind != Report::CalcReport && fs_->getCycleStatus(cycleStatus) == fs::REP_OK
                && cycleStatus)
                cycle = quint16(cycleStatus->cycle());
        } else {
            code = ErrorCode(fs::REP_BAD_DATA);
        }
    }
    if (code != Ok) {
        if (code == ErrorCode(fs::REP_NO_LINK) && !sameStorageAnswers(status.serial(), expected))
            return CoreApiResult(code);
        fs_->cancelDocument();
        keepRowIfMade(scope);
        return CoreApiResult(code);
    }

    qWarning().noquote() << name << "cycle" << cycle << "doc" << docNumber << "sign" << fiscalCode
                         << "warnings" << warnings << "not sent" << notSentDocs
                         << firstNotSentDate.toString(Qt::ISODate);
    quint16 docType = 0;
    Tlv::Stlv readBack;
    const ErrorCode readCode = fromRepCode(fs_->readTlvDoc(quint32(docNumber), docType, readBack));

    std::unique_ptr<BaseWorkDoc> doc;
    switch (kind) {
    case Report::CycleOpen:
        doc = std::make_unique<CycleOpenDoc>();
        break;
    case Report::CycleClose: {
        auto closeDoc = std::make_unique<CycleCloseDoc>();
        closeDoc->setCashStatus(data_->getCashStatus());
        doc = std::move(closeDoc);
        break;
    }
    case Report::CalcReport:
        doc = std::make_unique<CalcReportDoc>();
        break;
    }
    doc->setTransactionIds(task);
    qWarning().noquote() << name << "read back" << docType << CoreApiResult::errorText(readCode);

    // The request's data, then this report's own reply values.
    const auto setIncoming = [&]() {
        switch (kind) {
        case Report::CycleOpen:
            static_cast<CycleOpenDoc *>(doc.get())->parseFromIncoming(openIncoming, true);
            break;
        case Report::CycleClose:
            static_cast<CycleCloseDoc *>(doc.get())->parseFromIncoming(closeIncoming, true);
            break;
        case Report::CalcReport:
            static_cast<CalcReportDoc *>(doc.get())->parseFromIncoming(calcIncoming, true);
            break;
        }
    };
    const auto setUnsent = [&]() {
        if (kind != Report::CalcReport)
            return;
        auto calcDoc = static_cast<CalcReportDoc *>(doc.get());
        calcDoc->setNotSendedDocs(notSentDocs);
        calcDoc->setFirstNotSendedDocDt(firstNotSentDate);
    };
    if (readCode == Ok) {
        doc->parseTlvList(readBack, false);
        doc->setFiscalCode(fiscalCode);
        doc->setDt(startDt);
        doc->setDocNumber(quint32(docNumber));
        if (kind != Report::CalcReport)
            doc->setCycle(cycle);
        setUnsent();
        setIncoming();
        doc->setRegData(reg, false);
    } else {
        qWarning().noquote() << CoreApiResult::errorText(readCode);
        setIncoming();
        doc->setDt(startDt);
        doc->setCycle(cycle);
        doc->setDocNumber(quint32(docNumber));
        doc->setFiscalCode(fiscalCode);
        doc->setFsNumber(status.serial());
        doc->setRegData(reg, false);
        if (kind == Report::CycleClose)
            static_cast<CycleCloseDoc *>(doc.get())->setWarnings(warnings);
        setUnsent();
    }
    if (kind == Report::CalcReport)
        static_cast<CalcReportDoc *>(doc.get())->setOfflineMode(reg.getOfflineMode());

    TextPrinterDocument printable;
    {
        const PrintDocumentFormatter formatter(reg, this);
        switch (kind) {
        case Report::CycleOpen:
            printable = formatter.cycleOpen(*static_cast<CycleOpenDoc *>(doc.get()));
            break;
        case Report::CycleClose:
            printable =
                formatter.cycleClose(*static_cast<CycleCloseDoc *>(doc.get()), task.briefReceipt());
            break;
        case Report::CalcReport:
            printable =
                formatter.calcReport(*static_cast<CalcReportDoc *>(doc.get()), task.briefReceipt());
            break;
        }
    }

    // As for receipts: the internal map in the row, done only once archived.
    scope.update(docNumber, doc->toMap(), printable);
    if (data_->saveDocument(doc.get(), task))
        scope.finalize(readCode);

    const QVariantMap map = task.toExt() ? doc->toExternalMap() : doc->toMap();
    qWarning().noquote() << name << "DONE" << logvariant(logSafe(map));
    data_->updateFsStatus(kind == Report::CalcReport
                              ? ProcessingDataWrapper::FS_STATUS_AFTER_CALC_REPORT
                              : ProcessingDataWrapper::FS_STATUS_AFTER_DOCUMENT);
    return CoreApiResult(readCode, QString(), map);
}

CoreApiResult ReceiptsController::cashIn(const CoreTransaction &task)
{
    return cash(task, true);
}

CoreApiResult ReceiptsController::cashOut(const CoreTransaction &task)
{
    return cash(task, false);
}

CoreApiResult ReceiptsController::cash(const CoreTransaction &task, bool in)
{
    qWarning().noquote() << (in ? "CASH IN" : "CASH OUT") << logvariant(task.toLogMap());
    // A missing or unreadable amount is refused here: nothing goes to the register then.
    ErrorCode parseError = Ok;
    const FixNumber amount = FormatUtils::parseSumm(KEY_CASH, task.params(), 2, &parseError);
    if (parseError != Ok)
        return CoreApiResult(parseError);
    const QString externalId = task.externalId();
    PrintDocWatcher *watcher = data_->printDocWatcher();
    const qint32 kind = qint32(task.operation());
    if (!watcher)
        return CoreApiResult(fromRepCode(in ? fs_->cashIn(amount) : fs_->cashOut(amount)));
    if (externalId.isEmpty()) {
        // The count of a recorded operation whose answer was lost no longer tells once this
        // one goes to the register.
        if (!watcher->overtakeCashOperations(kind, QString()))
            return CoreApiResult::failure(ErrInternalStorage);
        return CoreApiResult(fromRepCode(in ? fs_->cashIn(amount) : fs_->cashOut(amount)));
    }

    // Under an external id the operation is recorded before it goes to the register, so that
    // a repeat answers the first result and never moves the drawer twice.
    WhatcherDb::CashOperation operation;
    bool found = false;
    if (!watcher->findCashOperation(externalId, operation, found))
        return CoreApiResult::failure(ErrInternalStorage);
    if (found && (operation.kind != kind || operation.sum != amount.value()))
        return CoreApiResult::failure(ErrDuplicateExternalId);
    if (found && operation.answered) {
        qWarning().noquote() << "CASH REPEAT" << logInput(externalId) << operation.result;
        return CoreApiResult(ErrorCode(operation.result));
    }

    // The register's count of operations of this kind tells afterwards whether it made one.
    CashStatusData drawer;
    const ErrorCode read = fromRepCode(fs_->readCashStatus(drawer));
    if (read != Ok)
        return CoreApiResult(read);
    const qint32 count = qint32(in ? drawer.totalIntroductions() : drawer.totalPayouts());
    if (found && count != operation.countBefore) {
        // Recorded, but its answer was lost (a kill, the lost link). Made only when the count
        // moved by exactly one and no other operation of the kind went out since; any other
        // count cannot tell, and the repeat sends nothing: the record waits as it is.
        const bool made = operation.countBefore != WhatcherDb::COUNT_UNKNOWN
                          && quint16(operation.countBefore + 1) == quint16(count);
        if (!made) {
            qWarning().noquote() << "CASH OUTCOME UNKNOWN" << logInput(externalId)
                                 << operation.countBefore << count;
            return CoreApiResult::notStarted();
        }
        qWarning().noquote() << "CASH MADE BEFORE" << logInput(externalId);
        watcher->setCashOperationResult(externalId, qint32(Ok));
        return CoreApiResult(Ok);
    }
    if (!found) {
        operation.externalId = externalId;
        operation.kind = kind;
        operation.sum = amount.value();
        operation.countBefore = count;
        if (!watcher->recordCashOperation(operation))
            return CoreApiResult::failure(ErrInternalStorage);
    }
    if (!watcher->overtakeCashOperations(kind, externalId))
        return CoreApiResult::failure(ErrInternalStorage);
    const ErrorCode code = fromRepCode(in ? fs_->cashIn(amount) : fs_->cashOut(amount));
    // Without the register's answer the operation stays open: its repeat asks the count.
    if (code != ErrorCode(fs::REP_NO_LINK))
        watcher->setCashOperationResult(externalId, qint32(code));
    return CoreApiResult(code);
}
