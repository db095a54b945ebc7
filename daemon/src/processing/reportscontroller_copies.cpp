// The copies of the document archive, and the look-up by external id through which a till
// learns what became of a document or cash operation it asked for: answered as a repeat of the
// request would be, without making anything.
#include "processing/reportscontroller.h"

#include "data/cashstatusdata.h"
#include "data/regdata.h"
#include "db/docsdb.h"
#include "docs/basedoc.h"
#include "fr/frwrapper.h"
#include "fs/fsarchivereportbase.h"
#include "processing/operationtable.h"
#include "processing/printdocwatcher.h"
#include "processing/processingdatawrapper.h"
#include "utils/appdirectories.h"
#include "utils/fixedmath.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

using namespace CoreApiConst;

namespace {

const QString KEY_CASH_KIND = QStringLiteral("operation");
const QString KEY_CASH_SUM = QStringLiteral("sum");
const QString KEY_CASH_DT = QStringLiteral("dt");
const QString CASH_IN = QStringLiteral("cashIn");
const QString CASH_OUT = QStringLiteral("cashOut");
const QString CASH_DT_FORMAT = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// The text is looked up in FrWorkingThread's translation context, as a free function has no tr()
// of its own: with another context or source string the translation would no longer be found.
CoreApiResult lookUpDenied(const QString &externalId)
{
    qWarning().noquote() << "COPY DOCUMENT" << logInput(externalId)
                         << "refused: no right to the operation made under the id";
    return CoreApiResult(
        ErrAccessDenied,
        QCoreApplication::translate("FrWorkingThread", "Доступ запрещен. Не достаточно прав"));
}

CoreApiResult notMade(const QString &externalId, const char *why)
{
    qWarning().noquote() << "COPY DOCUMENT" << logInput(externalId) << why;
    return CoreApiResult(ErrFsNoData);
}

} // namespace

const QString ReportsController::KEY_CASH_OPERATION = QStringLiteral("cashOperation");

// Goes by the presence of the keys, not by their values. With "number" 0 beside an external id the
// copy counts as one by number: copyDocument leaves the id unread, finds 0 and an empty id, and
// refuses the request.
bool ReportsController::isByExternalId(const QVariantMap &params)
{
    return !params.contains(KEY_FD) && !params.contains(KEY_NUMBER);
}

// By number, the archive is asked first and the storage second; by id, the request leaves for
// lookUp and never falls back on tlvDocument, as there is no number to read by. The cashier
// matters only on the way by id.
CoreApiResult ReportsController::copyDocument(const CoreTransaction &task, const Cashier &cashier)
{
    CoreApiResult result;
    if (!checkState(task, result))
        return result;
    const QVariantMap params = task.params();
    const bool byId = isByExternalId(params);
    const qint64 number = byId ? 0 : documentNumber(params);
    const QString externalId = byId ? params.value(KEY_EXTERNAL_ID).toString() : QString();
    qWarning().noquote() << "COPY DOCUMENT" << number << logvariant(task.toLogMap());
    if (number == 0 && externalId.isEmpty())
        return CoreApiResult(ErrBadFiscalDocument, tr("Не указан номер документа"));
    if (byId)
        return lookUp(task, cashier, externalId);

    BaseDoc *doc = nullptr;
    {
        // Read-only, and closed as soon as the document is loaded.
        DocsDb db(data_->getRegData(false).regNumber(), false);
        doc = db.loadDocument(quint32(number));
    }
    if (!doc) {
        // Not archived: the storage still has it, read back from its records.
        CoreTransaction tlvTask = task;
        tlvTask.setOperation(OpTlvDocument);
        return tlvDocument(tlvTask);
    }
    return archivedCopy(task, doc);
}

// Takes the document over: it is released here, so the caller must not touch it after the call.
// The fiscal sign is completed first, because both the printout and the answer's map are made from
// the document as it then stands.
CoreApiResult ReportsController::archivedCopy(const CoreTransaction &task, BaseDoc *doc)
{
    doc->setIsCopy(true);
    if (doc->fiscalCode() == 0) {
        // The archive keeps no fiscal sign: the storage's own record of the document has it.
        PFsArchiveReportBase stored;
        const fs::RepCode code =
            fs_->findDocument(qint32(doc->docNumber()), stored, QStringList(), false);
        // A sign that cannot be read does not stop the copy: it is logged, the sign stays 0, and
        // the copy is still printed and answered. A success code without a document counts as not
        // read too.
        if (code == fs::REP_OK && stored)
            doc->setFiscalCode(stored->fiscalCode());
        else
            qWarning().noquote() << "COPY DOCUMENT" << doc->docNumber()
                                 << "fiscal sign not read:" << CoreApiResult::errorText(code);
    }
    const int code = task.printResult() ? printStored(task, doc, false) : Ok;
    // The map is built before the document is released, and it is returned even when the print
    // failed: the code alone tells of the failure.
    const CoreApiResult answer(ErrorCode(code), QString(),
                               task.toExt() ? doc->toExternalMap() : doc->toMap());
    doc->deleteLater();
    return answer;
}

// Asks the sources in a fixed order and ends at the first that settles the id: this registration's
// archive, the print watcher's row, the cash table, the archives of other registrations. When one
// of the first three cannot be read, the answer is a failure and not ErrFsNoData: a till told that
// nothing was made could have the same thing made twice.
CoreApiResult ReportsController::lookUp(const CoreTransaction &task, const Cashier &cashier,
                                        const QString &externalId)
{
    const RegData reg = data_->getRegData(false);
    BaseDoc *doc = nullptr;
    bool unreadable = false;
    {
        DocsDb db(reg.regNumber(), false);
        doc = db.loadDocumentByExternalId(externalId, &unreadable);
    }
    if (doc) {
        std::unique_ptr<BaseDoc> held(doc);
        // The right depends on the type of what was found, so it can be checked only once the
        // document is loaded. Until release() passes it to archivedCopy, held owns the document
        // and deletes it on both early returns.
        if (!OperationTable::mayLookUp(cashier, &OperationTable::rowOfArchivedType(doc->type())))
            return lookUpDenied(externalId);
        // Archived under this registration by another storage (a storage replaced): its repeat
        // is refused so, and the storage the link has holds nothing of it.
        const QString fsNumber = data_->watcherFsNumber();
        // Refused only when both numbers are known and differ: with either one empty nothing
        // points to another storage, and the copy goes on.
        if (!doc->fsNumber().isEmpty() && !fsNumber.isEmpty() && doc->fsNumber() != fsNumber) {
            qCritical().noquote() << "COPY DOCUMENT" << logInput(externalId)
                                  << "made on another storage" << doc->fsNumber();
            return PrintDocWatcher::madeOnOtherStorage(doc->fsNumber());
        }
        return archivedCopy(task, held.release());
    }
    if (unreadable) {
        qCritical().noquote() << "COPY DOCUMENT" << logInput(externalId) << "archive not read";
        return CoreApiResult::failure(ErrInternalStorage);
    }

    PrintDocWatcher *watcher = data_->printDocWatcher();
    if (watcher) {
        CoreApiResult answer;
        if (keptDocument(task, cashier, externalId, answer))
            return answer;
        WhatcherDb::CashOperation cash;
        bool found = false;
        if (!watcher->findCashOperation(externalId, cash, found)) {
            qCritical().noquote() << "COPY DOCUMENT" << logInput(externalId)
                                  << "cash operations not read";
            return CoreApiResult::failure(ErrInternalStorage);
        }
        if (found) {
            if (!OperationTable::mayLookUp(cashier, &OperationTable::row(quint32(cash.kind))))
                return lookUpDenied(externalId);
            return cashOutcome(cash);
        }
    }
    const std::unique_ptr<BaseDoc> other(otherArchiveDocument(externalId, reg.regNumber()));
    if (other) {
        if (!OperationTable::mayLookUp(cashier, &OperationTable::rowOfArchivedType(other->type())))
            return lookUpDenied(externalId);
        return PrintDocWatcher::madeOnOtherStorage(other->fsNumber());
    }
    // Nothing was found, so there is no operation whose right could be asked for: the null row
    // leaves the decision to mayLookUp, before the till learns that the id is unknown.
    if (!OperationTable::mayLookUp(cashier, nullptr))
        return lookUpDenied(externalId);
    return notMade(externalId, "no document made");
}

// True ends the look-up, with a read failure or a refusal in the answer as much as with a
// document; false sends lookUp on to the cash table. The print watcher must exist: lookUp checks
// it before the call.
bool ReportsController::keptDocument(const CoreTransaction &task, const Cashier &cashier,
                                     const QString &externalId, CoreApiResult &answer)
{
    PrintDocWatcher *watcher = data_->printDocWatcher();
    WhatcherDb::Data row;
    bool found = false;
    if (!watcher->findRow(externalId, row, found)) {
        qCritical().noquote() << "COPY DOCUMENT" << logInput(externalId) << "watcher not read";
        answer = CoreApiResult::failure(ErrInternalStorage);
        return true;
    }
    // A request refused or failed made nothing.
    if (!found || row.status == WhatcherDb::StatusFailed)
        return false;
    if (!OperationTable::mayLookUp(cashier, &OperationTable::row(quint32(row.transactionType)))) {
        answer = lookUpDenied(externalId);
        return true;
    }
    // Not in the archive the link's registration has: the answer its repeat gets, a document
    // of another storage refused as such, one not settled yet with the lost link or 63.
    CoreTransaction repeat;
    repeat.setExternalId(externalId);
    // The operation is the one kept in the row, not the look-up's own, so that the watcher is
    // asked about the request first made under the id.
    repeat.setOperation(RemoteCommand(row.transactionType));
    CoreApiResult stored;
    if (!watcher->find(repeat, stored)) {
        qCritical().noquote() << "COPY DOCUMENT" << logInput(externalId) << "watcher not read";
        answer = CoreApiResult::failure(ErrInternalStorage);
        return true;
    }
    qWarning().noquote() << "COPY DOCUMENT" << logInput(externalId) << "answered as its repeat"
                         << stored.result();
    answer = stored.isOk() ? CoreApiResult(
                 stored.result(), stored.descr(),
                 PrintDocWatcher::answerMap(stored.data(), task.toExt(), data_->watcherRegData()))
                           : stored;
    return true;
}

// A result kept in the table settles the matter without asking the register. Otherwise the
// register's present count is held against the row, with three outcomes: made, not made, or
// neither proven, which is answered as a failure and not as a guess.
CoreApiResult ReportsController::cashOutcome(const WhatcherDb::CashOperation &cash)
{
    if (cash.answered) {
        if (cash.result != qint32(Ok))
            return notMade(cash.externalId, "cash operation not made");
        return cashMade(cash);
    }
    // Its answer was lost: the register's count of operations of the kind tells, as it tells
    // the repeat. It is read, nothing else is sent.
    CashStatusData drawer;
    const fs::RepCode read = fs_->readCashStatus(drawer);
    // A count that cannot be read tells nothing: the daemon cannot tell yet.
    if (read != fs::REP_OK) {
        failure("COPY DOCUMENT CASH STATUS", read);
        return CoreApiResult(fs::replyUntrusted(read) ? ErrNoLink : ErrInternalStorage);
    }
    const qint32 count =
        qint32(cash.kind == qint32(OpCashIn) ? drawer.totalIntroductions() : drawer.totalPayouts());
    if (cash.madeAt(count)) {
        PrintDocWatcher *watcher = data_->printDocWatcher();
        // The outcome is kept while the count still proves it, since later operations of the same
        // kind move the count. A failed write is only logged: the operation was made all the same.
        if (!watcher->setCashOperationResult(cash.externalId, qint32(Ok)))
            qWarning().noquote() << "COPY DOCUMENT" << logInput(cash.externalId)
                                 << "cash operation's result not kept";
        return cashMade(cash);
    }
    if (cash.notMadeAt(count))
        return notMade(cash.externalId, "cash operation recorded, never made");
    qWarning().noquote() << "COPY DOCUMENT" << logInput(cash.externalId) << "cash outcome unknown"
                         << cash.countBefore << count;
    return CoreApiResult::failure(ErrInternalStorage);
}

CoreApiResult ReportsController::cashMade(const WhatcherDb::CashOperation &cash)
{
    qWarning().noquote() << "COPY DOCUMENT" << logInput(cash.externalId) << "cash operation made";
    const QVariantMap operation{{KEY_CASH_KIND, cash.kind == qint32(OpCashIn) ? CASH_IN : CASH_OUT},
                                {KEY_CASH_SUM, fixedmath::money(cash.sum).toString()},
                                {KEY_CASH_DT, cash.dt.toString(CASH_DT_FORMAT)}};
    return CoreApiResult(Ok, QString(),
                         {{KEY_EXTERNAL_ID, cash.externalId}, {KEY_CASH_OPERATION, operation}});
}

BaseDoc *ReportsController::otherArchiveDocument(const QString &externalId,
                                                 const QString &ownArchive)
{
    // The archives of earlier registrations keep their documents after the print watcher has
    // forgotten their ids: such a document was made, on the storage it names.
    static const QRegularExpression ARCHIVE_NAME(QStringLiteral("^[0-9]{1,20}$"));
    // Tries the files in name order and stops at the first that holds the id, so the same set of
    // files gives the same answer each time. A folder without such files gives null.
    const QDir folder(AppDirectories().dbPath());
    const QStringList files = folder.entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QString name = QFileInfo(file).completeBaseName();
        // Only a base name of 1 to 20 digits is taken for an archive: 0012345678.db is opened,
        // settings.db is not. The own number is trimmed because a name of digits alone never
        // equals one with spaces round it, and the archive lookUp has already read would be opened
        // again.
        if (!ARCHIVE_NAME.match(name).hasMatch() || name == ownArchive.trimmed())
            continue;
        bool unreadable = false;
        BaseDoc *found = nullptr;
        {
            DocsDb db(name, false);
            found = db.loadDocumentByExternalId(externalId, &unreadable);
        }
        if (unreadable)
            qWarning().noquote() << "COPY DOCUMENT archive" << name << "not read";
        if (!found)
            continue;
        qCritical().noquote() << "COPY DOCUMENT" << logInput(externalId)
                              << "made under registration" << name << "storage"
                              << found->fsNumber();
        if (found->fsNumber().isEmpty())
            found->setFsNumber(name);
        return found;
    }
    return nullptr;
}
