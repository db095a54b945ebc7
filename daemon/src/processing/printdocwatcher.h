#ifndef PRINTDOCWATCHER_H
#define PRINTDOCWATCHER_H

#include "data/coreapiconst.h"
#include "fs/fsarchivereportbase.h"
#include "utils/watcherdb.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class BaseDoc;
class CoreApiResult;
class CoreTransaction;
class DocWatcherHost;
class FixNumber;
class FsWrapper;
class RegData;
class TextPrinterDocument;

// Follows every fiscal document of the register thread in the watcher database: a repeated
// request gets its first answer back, and a document whose making was interrupted is looked up
// in the storage's archive and rebuilt, or its row is dropped so that the request can run again.
// Rows are keyed by the transaction id. Runs on the register thread only.
class PrintDocWatcher : public QObject
{
    Q_OBJECT
public:
    PrintDocWatcher(FsWrapper *fs, DocWatcherHost *host, QObject *parent = nullptr);
    ~PrintDocWatcher() override;

    CoreApiConst::ErrorCode lastError() const { return lastError_; }
    const QString &lastErrorText() const { return lastErrorText_; }
    // The failure that kept the last restore from settling its row; 0 after one that did.
    CoreApiConst::ErrorCode lastRestoreError() const { return lastRestoreError_; }

    bool initDocument(const CoreTransaction &tr, qint32 docNumber);
    bool startFs(const QString &transactionId);
    bool update(const QString &transactionId, qint32 docNumber, const QVariantMap &outgoing,
                const TextPrinterDocument &printable);
    bool finalize(const QString &transactionId, CoreApiConst::ErrorCode code);
    bool hasNotPrinted();
    // Whether a row below state 4 was started on the storage the link has (see
    // isOfOtherStorage): the one a restore completes. The rows of another storage wait for it.
    bool hasUnfinished();
    bool hasUnarchived();
    bool remove(const QString &transactionId);
    void clean();

    // The cash operations under an external id (see WhatcherDb); the database's error is kept.
    bool findCashOperation(const QString &externalId, WhatcherDb::CashOperation &operation,
                           bool &found);
    bool recordCashOperation(const WhatcherDb::CashOperation &operation);
    bool setCashOperationResult(const QString &externalId, qint32 result);
    bool overtakeCashOperations(qint32 kind, const QString &exceptExternalId);

    // Whether a request comes under the id of a row of its operation whose stored request signs
    // something else (the operation row's signsSame): it is then no repeat and must be neither
    // answered with the row's document nor signed. False when there is no such row, or for an
    // operation not kept with its document.
    bool differsFromRecorded(const CoreTransaction &tr);
    // Whether the operation's repeat prints its first document first (its row's repeat rule)
    // and a row of the id and operation exists, whatever its state.
    bool checkNotPrinted(const CoreTransaction &tr);
    // The row of the id: found false when there is none; false when the database cannot be
    // read (the kept error untouched).
    bool findRow(const QString &transactionId, WhatcherDb::Data &data, bool &found);
    // The refusal a repeat of the row gets when the row was started on another storage (see
    // isOfOtherStorage): 65 while it is not finished, else 66, naming that storage. False for
    // a row of the storage the link has.
    bool otherStorageRefusal(const WhatcherDb::Data &data, CoreApiResult &result);
    // 66 "Документ сделан на другом ФН (<storage>)": a document of the id was made on the
    // storage named, not on the one the link has.
    static CoreApiResult madeOnOtherStorage(const QString &storage);
    // The stored answer of the transaction (66 when none); the kept error stays untouched but
    // for a row of another storage, which answers its refusal (see isOfOtherStorage). A
    // row whose document is not known yet (state 0 or 1) answers the failure that kept the
    // last restore from settling it: the lost link, else 63.
    bool find(const CoreTransaction &tr, CoreApiResult &result);
    // The same with the printable form; a row in state 0 or 1 is restored first.
    bool find(const CoreTransaction &tr, CoreApiResult &result, TextPrinterDocument &printable);
    // Rebuilds the row's document when the row is unfinished; on failure result holds the
    // failure, never the row's empty answer. A row is finished by the caller only once the
    // archive holds its document: restore is false until then.
    bool restore(const QString &transactionId, CoreApiResult &result,
                 TextPrinterDocument &printable);
    bool restore(const CoreTransaction &tr, CoreApiResult &result, TextPrinterDocument &printable);
    // Restores the newest row below state 4 of the storage the link has and gives its id.
    bool restoreLast(QString &transactionId, CoreApiResult &result, TextPrinterDocument &printable);
    bool restoreLast(QString &transactionId);
    // Looks the record's document up in the archive and rebuilds it when it is the same one.
    bool finishRestore(const WhatcherDb::Data &data, CoreApiResult &result,
                       TextPrinterDocument &printable);
    bool restoreReceipt(const WhatcherDb::Data &data, const PFsArchiveReportBase &archived,
                        CoreApiResult &result, TextPrinterDocument &printable);
    bool isSameDocument(const WhatcherDb::Data &data, const PFsArchiveReportBase &archived) const;
    // Whether the row was started on a storage other than the one the link has now: its
    // serial number, or its registration number, differs (each compared only when both sides
    // know it). A row that keeps neither (recorded before they were kept) is the current
    // storage's.
    bool isOfOtherStorage(const WhatcherDb::Data &data) const;
    // Whether the archived total and the request's total are at most 1 hundredth apart.
    static bool isSameAmount(const FixNumber &archived, const QVariantMap &incoming);
    // The stored answer of a row (a document's internal map) in the form a request asks for:
    // the document's external map when toExt is set, else as stored.
    static QVariantMap answerMap(const QVariantMap &outgoing, bool toExt, const RegData &regData);

private:
    // The answer of a request whose document is not settled: the lost link when that kept the
    // restore from settling it, else 63.
    CoreApiConst::ErrorCode unsettledCode() const;
    bool restoreRow(const QString &transactionId, CoreApiResult &result,
                    TextPrinterDocument &printable);
    // The id of the newest row below state 4 of the storage the link has; false when there is
    // none (no error kept) or the database cannot be read (its error kept).
    bool newestUnfinished(QString &transactionId);
    // Records the rebuilt document's answer in the row; true, with the answer in result, when
    // the row holds it and the archive holds the document.
    bool settleRestored(const QString &transactionId, qint32 docNumber, const QVariantMap &map,
                        const TextPrinterDocument &printable, bool archivedNow,
                        CoreApiResult &result);
    // A row answered but not finished holds a signed document whose archive save may have been
    // cut short by a kill: the document is rebuilt from the row's map and archived unless the
    // archive holds it.
    bool archiveAnswered(const QString &transactionId, const QVariantMap &outgoing);
    // The document of an internal map with the registration data; null for an unknown type.
    static BaseDoc *documentOf(const QVariantMap &outgoing, const RegData &regData);
    // Whether the storage, which holds no document of the row's number, cannot tell that it
    // never signed it: its last document lies below the one before the row's, or its status
    // gives no answer. The row is then left as it is, with the failure kept.
    bool storageBehindRow(const WhatcherDb::Data &data);
    // Removes the row of a document that the storage does not hold: 66, or 63 when the row
    // stays because the database cannot be written.
    void dropRow(const QString &transactionId);
    // The row's storage when it is another one than the link's: true with the failure in the
    // kept error (65 for a row not finished, else 66), and logged critical.
    bool refuseOtherStorage(const WhatcherDb::Data &data);
    // Copies the database's error.
    bool copyDbError();
    // The database's error when it has one, else 66.
    void setNoDataError();
    // The answer of a failed lookup: the database's error when it has one, else 66.
    void setNoRowResult(CoreApiResult &result) const;
    void setError(CoreApiConst::ErrorCode code, const QString &text);
    void setError(CoreApiConst::ErrorCode code);
    // Error of a failed archive command: 0x128 gives 80, any other its own code.
    void setRepCodeError(fs::RepCode code);

    FsWrapper *fs_;
    WhatcherDb *db_;
    DocWatcherHost *host_;
    CoreApiConst::ErrorCode lastError_ = CoreApiConst::ErrorCode(0);
    QString lastErrorText_;
    CoreApiConst::ErrorCode lastRestoreError_ = CoreApiConst::ErrorCode(0);
};

#endif // PRINTDOCWATCHER_H
