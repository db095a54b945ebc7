/*
 * Sends shift, cash, archive and report requests to the daemon and turns each answer into the
 * signal of its operation. Public slots differ mainly in operation, parameters and print options;
 * they pass through a few shared helpers that end in either startTask with sessionRequest or in
 * sendDocument. Answers meet again in processResult, where three local functions cover the common
 * patterns: a document made, an archive record found, and statistics turned into HTML. Counters
 * and operations not named there are left to the base class.
 */
#include "handlers/reportscorehandler.h"

#include "data/cashboxstatus.h"
#include "docs/xreport.h"
#include "utils/appdirectories.h"
#include "wrappers/cashboxstatuswrapper.h"

#include <QDateTime>

namespace {

const QString KEY_CASH = QStringLiteral("cash");
const QString KEY_FD = QStringLiteral("fd");
const QString KEY_NUMBER = QStringLiteral("number");

} // namespace

// The first marker takes the time stamp and the second the register's serial, as offlineFileName
// fills them in that order.
const QString ReportsCoreHandler::OFFLINE_FILE_PATTERN = QStringLiteral("offline_%1_%2.bin");
// Runs down to milliseconds, so that exports made within one second still get different names: a
// time of 14:07:09.042 ends the stamp with 140709042.
const QString ReportsCoreHandler::OFFLINE_STAMP_FORMAT = QStringLiteral("yyyyMMdd_hhmmsszzz");

ReportsCoreHandler::ReportsCoreHandler(QObject *parent)
    : BaseCoreHandler(parent),
      status_(new CashboxStatusWrapper(this))
{}

ReportsCoreHandler::~ReportsCoreHandler() = default;

void ReportsCoreHandler::request(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                                 const std::function<void(CoreTransaction &)> &options, bool busy)
{
    if (busy)
        emit showBusy(true);
    // Everything is captured by value, because the parameters are references and the caller's
    // objects may be gone by the time the task runs.
    startTask([this, operation, params, options]() {
        return sessionRequest(operation, params, options);
    });
}

// Takes the shift opening and closing and the cash operations, the kinds whose ids
// FiscalDocumentIds keeps while their outcome is unknown. They go through sendDocument as receipts
// do; the other operations here use request.
void ReportsCoreHandler::document(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                                  const std::function<void(CoreTransaction &)> &options, bool busy)
{
    if (busy)
        emit showBusy(true);
    sendDocument(operation, params, options);
}

void ReportsCoreHandler::cashOperation(CoreApiConst::RemoteCommand operation, const FixNumber &sum)
{
    // The map form {"rm", "value"}: the daemon reads it exactly, whatever the locale.
    document(operation, QVariantMap{{KEY_CASH, sum.toMap()}},
             [](CoreTransaction &transaction) { transaction.setPrintResult(true); });
}

void ReportsCoreHandler::introduction(const FixNumber &sum)
{
    cashOperation(CoreApiConst::OpCashIn, sum);
}

void ReportsCoreHandler::payout(const FixNumber &sum)
{
    cashOperation(CoreApiConst::OpCashOut, sum);
}

void ReportsCoreHandler::openCycle(const QVariantMap &map)
{
    document(CoreApiConst::OpOpenCycle, map,
             [](CoreTransaction &transaction) { transaction.setPrintResult(true); });
}

// Differs from openCycle only in printing nothing; the answer to either comes back as cycleOpened.
void ReportsCoreHandler::openCycleSilent(const QVariantMap &map)
{
    document(CoreApiConst::OpOpenCycle, map,
             [](CoreTransaction &transaction) { transaction.setPrintResult(false); });
}

void ReportsCoreHandler::closeCycle(const QVariantMap &map, bool brief)
{
    document(CoreApiConst::OpCloseCycle, map, [brief](CoreTransaction &transaction) {
        // Both options are set on the transaction, not in the map, so the shift's parameters stay
        // the same whether the receipt is brief or printed.
        transaction.setBriefReceipt(brief);
        transaction.setPrintResult(true);
        transaction.setTimeout(CYCLE_CLOSE_TIMEOUT_MS);
    });
}

void ReportsCoreHandler::closeCycleSilent(const QVariantMap &map, bool brief)
{
    // No busy signal of its own (the one of startTask still comes) and no time-out.
    document(
        CoreApiConst::OpCloseCycle, map,
        [brief](CoreTransaction &transaction) {
            transaction.setBriefReceipt(brief);
            transaction.setPrintResult(false);
        },
        false);
}

// The silent flag is turned round for the daemon: silent true becomes a print result of false.
void ReportsCoreHandler::calcReport(const QVariantMap &map, bool brief, bool silent)
{
    request(CoreApiConst::OpCalcReport, map, [brief, silent](CoreTransaction &transaction) {
        transaction.setBriefReceipt(brief);
        transaction.setPrintResult(!silent);
    });
}

void ReportsCoreHandler::closeFs(const QVariantMap &map)
{
    // The empty braces make an empty std::function, meaning that no options are set. Calling such
    // a function would throw, so code that uses options has to test it first.
    request(CoreApiConst::OpCloseFs, map, {});
}

// Builds a map with the single entry that names the document wanted. For example, findDoc(125,
// true) sends {"fd": 125} with printing off. The number is passed on without a range check.
void ReportsCoreHandler::archiveRequest(CoreApiConst::RemoteCommand operation, const QString &key,
                                        qint32 number, bool silent)
{
    request(operation, QVariantMap{{key, number}},
            [silent](CoreTransaction &transaction) { transaction.setPrintResult(!silent); });
}

void ReportsCoreHandler::findDoc(qint32 fd, bool silent)
{
    archiveRequest(CoreApiConst::OpFindFsDocument, KEY_FD, fd, silent);
}

void ReportsCoreHandler::ofdTicket(qint32 fd, bool silent)
{
    archiveRequest(CoreApiConst::OpFindOfdTicket, KEY_FD, fd, silent);
}

void ReportsCoreHandler::tlvDoc(qint32 fd, bool silent)
{
    archiveRequest(CoreApiConst::OpTlvDocument, KEY_FD, fd, silent);
}

// Registration documents are picked by the "number" key, while the other archive look-ups use
// "fd".
void ReportsCoreHandler::regDocFromFs(qint32 num, bool silent)
{
    archiveRequest(CoreApiConst::OpRegArchiveDocument, KEY_NUMBER, num, silent);
}

void ReportsCoreHandler::regTlvDocFromFs(qint32 num, bool silent)
{
    archiveRequest(CoreApiConst::OpRegArchiveTlvDocument, KEY_NUMBER, num, silent);
}

// Sends no parameters and leaves the print option untouched; only the brief flag is set.
void ReportsCoreHandler::report(CoreApiConst::RemoteCommand operation, bool brief)
{
    request(operation, QVariantMap(),
            [brief](CoreTransaction &transaction) { transaction.setBriefReceipt(brief); });
}

void ReportsCoreHandler::xReport(bool brief)
{
    report(CoreApiConst::OpXReport, brief);
}

void ReportsCoreHandler::fsReport(bool brief)
{
    report(CoreApiConst::OpFsReport, brief);
}

QString ReportsCoreHandler::offlineFileName(const QDateTime &stamp, const QString &serial)
{
    // The stamp is filled in first, and since it holds only digits and an underscore it cannot
    // bring in a marker that the second arg would replace. The serial goes last, so its text is
    // never searched for markers.
    return OFFLINE_FILE_PATTERN.arg(stamp.toString(OFFLINE_STAMP_FORMAT)).arg(serial);
}

void ReportsCoreHandler::offlineReports()
{
    emit showBusy(true);
    startTask([this]() {
        // The time and the serial are read when the options are applied to the transaction, not
        // when the slot is called.
        return sessionRequest(CoreApiConst::OpGetOfflineNotifications, QVariantMap(),
                              [this](CoreTransaction &transaction) {
                                  // The daemon names the file after the external id; the
                                  // unique id does not depend on it.
                                  transaction.setExternalId(
                                      offlineFileName(QDateTime::currentDateTime(),
                                                      status_->status().regData().serial()));
                              });
    });
}

QString ReportsCoreHandler::offlineReportsPath()
{
    return QStringLiteral("file://") + AppDirectories().offlineNotifications()
           + QStringLiteral("/");
}

void ReportsCoreHandler::processResult(const CoreTransaction &transaction,
                                       const CoreApiResult &result)
{
    // The counters are the base's alone: it reports their failure and ends the busy state, so
    // that the shift close and statistics dialogs show one box for one failed request.
    if (transaction.operation() == CoreApiConst::OpGetCounters) {
        BaseCoreHandler::processResult(transaction, result);
        return;
    }
    qWarning() << boolText(result.isOk());
    // Covers all operations but the counters, including those that default hands to the base
    // below.
    if (!result.isOk())
        emit error(result.descr());
    emit showBusy(false);
    const bool ok = result.isOk();
    // The functions below hold this copy by reference, which is sound because they are called only
    // before processResult returns.
    const QVariantMap data = result.data();
    // Sends the document first and the operation's own signal after it, so that a dialog closing
    // on the second does not miss the first. A failed answer sends neither. The parentheses around
    // this->*done are needed, since a call binds tighter than the member pointer.
    const auto documentThen = [this, ok, &data](void (ReportsCoreHandler::*done)()) {
        if (!ok)
            return;
        emit documentCreated(data);
        emit(this->*done)();
    };
    // For look-ups in the archive: reportIsReady comes first and carries no data, then the
    // operation's own signal brings the record found. Unlike documentThen, it does not send
    // documentCreated.
    const auto archiveThen = [this, ok,
                              &data](void (ReportsCoreHandler::*done)(const QVariantMap &)) {
        if (!ok)
            return;
        emit reportIsReady();
        emit(this->*done)(data);
    };
    // The type tells XReport which statistics to lay out, the shift's or those of the fiscal
    // storage. Both reports end in the same xReportSuccess signal.
    const auto statistics = [this, ok, &data](fdf::DocType type) {
        if (!ok)
            return;
        emit documentCreated(data);
        QString html;
        {
            XReport report(type, nullptr);
            report.parseMap(data);
            html = report.toHtml();
        }
        emit xReportSuccess(html);
    };
    switch (transaction.operation()) {
    case CoreApiConst::OpOpenCycle:
        documentThen(&ReportsCoreHandler::cycleOpened);
        return;
    case CoreApiConst::OpCloseCycle:
        documentThen(&ReportsCoreHandler::cycleClosed);
        return;
    case CoreApiConst::OpCalcReport:
        documentThen(&ReportsCoreHandler::calcReportReady);
        return;
    case CoreApiConst::OpCloseFs:
        documentThen(&ReportsCoreHandler::fsClosed);
        return;
    case CoreApiConst::OpCashIn:
    // The answer's data is not passed on: cash operations send no documentCreated.
    case CoreApiConst::OpCashOut:
        // Failed or not, the cash dialog closes after the error is shown.
        emit cashOpSuccess();
        return;
    case CoreApiConst::OpFindFsDocument:
        archiveThen(&ReportsCoreHandler::findDocSuccess);
        return;
    case CoreApiConst::OpFindOfdTicket:
        archiveThen(&ReportsCoreHandler::ofdTicketSuccess);
        return;
    case CoreApiConst::OpTlvDocument:
        archiveThen(&ReportsCoreHandler::tlvDocSuccess);
        return;
    case CoreApiConst::OpRegArchiveDocument:
        archiveThen(&ReportsCoreHandler::regDocFromFsSuccess);
        return;
    case CoreApiConst::OpRegArchiveTlvDocument:
        archiveThen(&ReportsCoreHandler::regTlvDocFromFsSuccess);
        return;
    case CoreApiConst::OpXReport:
        statistics(fdf::DocCycleStatistics);
        return;
    case CoreApiConst::OpFsReport:
        statistics(fdf::DocFsStatistics);
        return;
    default:
        // The base handles the export's answer first, so offlineReportsSaved is sent only after
        // that work is done, and only for a good answer.
        BaseCoreHandler::processResult(transaction, result);
        // A caller can tell a finished export from a silent one.
        if (transaction.operation() == CoreApiConst::OpGetOfflineNotifications && ok)
            emit offlineReportsSaved();
    }
}
