#include "processing/reportscontroller.h"

#include "data/regdata.h"
#include "db/docsdb.h"
#include "docs/basedoc.h"
#include "docs/xreport.h"
#include "fr/frwrapper.h"
#include "fs/fscounters.h"
#include "fs/fsfullstatus.h"
#include "print/printdocumentformatter.h"
#include "processing/printdocwatcher.h"
#include "processing/processingdatawrapper.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QDebug>

using namespace CoreApiConst;

namespace {

// Counters kinds of the storage's counters command.
constexpr quint8 COUNTERS_SHIFT = 0;
constexpr quint8 COUNTERS_STORAGE = 1;

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

CoreApiResult ReportsController::copyDocument(const CoreTransaction &task)
{
    CoreApiResult result;
    if (!checkState(task, result))
        return result;
    const QVariantMap params = task.params();
    qint64 number = 0;
    QString externalId;
    if (params.contains(KEY_FD) || params.contains(KEY_NUMBER))
        number = documentNumber(params);
    else
        externalId = params.value(KEY_EXTERNAL_ID).toString();
    qWarning().noquote() << "COPY DOCUMENT" << number << logvariant(task.toLogMap());
    if (number == 0 && externalId.isEmpty())
        return CoreApiResult(ErrBadFiscalDocument, tr("Не указан номер документа"));

    const RegData reg = data_->getRegData(false);
    BaseDoc *doc = nullptr;
    bool unreadable = false;
    {
        // Read-only, and closed as soon as the document is loaded.
        DocsDb db(reg.regNumber(), false);
        doc = number == 0 ? db.loadDocumentByExternalId(externalId, &unreadable)
                          : db.loadDocument(quint32(number));
    }
    if (!doc && number == 0)
        return notArchived(externalId, unreadable);
    if (!doc) {
        // Not archived: the storage still has it, read back from its records.
        CoreTransaction tlvTask = task;
        tlvTask.setOperation(OpTlvDocument);
        return tlvDocument(tlvTask);
    }

    doc->setIsCopy(true);
    if (doc->fiscalCode() == 0) {
        // The archive keeps no fiscal sign: the storage's own record of the document has it.
        PFsArchiveReportBase stored;
        const fs::RepCode code =
            fs_->findDocument(qint32(doc->docNumber()), stored, QStringList(), false);
        if (code == fs::REP_OK && stored)
            doc->setFiscalCode(stored->fiscalCode());
        else
            qWarning().noquote() << "COPY DOCUMENT" << doc->docNumber()
                                 << "fiscal sign not read:" << CoreApiResult::errorText(code);
    }
    const int code = task.printResult() ? printStored(task, doc, false) : Ok;
    const CoreApiResult answer(ErrorCode(code), QString(),
                               task.toExt() ? doc->toExternalMap() : doc->toMap());
    doc->deleteLater();
    return answer;
}

CoreApiResult ReportsController::notArchived(const QString &externalId, bool unreadable)
{
    // "Not made" only when known: the archive was read, and no document of the id waits to be
    // settled (its storage away, or its archive copy missing). Until then the answer is the
    // one its repeat gets.
    if (unreadable) {
        qCritical().noquote() << "COPY DOCUMENT" << logInput(externalId) << "archive not read";
        return CoreApiResult::failure(ErrInternalStorage);
    }
    PrintDocWatcher *watcher = data_->printDocWatcher();
    CoreApiResult pending;
    if (watcher && watcher->unsettled(externalId, pending)) {
        qWarning().noquote() << "COPY DOCUMENT" << logInput(externalId) << "not settled"
                             << pending.result();
        return pending;
    }
    qWarning().noquote() << "COPY DOCUMENT" << logInput(externalId) << "no document made";
    return CoreApiResult(ErrFsNoData);
}

CoreApiResult ReportsController::xreport(const CoreTransaction &task, const Cashier &cashier)
{
    return statisticsReport(task, cashier, true);
}

CoreApiResult ReportsController::fsreport(const CoreTransaction &task, const Cashier &cashier)
{
    return statisticsReport(task, cashier, false);
}

CoreApiResult ReportsController::statisticsReport(const CoreTransaction &task,
                                                  const Cashier &cashier, bool shift)
{
    const QVariantMap params = task.params();
    const BaseWorkIncoming incoming(params);
    if (shift)
        qWarning().noquote() << "X REPORT" << logvariant(logSafe(params))
                             << logvariant(logSafe(incoming.toMap()))
                             << logvariant(task.toLogMap());
    else
        qWarning().noquote() << "FS REPORT" << logvariant(logSafe(params))
                             << logvariant(logSafe(incoming.toMap()));

    // A copy completed from the request; the cached registration stays as it is.
    RegData reg = data_->getRegData(false);
    if (reg.address().isEmpty())
        reg.setAddress(incoming.address());
    if (reg.place().isEmpty())
        reg.setPlace(incoming.place());
    const FsFullStatus status = data_->updateFsStatus(
        shift ? ProcessingDataWrapper::FS_STATUS_ALL : ProcessingDataWrapper::FS_STATUS_MISSING);
    const ModelData model = data_->getModelData();

    FsCounters counters;
    const fs::RepCode code = fs_->getCounters(shift ? COUNTERS_SHIFT : COUNTERS_STORAGE, counters);
    if (code != fs::REP_OK)
        return CoreApiResult(fromRepCode(code));
    if (counters.cycle() == 0)
        return CoreApiResult(ErrFsNoData);

    XReport report(counters);
    report.setClientId(task.clientId());
    report.setExternalId(task.transactionId());
    report.setFooter(incoming.footer());
    report.setHeader(incoming.header());
    report.setModel(model);
    report.setRegData(reg);
    report.setStatus(status);
    report.setCashStatus(data_->getCashStatus());
    if (!incoming.cashier().isEmpty()) {
        report.setCashier(incoming.cashier());
        report.setCashierInn(incoming.cashierInn());
    } else {
        report.setCashier(cashier.name());
        report.setCashierInn(cashier.inn());
    }
    report.setAddress(incoming.address().isEmpty() ? reg.address() : incoming.address());
    report.setPlace(incoming.place().isEmpty() ? reg.place() : incoming.place());

    const PrintDocumentFormatter formatter(reg, this);
    const TextPrinterDocument printout = formatter.xreport(report, task.briefReceipt());
    const int printed = task.printResult() ? printDocument(printout) : Ok;
    if (shift)
        qWarning().noquote() << "X REPORT EXTERNAL" << boolText(task.toExt());
    return CoreApiResult(ErrorCode(printed), QString(),
                         task.toExt() ? report.toExternalMap() : report.toMap());
}
