/*
 * Answers the requests for the statistics of the current shift and of the whole storage, both
 * through statisticsReport, which a flag steers to one set of counters or the other. Registration,
 * storage status, model and counters are gathered first, then laid into an XReport together with
 * what the request brought, and that one object yields both the printout and the answer's map.
 * Nothing is printed unless the counters were read and their cycle is not 0.
 */
#include "processing/reportscontroller.h"

#include "data/regdata.h"
#include "docs/basedoc.h"
#include "docs/xreport.h"
#include "fr/frwrapper.h"
#include "fs/fscounters.h"
#include "fs/fsfullstatus.h"
#include "print/printdocumentformatter.h"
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
    // Name and INN come from one source together: a request that names a cashier brings its own
    // INN field, even an empty one, so one person's name is never paired with another's INN.
    if (!incoming.cashier().isEmpty()) {
        report.setCashier(incoming.cashier());
        report.setCashierInn(incoming.cashierInn());
    } else {
        report.setCashier(cashier.name());
        report.setCashierInn(cashier.inn());
    }
    // Here the request wins, while in reg it only fills a gap. With address A in the registration
    // and B in the request, the report carries B and the reg given to the formatter keeps A.
    report.setAddress(incoming.address().isEmpty() ? reg.address() : incoming.address());
    report.setPlace(incoming.place().isEmpty() ? reg.place() : incoming.place());

    const PrintDocumentFormatter formatter(reg, this);
    const TextPrinterDocument printout = formatter.xreport(report, task.briefReceipt());
    // The printout is laid out even when no print is asked for. A failed print changes only the
    // code: the map is still returned.
    const int printed = task.printResult() ? printDocument(printout) : Ok;
    if (shift)
        qWarning().noquote() << "X REPORT EXTERNAL" << boolText(task.toExt());
    return CoreApiResult(ErrorCode(printed), QString(),
                         task.toExt() ? report.toExternalMap() : report.toMap());
}
