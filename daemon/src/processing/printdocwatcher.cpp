/*
 * Keeps a database row for each document request and settles rows left unfinished by asking the
 * fiscal storage whether it made the document. Most calls forward to the row database and copy its
 * error into lastError_ and lastErrorText_, so these describe the latest such call and must be
 * read before the next one. A restore picks a row, refuses it if it belongs to another storage,
 * compares it with the archived document of its number, then drops it or rebuilds the answer,
 * archives it through the host and updates the row. The outcome of the last restore is kept apart
 * in lastRestoreError_, which later row calls do not overwrite.
 */
#include "processing/printdocwatcher.h"

#include "data/cashstatusdata.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "data/receipt.h"
#include "data/regdata.h"
#include "db/basedocdbsaver.h"
#include "docs/calcreportdoc.h"
#include "docs/cycleclosedoc.h"
#include "docs/cycleopendoc.h"
#include "docs/fsclosedoc.h"
#include "docs/receiptdoc.h"
#include "docs/regdoc.h"
#include "docs/reregdoc.h"
#include "fr/frwrapper.h"
#include "print/printdocumentformatter.h"
#include "print/textprinterdocument.h"
#include "processing/docwatcherhost.h"
#include "processing/operationtable.h"
#include "utils/fixnumber.h"

#include <QDebug>
#include <QScopedPointer>

namespace {

// Keys of a document's internal map.
const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_FS_NUMBER = QStringLiteral("fsNumber");

// Archived and recorded times of one document differ by at most this much.
constexpr qint64 SAME_DOCUMENT_SECONDS = 90;

constexpr fs::RepCode REP_NOT_ENOUGH_CASH = fs::RepCode(0x128);
// In finishRestore this code alone opens the way to dropping a row for a missing document; every
// other failure keeps the row.
constexpr fs::RepCode REP_NO_DOCUMENT = fs::RepCode(0x508);

// Receipts and corrections are restored from the recorded request by restoreReceipt and are also
// matched by amount; other operations are rebuilt from the archived TLVs.
bool isReceiptOperation(qint32 operation)
{
    return operation == CoreApiConst::OpReceipt || operation == CoreApiConst::OpCorrection;
}

// Maps the type that readTlvDoc reports to an empty document owned by parent. A type not listed
// gives null, and finishRestore then leaves the row in place. Receipt types are absent because
// restoreReceipt creates those documents.
BaseDoc *createDocument(quint16 type, QObject *parent)
{
    switch (type) {
    case 1:
        return new RegDoc(parent);
    case 2:
        return new CycleOpenDoc(parent);
    case 5:
        return new CycleCloseDoc(parent);
    case 6:
        return new FsCloseDoc(parent);
    case 11:
        return new ReRegDoc(parent);
    case 21:
        return new CalcReportDoc(parent);
    default:
        return nullptr;
    }
}

} // namespace

// The row calls work with a null host, but then no storage or registration number is recorded and
// no row counts as another storage's. Restoring needs a host: it supplies the registration and
// takes the archive copy.
PrintDocWatcher::PrintDocWatcher(FsWrapper *fs, DocWatcherHost *host, QObject *parent)
    : QObject(parent),
      fs_(fs),
      db_(new WhatcherDb(true, this)),
      host_(host)
{}

PrintDocWatcher::~PrintDocWatcher() = default;

// Leaves an error even when the row is removed: the caller's restore has failed either way, and
// ErrNoRequestedData says that nothing of the request exists any more. A failed removal becomes
// ErrInternalStorage in place of the database's own code.
void PrintDocWatcher::dropRow(const QString &transactionId)
{
    if (remove(transactionId))
        setError(CoreApiConst::ErrNoRequestedData);
    else
        setError(CoreApiConst::ErrInternalStorage);
}

// Runs after successful calls too, so that a zero lastError_ clears what an earlier call left.
// Returns true when the database reports no error.
bool PrintDocWatcher::copyDbError()
{
    lastError_ = CoreApiConst::ErrorCode(db_->lastErrorCode());
    lastErrorText_ = db_->lastErrorText();
    return lastError_ == 0;
}

// A lookup can fail with no database error, which simply means no row. That case gets
// ErrNoRequestedData, so that the failure is not left with a zero code.
void PrintDocWatcher::setNoDataError()
{
    if (db_->lastErrorCode() != 0)
        copyDbError();
    else
        setError(CoreApiConst::ErrNoRequestedData);
}

// Makes the same choice as setNoDataError but writes it into the answer and leaves lastError_ as
// it was, so unsettledCode still sees the earlier failure.
void PrintDocWatcher::setNoRowResult(CoreApiResult &result) const
{
    const CoreApiConst::ErrorCode code = db_->lastErrorCode() != 0
                                             ? CoreApiConst::ErrorCode(db_->lastErrorCode())
                                             : CoreApiConst::ErrNoRequestedData;
    result =
        CoreApiResult::failure(code, db_->lastErrorCode() != 0 ? db_->lastErrorText() : QString());
}

void PrintDocWatcher::setError(CoreApiConst::ErrorCode code, const QString &text)
{
    lastError_ = code;
    lastErrorText_ = text;
}

void PrintDocWatcher::setError(CoreApiConst::ErrorCode code)
{
    setError(code, CoreApiResult::errorText(code));
}

// Storage codes are passed on under their own number, except 0x128, which is answered as
// ErrNotEnoughCash. Callers check for zero first, since a zero here would clear the error.
void PrintDocWatcher::setRepCodeError(fs::RepCode code)
{
    if (code == REP_NOT_ENOUGH_CASH)
        setError(CoreApiConst::ErrNotEnoughCash);
    else
        setError(CoreApiConst::ErrorCode(code), CoreApiResult::errorText(code));
}

// With a host the row also records the storage and registration numbers held now. isOfOtherStorage
// later compares them with the current ones, and it trims the current registration number, so the
// number must be trimmed here as well or the same registration would look different.
bool PrintDocWatcher::initDocument(const CoreTransaction &tr, qint32 docNumber)
{
    const bool ok = host_ ? db_->initDocument(tr, docNumber, host_->watcherFsNumber(),
                                              host_->watcherRegData().regNumber().trimmed())
                          : db_->initDocument(tr, docNumber);
    copyDbError();
    return ok;
}

bool PrintDocWatcher::startFs(const QString &transactionId)
{
    const bool ok = db_->startFs(transactionId);
    copyDbError();
    return ok;
}

bool PrintDocWatcher::update(const QString &transactionId, qint32 docNumber,
                             const QVariantMap &outgoing, const TextPrinterDocument &printable)
{
    const bool ok = db_->update(transactionId, docNumber, outgoing, printable);
    copyDbError();
    return ok;
}

bool PrintDocWatcher::finalize(const QString &transactionId, CoreApiConst::ErrorCode code)
{
    const bool ok = db_->finalize(transactionId, code);
    copyDbError();
    return ok;
}

bool PrintDocWatcher::hasNotPrinted()
{
    const bool ok = db_->hasNotPrinted();
    copyDbError();
    return ok;
}

// False also stands for a failed database read; lastError_ tells the two apart.
bool PrintDocWatcher::hasUnfinished()
{
    QString transactionId;
    return newestUnfinished(transactionId);
}

// Takes the first row of the database's list that is not of another storage, so "newest" rests on
// the order of that list. With ids C, B, A where C belongs to another storage, the result is B.
// The id is left empty when nothing is found.
bool PrintDocWatcher::newestUnfinished(QString &transactionId)
{
    transactionId.clear();
    QStringList ids;
    if (!db_->getNotPrintedExternalIds(ids)) {
        copyDbError();
        return false;
    }
    for (const QString &id : std::as_const(ids)) {
        WhatcherDb::Data data;
        // A row that cannot be read ends the search instead of being skipped: going on could
        // report an older row, or none, while this one is still unfinished.
        if (!db_->getIncoming(id, data)) {
            copyDbError();
            return false;
        }
        if (!isOfOtherStorage(data)) {
            transactionId = id;
            copyDbError();
            return true;
        }
    }
    copyDbError();
    return false;
}

bool PrintDocWatcher::hasUnarchived()
{
    const bool ok = db_->hasUnarchived();
    copyDbError();
    return ok;
}

bool PrintDocWatcher::remove(const QString &transactionId)
{
    const bool ok = db_->remove(transactionId);
    copyDbError();
    return ok;
}

void PrintDocWatcher::clean()
{
    if (db_)
        db_->clean();
}

bool PrintDocWatcher::findCashOperation(const QString &externalId,
                                        WhatcherDb::CashOperation &operation, bool &found)
{
    const bool ok = db_->findCashOperation(externalId, operation, found);
    copyDbError();
    return ok;
}

bool PrintDocWatcher::recordCashOperation(const WhatcherDb::CashOperation &operation)
{
    const bool ok = db_->recordCashOperation(operation);
    copyDbError();
    return ok;
}

bool PrintDocWatcher::setCashOperationResult(const QString &externalId, qint32 result)
{
    const bool ok = db_->setCashOperationResult(externalId, result);
    copyDbError();
    return ok;
}

bool PrintDocWatcher::overtakeCashOperations(qint32 kind, const QString &exceptExternalId)
{
    const bool ok = db_->overtakeCashOperations(kind, exceptExternalId);
    copyDbError();
    return ok;
}

// The database is asked only for operations whose first document must be printed before a repeat
// is answered. lastError_ is not updated here.
bool PrintDocWatcher::checkNotPrinted(const CoreTransaction &tr)
{
    if (OperationTable::row(tr.operation()).repeat != OperationRow::Repeat::PrintedFirst)
        return false;
    return db_->checkNotPrinted(tr);
}

// Only true is a proof. False also covers an operation without a comparison, a row that is missing
// or cannot be read, and an id recorded for a different operation, so it must not be taken to mean
// that the bodies match.
bool PrintDocWatcher::differsFromRecorded(const CoreTransaction &tr)
{
    const OperationRow::SignsSame signsSame = OperationTable::row(tr.operation()).signsSame;
    if (!signsSame)
        return false;
    WhatcherDb::Data data;
    if (!db_->getIncoming(tr.transactionId(), data)
        || data.transactionType != qint32(tr.operation()))
        return false;
    const RegData regData = host_ ? host_->watcherRegData() : RegData();
    return !signsSame(data.incoming, tr.params(), regData);
}

// Separates a missing row from a failed lookup: true with found false means there is no such id,
// while false means the database could not tell. The error stays in the database object and is not
// copied to lastError_.
bool PrintDocWatcher::findRow(const QString &transactionId, WhatcherDb::Data &data, bool &found)
{
    found = db_->getIncoming(transactionId, data);
    if (found || db_->lastErrorCode() == 0
        || db_->lastErrorCode() == qint32(CoreApiConst::ErrNoRequestedData))
        return true;
    return false;
}

// On a refusal the error is left in lastError_ as well as in the result, because
// refuseOtherStorage sets it first.
bool PrintDocWatcher::otherStorageRefusal(const WhatcherDb::Data &data, CoreApiResult &result)
{
    if (!refuseOtherStorage(data))
        return false;
    result = CoreApiResult::failure(lastError_, lastErrorText_);
    return true;
}

// The code is the one used for a missing row; only the text, which names the storage, tells a
// caller that the document exists elsewhere.
CoreApiResult PrintDocWatcher::madeOnOtherStorage(const QString &storage)
{
    return CoreApiResult::failure(CoreApiConst::ErrNoRequestedData,
                                  tr("Документ сделан на другом ФН (%1)").arg(storage));
}

// lastRestoreError_ is asked too because row calls made after the restore overwrite lastError_,
// and a lost link would otherwise turn into an internal error.
CoreApiConst::ErrorCode PrintDocWatcher::unsettledCode() const
{
    // Whether the storage signed the document is not known, or its archive copy is missing:
    // a lost link stays what it is, anything else is the storage of this side.
    return lastError_ == CoreApiConst::ErrNoLink || lastRestoreError_ == CoreApiConst::ErrNoLink
               ? CoreApiConst::ErrNoLink
               : CoreApiConst::ErrInternalStorage;
}

// True means the id has a row and result answers it, possibly with a failure; false means no row
// was obtained, and result says why. This form never reads the storage: a row still recorded or
// sent is answered with a failure, not restored.
bool PrintDocWatcher::find(const CoreTransaction &tr, CoreApiResult &result)
{
    TextPrinterDocument printable;
    int status = 0;
    if (!db_->find(tr, result, printable, status)) {
        setNoRowResult(result);
        return false;
    }
    // The answer of a document of another storage would carry the registration of the one the
    // link has now.
    WhatcherDb::Data data;
    if (db_->getIncoming(tr.transactionId(), data) && otherStorageRefusal(data, result))
        return true;
    if (status == WhatcherDb::StatusRecorded || status == WhatcherDb::StatusSent) {
        // The restore before could not settle the row: whether the storage signed its document
        // is not known, and a success without the document's number would be a false one. The
        // request is to be repeated.
        result = CoreApiResult::failure(unsettledCode());
    }
    return true;
}

// Unlike the form without a printable, this one restores an unsettled row on the spot, so it may
// read the storage, write the archive and change or drop the row. When that fails, it returns
// false with the failure in result.
bool PrintDocWatcher::find(const CoreTransaction &tr, CoreApiResult &result,
                           TextPrinterDocument &printable)
{
    int status = 0;
    if (!db_->find(tr, result, printable, status)) {
        setNoRowResult(result);
        return false;
    }
    if (status == WhatcherDb::StatusRecorded || status == WhatcherDb::StatusSent)
        return restore(tr, result, printable);
    return true;
}

// Wraps restoreRow so that each outcome is noted in lastRestoreError_ and a failure never returns
// with the partly filled result of the lookup.
bool PrintDocWatcher::restore(const QString &transactionId, CoreApiResult &result,
                              TextPrinterDocument &printable)
{
    if (restoreRow(transactionId, result, printable)) {
        lastRestoreError_ = CoreApiConst::ErrorCode(0);
        return true;
    }
    // Never the row's empty stored answer: the failure that stopped the restore.
    const CoreApiConst::ErrorCode code =
        lastError_ != CoreApiConst::ErrorCode(0) ? lastError_ : CoreApiConst::ErrNoRequestedData;
    lastRestoreError_ = code;
    result = CoreApiResult::failure(code, lastError_ != CoreApiConst::ErrorCode(0) ? lastErrorText_
                                                                                   : QString());
    return false;
}

// Acts by the row's status. A recorded or sent row is settled from the storage by finishRestore.
// An answered row already holds its document, so only its archive copy is ensured. A row in
// another status gives back its stored answer and printable untouched.
bool PrintDocWatcher::restoreRow(const QString &transactionId, CoreApiResult &result,
                                 TextPrinterDocument &printable)
{
    qWarning().noquote() << "RESTORE" << transactionId;
    int status = 0;
    // Fills result and printable with the stored answer; for an unsettled row finishRestore
    // replaces them later.
    if (!db_->find(transactionId, result, printable, status)) {
        setNoDataError();
        qWarning().noquote() << transactionId << lastErrorText_;
        return false;
    }
    const bool unsettled = status == WhatcherDb::StatusRecorded || status == WhatcherDb::StatusSent;
    WhatcherDb::Data data;
    if (unsettled || status == WhatcherDb::StatusAnswered) {
        qWarning().noquote() << "GET INCOMING";
        if (!db_->getIncoming(transactionId, data)) {
            setNoDataError();
            qWarning().noquote() << transactionId << lastErrorText_;
            return false;
        }
        // Only the storage the row was started on can tell whether it signed the document,
        // and only its archive may take it: the row waits for that storage.
        if (refuseOtherStorage(data))
            return false;
    }
    if (status == WhatcherDb::StatusAnswered && !archiveAnswered(transactionId, result.data()))
        return false;
    if (!unsettled)
        return true;
    qWarning().noquote() << "FINISH RESTORE";
    return finishRestore(data, result, printable);
}

// May be repeated: a document already archived under its number, storage number and external id is
// not saved again. A failed save leaves the row as it is, so a later restore tries once more. The
// caller must have refused rows of other storages first, since the document is rebuilt with the
// registration held now.
bool PrintDocWatcher::archiveAnswered(const QString &transactionId, const QVariantMap &outgoing)
{
    WhatcherDb::Data data;
    if (!db_->getIncoming(transactionId, data)) {
        setNoDataError();
        return false;
    }
    const quint32 number = quint32(data.docNumber);
    if (host_->isWatchedDocumentArchived(number, outgoing.value(KEY_FS_NUMBER).toString(),
                                         data.externalId))
        return true;
    QScopedPointer<BaseDoc> doc(documentOf(outgoing, host_->watcherRegData()));
    // A map of no document type holds nothing to archive.
    if (!doc)
        return true;
    qWarning().noquote() << "ARCHIVE ANSWERED" << transactionId << number;
    if (!host_->saveWatchedDocument(*doc, data.externalId, data.clientId)) {
        setError(CoreApiConst::ErrInternalStorage);
        return false;
    }
    return true;
}

// The document has no parent, so the caller owns it and must delete it. Null means the map names
// no known document type.
BaseDoc *PrintDocWatcher::documentOf(const QVariantMap &outgoing, const RegData &regData)
{
    BaseDoc *doc = BaseDocDbSaver::createDoc(outgoing.value(KEY_TYPE).toInt(), nullptr);
    if (!doc)
        return nullptr;
    doc->parseMap(outgoing);
    if (auto *workDoc = qobject_cast<BaseWorkDoc *>(doc))
        workDoc->setRegData(regData, false);
    return doc;
}

// The stored form is returned as it is when the external form is not asked for, when the map is
// empty, or when no document can be built from it.
QVariantMap PrintDocWatcher::answerMap(const QVariantMap &outgoing, bool toExt,
                                       const RegData &regData)
{
    if (!toExt || outgoing.isEmpty())
        return outgoing;
    QScopedPointer<BaseDoc> doc(documentOf(outgoing, regData));
    return doc ? doc->toExternalMap() : outgoing;
}

bool PrintDocWatcher::restore(const CoreTransaction &tr, CoreApiResult &result,
                              TextPrinterDocument &printable)
{
    return restore(tr.transactionId(), result, printable);
}

bool PrintDocWatcher::restoreLast(QString &transactionId, CoreApiResult &result,
                                  TextPrinterDocument &printable)
{
    // The newest unfinished row, even behind a finished one: only the latest row would leave
    // an older unfinished row unrestored for ever, and every later document refused. A row of
    // another storage waits for that storage, whatever rows of this one come after it.
    if (newestUnfinished(transactionId))
        return restore(transactionId, result, printable);
    // None is the database's missing row, as the lookup of a row by its state reports it.
    if (lastError_ == CoreApiConst::ErrorCode(0))
        setError(CoreApiConst::ErrInternalStorage, QString());
    qWarning().noquote() << transactionId << lastErrorText_;
    return false;
}

// Drops the rebuilt answer and printable. The caller learns the outcome from the return value, the
// id, which stays empty when no row was picked, and the last error.
bool PrintDocWatcher::restoreLast(QString &transactionId)
{
    CoreApiResult result;
    TextPrinterDocument printable;
    return restoreLast(transactionId, result, printable);
}

// Decides by the archived document of the row's number. If the number is absent, or taken by a
// different document, the request's document was not made and the row is dropped. If it matches,
// the answer is rebuilt. When the storage cannot be read the row stays, because dropping it would
// lose track of a document that may be signed.
bool PrintDocWatcher::finishRestore(const WhatcherDb::Data &data, CoreApiResult &result,
                                    TextPrinterDocument &printable)
{
    PFsArchiveReportBase archived;
    const fs::RepCode found = fs_->findDocument(data.docNumber, archived, QStringList(), false);
    if (found == REP_NO_DOCUMENT) {
        // An absent number proves nothing when the storage's own count lies further back than the
        // row, or cannot be read; the row is then kept.
        if (storageBehindRow(data))
            return false;
        dropRow(data.externalId);
        return false;
    }
    if (found != fs::RepCode(0)) {
        setRepCodeError(found);
        return false;
    }
    // The number alone does not identify the document: after a start that came to nothing, the
    // next document can take the same number.
    if (!isSameDocument(data, archived)) {
        dropRow(data.externalId);
        return false;
    }
    if (isReceiptOperation(data.transactionType))
        return restoreReceipt(data, archived, result, printable);

    quint16 docType = 0;
    Tlv::Stlv tlvs;
    const fs::RepCode read = fs_->readTlvDoc(quint32(data.docNumber), docType, tlvs);
    if (read != fs::RepCode(0)) {
        if (read != REP_NOT_ENOUGH_CASH)
            qWarning().noquote() << CoreApiResult::errorText(read);
        setRepCodeError(read);
        return false;
    }
    qWarning().noquote() << "DOCUMENT TYPE" << docType;
    // The document is a child of the watcher, so each way out below has to call deleteLater;
    // otherwise it would live as long as the watcher.
    BaseDoc *doc = createDocument(docType, this);
    if (!doc) {
        setError(CoreApiConst::ErrNoRequestedData);
        return false;
    }
    doc->parseTlvList(tlvs, false);
    doc->setIsCopy(false);
    // The header and footer are taken from the recorded request, not from the archived TLVs.
    const BaseWorkIncoming incoming(data.incoming);
    doc->setHeader(incoming.header());
    doc->setFooter(incoming.footer());
    const RegData regData = host_->watcherRegData();
    if (auto *workDoc = qobject_cast<BaseWorkDoc *>(doc))
        workDoc->setRegData(regData, false);
    if (auto *closeDoc = qobject_cast<CycleCloseDoc *>(doc)) {
        // The drawer as the close left it, read as the close itself reads it. Without it the
        // close is neither answered nor archived: the row waits for the next restore.
        CashStatusData cash;
        const fs::RepCode drawer = fs_->readCashStatus(cash);
        if (drawer != fs::RepCode(0)) {
            qWarning().noquote() << "drawer not read" << CoreApiResult::errorText(drawer);
            doc->deleteLater();
            setRepCodeError(drawer);
            return false;
        }
        closeDoc->setCashStatus(cash);
    }
    // The outcome of the save is only carried along here: settleRestored writes the row first and
    // reports a failed save afterwards.
    const bool archivedNow = host_->saveWatchedDocument(*doc, data.externalId, data.clientId);
    const PrintDocumentFormatter formatter(regData);
    printable = formatter.formatDocument(doc, true, false);
    const QVariantMap map = doc->toMap();
    doc->deleteLater();
    return settleRestored(data.externalId, qint32(archived->docNumber()), map, printable,
                          archivedNow, result);
}

// Succeeds only when the row is updated and the document is archived. With the update done and
// archivedNow false, the row already holds the answer, yet the call returns false with
// ErrInternalStorage and result is not set.
bool PrintDocWatcher::settleRestored(const QString &transactionId, qint32 docNumber,
                                     const QVariantMap &map, const TextPrinterDocument &printable,
                                     bool archivedNow, CoreApiResult &result)
{
    // The row keeps the rebuilt answer even when the archive cannot take the document now:
    // the next restore then archives it from the row.
    if (!update(transactionId, docNumber, map, printable)) {
        qCritical().noquote() << "the restored document is not recorded" << transactionId
                              << docNumber;
        // Replaces the database's own code, which update has just copied.
        setError(CoreApiConst::ErrInternalStorage);
        return false;
    }
    if (!archivedNow) {
        qCritical().noquote() << "the restored document is not archived" << transactionId
                              << docNumber;
        setError(CoreApiConst::ErrInternalStorage);
        return false;
    }
    result = CoreApiResult(CoreApiConst::ErrPrinter1000, QString(), map);
    return true;
}

// Builds the receipt from the recorded request and adds what only the storage knows. The document
// number and fiscal code come from the archive report; the shift, storage number and receipt
// number come from the archived TLVs. The time is the row's, which isSameDocument lets differ from
// the archived one by up to 90 seconds.
bool PrintDocWatcher::restoreReceipt(const WhatcherDb::Data &data,
                                     const PFsArchiveReportBase &archived, CoreApiResult &result,
                                     TextPrinterDocument &printable)
{
    // finishRestore has already ruled this out through isSameDocument. No error is set here, so
    // another caller would have to set its own.
    if (!archived)
        return false;
    quint16 docType = 0;
    Tlv::Stlv tlvs;
    const fs::RepCode read = fs_->readTlvDoc(quint32(data.docNumber), docType, tlvs);
    if (read != fs::RepCode(0)) {
        setRepCodeError(read);
        return false;
    }
    const RegData regData = host_->watcherRegData();
    // The request does not decide these flags: the correction mark follows the row's operation,
    // the others the registration held now. They are set before the documents are created, so that
    // both are built from the same completed receipt.
    Receipt receipt(data.incoming);
    receipt.setCorrection(data.transactionType == CoreApiConst::OpCorrection);
    receipt.setFosa(regData.extFlags().getFosaCashbox());
    receipt.setInternetOnly(regData.extFlags().getInternetOnly());
    receipt.setLabledProducts(regData.extFlags().getLabledProducts());
    receipt.setExcisableProducts(regData.extFlags().getExcisableProducts());

    BaseReceiptDoc *doc = BaseReceiptDoc::createDocFromReceipt(receipt, this);
    // A second document of the same kind takes the TLVs, so that parsing them does not touch the
    // content built from the request. Only three of its fields are copied, and it is neither
    // archived nor printed.
    BaseReceiptDoc *parsed = BaseReceiptDoc::createDocFromReceipt(receipt, this);
    parsed->parseTlvList(tlvs, false);
    doc->setRegData(regData, false);
    doc->setDt(data.dt);
    doc->setDocNumber(archived->docNumber());
    doc->setFiscalCode(archived->fiscalCode());
    doc->setCycle(parsed->cycle());
    doc->setFsNumber(parsed->fsNumber());
    doc->setReceiptNumber(parsed->receiptNumber());
    const bool archivedNow = host_->saveWatchedDocument(*doc, data.externalId, data.clientId);
    const PrintDocumentFormatter formatter(regData);
    printable = formatter.receipt(doc, false);
    const QVariantMap map = doc->toMap();
    doc->deleteLater();
    parsed->deleteLater();
    return settleRestored(data.externalId, qint32(archived->docNumber()), map, printable,
                          archivedNow, result);
}

// Tells a document that was never made from a storage that has not reached the row's number. For a
// row numbered 57, a last document of 56 gives 57 >= 57, so the document was not made and the row
// may go. A last document of 50 gives 51 < 57, so the row is kept with ErrFsExchange. An
// unreadable status also returns true, with the read's error, so that the row is not dropped on a
// guess.
bool PrintDocWatcher::storageBehindRow(const WhatcherDb::Data &data)
{
    std::optional<FsStatus> status;
    const fs::RepCode code = fs_->getFsStatus(status);
    if (code != fs::RepCode(0) || !status) {
        setRepCodeError(code != fs::RepCode(0) ? code : fs::RepCode(fs::REP_NO_LINK));
        return true;
    }
    // Both sides are widened to 64 bits, so that adding one cannot wrap and signed and unsigned
    // numbers compare correctly.
    if (qint64(status->lastFd()) + 1 >= qint64(data.docNumber))
        return false;
    qCritical().noquote() << "STORAGE BEHIND THE UNFINISHED DOCUMENT" << data.externalId
                          << data.docNumber << "LAST DOCUMENT" << status->lastFd();
    setError(CoreApiConst::ErrFsExchange);
    return true;
}

// All checks must pass, because finishRestore drops the row on false.
bool PrintDocWatcher::isSameDocument(const WhatcherDb::Data &data,
                                     const PFsArchiveReportBase &archived) const
{
    if (!archived)
        return false;
    if (qint64(archived->docNumber()) != qint64(data.docNumber))
        return false;
    // The difference counts in either direction: 90 seconds still match, 91 do not.
    if (qAbs(archived->docDt().secsTo(data.dt)) > SAME_DOCUMENT_SECONDS)
        return false;
    // An operation with an empty type list matches nothing, so a restore would drop its rows even
    // when the storage signed the document. A new document operation needs its types in the table.
    if (!OperationTable::row(quint32(data.transactionType))
             .archivedTypes.contains(archived->type()))
        return false;
    if (isReceiptOperation(data.transactionType))
        return isSameAmount(archived->amount(), data.incoming);
    return true;
}

// Only two known and different numbers count as a difference. An empty number on either side
// settles nothing, so a row without recorded numbers is treated as belonging to the current
// storage.
bool PrintDocWatcher::isOfOtherStorage(const WhatcherDb::Data &data) const
{
    if (!host_)
        return false;
    const QString fsNumber = host_->watcherFsNumber();
    if (!data.fsNumber.isEmpty() && !fsNumber.isEmpty() && data.fsNumber != fsNumber)
        return true;
    // A registration changes the registration number on the same storage.
    if (data.transactionType == qint32(CoreApiConst::OpFiscalize))
        return false;
    const QString regNumber = host_->watcherRegData().regNumber().trimmed();
    return !data.regNumber.isEmpty() && !regNumber.isEmpty() && data.regNumber != regNumber;
}

// Sets the error and leaves the row alone. True means the caller must stop before it uses the
// storage, the archive or the current registration for this row.
bool PrintDocWatcher::refuseOtherStorage(const WhatcherDb::Data &data)
{
    if (!isOfOtherStorage(data))
        return false;
    const QString storage = data.fsNumber.isEmpty() ? data.regNumber : data.fsNumber;
    // Relies on the order of the status values: up to StatusAnswered the row still needs its own
    // storage, so the text asks for it to be connected. Past that, the document is only reported
    // as made elsewhere.
    if (data.status <= WhatcherDb::StatusAnswered) {
        setError(
            CoreApiConst::ErrHasNotPrintedDocument,
            tr("Незавершенный документ сделан на другом ФН (%1). Подключите этот ФН").arg(storage));
    } else {
        const CoreApiResult made = madeOnOtherStorage(storage);
        setError(made.result(), made.descr());
    }
    // host_ is not null here: isOfOtherStorage returns false without a host.
    qCritical().noquote() << "DOCUMENT OF ANOTHER STORAGE" << data.externalId << "FS"
                          << data.fsNumber << "REG" << data.regNumber << "NOW FS"
                          << host_->watcherFsNumber() << "REG"
                          << host_->watcherRegData().regNumber().trimmed();
    return true;
}

// Accepts a difference below 2 in the units of value(): 10000 matches 10001 but not 10002. The
// amount is calculated anew from the recorded request, and this leaves room for a rounding step of
// one.
bool PrintDocWatcher::isSameAmount(const FixNumber &archived, const QVariantMap &incoming)
{
    const Receipt receipt(incoming);
    return qAbs(receipt.amount().value() - archived.value()) < 2;
}
