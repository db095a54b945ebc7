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

// What the storage answers when a report is closed.
struct ReportReply
{
    quint16 cycle = 0;
    qint32 docNumber = 0;
    quint32 fiscalCode = 0;
    quint32 warnings = 0;
    quint32 notSentDocs = 0;
    QDate firstNotSentDate;
    // Whether the values came with the close's reply; else only the number and sign are known,
    // from the storage's archive.
    bool replied = true;
};

// One kind of shift report: its request and document, and what it does at each step of the
// road that ReceiptsController::makeReport runs for all of them.
template<class IncomingType, class DocType>
struct ReportKind
{
    using Incoming = IncomingType;
    using Doc = DocType;

    const char *name;
    // Refused up front while the cached storage status holds an error.
    bool needsSoundStatus;
    // The storage's check keys are renewed before the start; the outcome is printed when there
    // is something to tell, and never stops the report.
    bool renewsKeys;
    // The close names the shift, read afresh when the document is found in the archive; else
    // the shift is the cached status's and the read-back document carries its own.
    bool replyNamesShift;
    fs::RepCode (FsWrapper::*start)(const QDateTime &dt, bool print);
    Tlv::Stlv (*records)(const Incoming &incoming, const RegData &reg, const FsFullStatus &status);
    fs::RepCode (*commit)(FsWrapper &fs, const FsFullStatus &status, ReportReply &reply);
    // What the new document reads of the storage after the close; may be null.
    fs::RepCode (*newDocument)(Doc &doc, FsWrapper &fs);
    // The kind's own reply values, after the request's data and the registration; readBack
    // tells whether the storage's document was read back. May be null.
    void (*takeReply)(Doc &doc, const ReportReply &reply, const RegData &reg, bool readBack);
    TextPrinterDocument (*printout)(const PrintDocumentFormatter &formatter, const Doc &doc,
                                    bool brief);
    // The parts of the storage status read again at the end.
    int statusAfter;
};

// The three kinds, one row each.
const ReportKind<CycleOpenIncoming, CycleOpenDoc> CYCLE_OPEN{
    "CYCLE OPEN",
    true, // needsSoundStatus
    true, // renewsKeys
    true, // replyNamesShift
    &FsWrapper::cycleOpenStart,
    [](const CycleOpenIncoming &incoming, const RegData &reg, const FsFullStatus &) {
        return Tlv::Stlv(incoming.toTlv(reg));
    },
    [](FsWrapper &fs, const FsFullStatus &, ReportReply &reply) {
        return fs.cycleOpenCommit(reply.cycle, reply.docNumber, reply.fiscalCode);
    },
    nullptr,
    nullptr,
    [](const PrintDocumentFormatter &formatter, const CycleOpenDoc &doc, bool) {
        return formatter.cycleOpen(doc);
    },
    ProcessingDataWrapper::FS_STATUS_AFTER_DOCUMENT};

const ReportKind<CycleCloseIncoming, CycleCloseDoc> CYCLE_CLOSE{
    "CYCLE CLOSE",
    false, // needsSoundStatus
    false, // renewsKeys
    true, // replyNamesShift
    &FsWrapper::cycleCloseStart,
    [](const CycleCloseIncoming &incoming, const RegData &reg, const FsFullStatus &status) {
        // The shift's marking-check words, as the watcher database kept them.
        fdf::IncorrectLabelsFlags flags2112;
        fdf::IncorrectNotificationsFlags flags2113;
        WhatcherDb watcherDb(false);
        watcherDb.get2112And2113(status.cycle().cycle(), flags2112, flags2113);
        return incoming.toTlv(reg, quint32(flags2112.toInt()), quint32(flags2113.toInt()));
    },
    [](FsWrapper &fs, const FsFullStatus &, ReportReply &reply) {
        return fs.cycleCloseCommit(reply.cycle, reply.docNumber, reply.fiscalCode, reply.warnings);
    },
    [](CycleCloseDoc &doc, FsWrapper &fs) {
        // The drawer as the close left it.
        CashStatusData cash;
        const fs::RepCode code = fs.readCashStatus(cash);
        doc.setCashStatus(cash);
        return code;
    },
    [](CycleCloseDoc &doc, const ReportReply &reply, const RegData &, bool readBack) {
        // A read-back document carries its own warnings.
        if (!readBack && reply.replied)
            doc.setWarnings(reply.warnings);
    },
    [](const PrintDocumentFormatter &formatter, const CycleCloseDoc &doc, bool brief) {
        return formatter.cycleClose(doc, brief);
    },
    ProcessingDataWrapper::FS_STATUS_AFTER_DOCUMENT};

const ReportKind<CalcReportIncoming, CalcReportDoc> CALC_REPORT{
    "CALC REPORT",
    false, // needsSoundStatus
    false, // renewsKeys
    false, // replyNamesShift
    &FsWrapper::calcReportStart,
    [](const CalcReportIncoming &incoming, const RegData &reg, const FsFullStatus &) {
        return incoming.toTlv(reg);
    },
    [](FsWrapper &fs, const FsFullStatus &status, ReportReply &reply) {
        quint32 number = 0;
        const fs::RepCode code = fs.calcReportCommit(number, reply.fiscalCode, reply.notSentDocs,
                                                     reply.firstNotSentDate);
        reply.docNumber = qint32(number);
        reply.cycle = quint16(status.cycle().cycle());
        return code;
    },
    nullptr,
    [](CalcReportDoc &doc, const ReportReply &reply, const RegData &reg, bool) {
        // Without the reply the read-back document's own figures stand.
        if (reply.replied) {
            doc.setNotSendedDocs(reply.notSentDocs);
            doc.setFirstNotSendedDocDt(reply.firstNotSentDate);
        }
        doc.setOfflineMode(reg.getOfflineMode());
    },
    [](const PrintDocumentFormatter &formatter, const CalcReportDoc &doc, bool brief) {
        return formatter.calcReport(doc, brief);
    },
    ProcessingDataWrapper::FS_STATUS_AFTER_CALC_REPORT};

} // namespace

CoreApiResult ReceiptsController::openCycle(const CoreTransaction &task)
{
    return makeReport(task, CYCLE_OPEN);
}

CoreApiResult ReceiptsController::closeCycle(const CoreTransaction &task)
{
    return makeReport(task, CYCLE_CLOSE);
}

CoreApiResult ReceiptsController::calcReport(const CoreTransaction &task)
{
    return makeReport(task, CALC_REPORT);
}

template<class Kind>
CoreApiResult ReceiptsController::makeReport(const CoreTransaction &task, const Kind &kind)
{
    const QVariantMap params = task.params();
    const typename Kind::Incoming incoming(params);
    qWarning().noquote() << kind.name << logvariant(logSafe(params))
                         << logvariant(logSafe(incoming.toMap()));

    const RegData reg = data_->getRegData(false);
    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING);
    if (kind.needsSoundStatus && status.error() != 0)
        return CoreApiResult(ErrorCode(status.error()));

    quint32 expected = status.status().lastFd() + 1;
    DocWatcherScope scope(data_->printDocWatcher(), task, qint32(expected));
    if (!scope.initDocument())
        return scope.errorResult();

    const QDateTime startDt = QDateTime::currentDateTime();
    if (kind.renewsKeys) {
        TextPrinterDocument keysReport;
        updateKeys(keysReport);
        if (keysReport.size() > 0)
            printDocument(keysReport);
    }

    ErrorCode code = fromRepCode((fs_->*kind.start)(startDt, task.printResult()));
    if (code != Ok)
        return refuseStart(task, code);

    code = fromRepCode(fs_->sendDocumentStlv(kind.records(incoming, reg, status)));
    if (code != Ok) {
        fs_->cancelDocument();
        return CoreApiResult(code);
    }

    if (!scope.startFs()) {
        fs_->cancelDocument();
        return scope.errorResult();
    }

    ReportReply reply;
    code = fromRepCode(kind.commit(*fs_, status, reply));
    if (code == Ok && !isNextDocument(expected, reply.docNumber))
        code = ErrorCode(fs::REP_BAD_DATA);
    if (code != Ok) {
        // The storage may have made the document all the same: the reply may be what was lost.
        const CommitCheck failed = settleFailedCommit(task, code, scope, status.serial());
        if (failed.outcome != CommitCheck::Made)
            return failed.refusal(code);
        // The number and sign are the storage's own; the shift is the one it reports now, and
        // nothing else of the reply is taken.
        reply = ReportReply();
        reply.replied = false;
        reply.docNumber = failed.docNumber;
        reply.fiscalCode = failed.fiscalCode;
        reply.cycle = quint16(status.cycle().cycle());
        std::optional<CycleStatus> cycleStatus;
        if (kind.replyNamesShift && fs_->getCycleStatus(cycleStatus) == fs::REP_OK && cycleStatus)
            reply.cycle = quint16(cycleStatus->cycle());
    }

    qWarning().noquote() << kind.name << "cycle" << reply.cycle << "doc" << reply.docNumber
                         << "sign" << reply.fiscalCode << "warnings" << reply.warnings << "not sent"
                         << reply.notSentDocs << reply.firstNotSentDate.toString(Qt::ISODate);
    quint16 docType = 0;
    Tlv::Stlv readBack;
    const ErrorCode readCode =
        fromRepCode(fs_->readTlvDoc(quint32(reply.docNumber), docType, readBack));

    auto doc = std::make_unique<typename Kind::Doc>();
    const ErrorCode newCode =
        kind.newDocument ? fromRepCode(kind.newDocument(*doc, *fs_)) : ErrorCode(Ok);
    if (readCode == ErrorCode(fs::REP_NO_LINK) || newCode == ErrorCode(fs::REP_NO_LINK)) {
        // The storage made the document, and what it holds of it (its counters, the drawer)
        // was not read: an answer now would carry figures the storage does not hold. The row
        // waits as sent, and the restore on this storage reads them before it settles it.
        qCritical().noquote() << kind.name << "MADE" << reply.docNumber
                              << "LINK LOST BEFORE ITS FIGURES WERE READ";
        return CoreApiResult(ErrorCode(fs::REP_NO_LINK));
    }
    // The steps every report shares go through the common document.
    BaseWorkDoc &common = *doc;
    common.setTransactionIds(task);
    qWarning().noquote() << kind.name << "read back" << docType
                         << CoreApiResult::errorText(readCode);
    if (readCode == Ok) {
        common.parseTlvList(readBack, false);
        common.setFiscalCode(reply.fiscalCode);
        common.setDt(startDt);
        common.setDocNumber(quint32(reply.docNumber));
        if (kind.replyNamesShift)
            common.setCycle(reply.cycle);
        doc->parseFromIncoming(incoming, true);
        common.setRegData(reg, false);
    } else {
        qWarning().noquote() << CoreApiResult::errorText(readCode);
        doc->parseFromIncoming(incoming, true);
        common.setDt(startDt);
        common.setCycle(reply.cycle);
        common.setDocNumber(quint32(reply.docNumber));
        common.setFiscalCode(reply.fiscalCode);
        common.setFsNumber(status.serial());
        common.setRegData(reg, false);
    }
    if (kind.takeReply)
        kind.takeReply(*doc, reply, reg, readCode == Ok);

    TextPrinterDocument printable;
    {
        const PrintDocumentFormatter formatter(reg, this);
        printable = kind.printout(formatter, *doc, task.briefReceipt());
    }

    // As for receipts: the internal map in the row, done only once archived.
    scope.update(reply.docNumber, common.toMap(), printable);
    if (data_->saveDocument(doc.get(), task))
        scope.finalize(readCode);

    const QVariantMap map = task.toExt() ? common.toExternalMap() : common.toMap();
    qWarning().noquote() << kind.name << "DONE" << logvariant(logSafe(map));
    data_->updateFsStatus(kind.statusAfter);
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
    // A missing or unreadable amount, or one of 0 or less, is refused before anything is
    // recorded or sent: a negative one would move the drawer the other way.
    ErrorCode parseError = Ok;
    const FixNumber amount = FormatUtils::parseSumm(KEY_CASH, task.params(), 2, &parseError,
                                                    FormatUtils::DroppedRefused);
    if (parseError != Ok || amount.value() <= 0)
        return CoreApiResult::badSum(KEY_CASH);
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
        if (!operation.madeAt(count)) {
            qWarning().noquote() << "CASH OUTCOME UNKNOWN" << logInput(externalId)
                                 << operation.countBefore << count;
            return CoreApiResult::notStarted();
        }
        qWarning().noquote() << "CASH MADE BEFORE" << logInput(externalId);
        watcher->setCashOperationResult(externalId, qint32(Ok));
        return CoreApiResult(Ok);
    }
    // A sum the drawer's counters cannot hold is refused before it is recorded or sent.
    if (!drawer.fitsOperation(in, amount.value()))
        return CoreApiResult::badSum(KEY_CASH);
    if (found) {
        // Recorded but never made: it goes to the register now, as a first attempt would, if
        // the register's state allows it.
        CoreApiResult refusal;
        if (!checkDocumentState(task, refusal))
            return refusal;
    } else {
        operation.externalId = externalId;
        operation.kind = kind;
        operation.sum = amount.value();
        operation.countBefore = count;
        if (!watcher->recordCashOperation(operation))
            return CoreApiResult::failure(ErrInternalStorage);
    }
    if (!watcher->overtakeCashOperations(kind, externalId))
        return CoreApiResult::failure(ErrInternalStorage);
    const fs::RepCode reply = in ? fs_->cashIn(amount) : fs_->cashOut(amount);
    // Without a reply to trust (none came, or a garbled one) the register may have moved the
    // drawer: the operation stays open and is answered as the lost link, so that its repeat,
    // or a look-up of its id, asks the count.
    if (fs::replyUntrusted(reply))
        return CoreApiResult(ErrNoLink);
    const ErrorCode code = fromRepCode(reply);
    watcher->setCashOperationResult(externalId, qint32(code));
    return CoreApiResult(code);
}
