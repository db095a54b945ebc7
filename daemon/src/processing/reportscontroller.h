#ifndef REPORTSCONTROLLER_H
#define REPORTSCONTROLLER_H

#include "data/cashier.h"
#include "processing/basetaskprocessor.h"
#include "utils/watcherdb.h"

#include <QStringList>
#include <QVariantMap>

class BaseDoc;

// The register thread's controller of the archive reads and the reports: documents and
// operator's receipts found in the storage's archive, documents rebuilt from their records,
// registrations, copies from the document archive, the X-report and the storage report. Made on
// the register thread's stack for one request and dropped afterwards; it keeps no state.
class ReportsController : public BaseTaskProcessor
{
    Q_OBJECT
public:
    // Parameter keys: the document number, the number when "fd" is absent (and the only key of
    // the registrations), the external id of an archived document.
    static const QString KEY_FD;
    static const QString KEY_NUMBER;
    static const QString KEY_EXTERNAL_ID;
    // The key of a look-up's answer that tells a cash operation's fate (beside KEY_EXTERNAL_ID).
    static const QString KEY_CASH_OPERATION;

    ReportsController(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent = nullptr);
    ~ReportsController() override;

public slots:
    // Refuses every operation on a register that is not fiscalised (23); a document number
    // that is missing or above the storage's last document (6); a registration number that is
    // negative or above the storage's registration count (0x518).
    bool checkState(const CoreTransaction &task, CoreApiResult &result) override;

public:
    // The requisite lines that head the printout of an archive document: owner, address,
    // place (when there is one), register, registration and storage numbers, owner's INN.
    QStringList archiveHeader();

    // An archived document by its number, with the operator's receipt sign when the storage
    // holds one (0x2010).
    CoreApiResult findFsDocument(const CoreTransaction &task);
    // The operator's receipt of a document number (0x2011).
    CoreApiResult findOfdTicket(const CoreTransaction &task);
    // A document read back as its records and rebuilt, marked as a copy and printed when
    // asked (0x2012).
    CoreApiResult tlvDocument(const CoreTransaction &task);
    // A registration report by its registration number (0x2013).
    CoreApiResult regArchiveDocument(const CoreTransaction &task);
    // The same registration rebuilt from its records (0x2014): through 0x2012 while it is at
    // most 29 days old, else from its registration parameters.
    CoreApiResult regArchiveTlvDocument(const CoreTransaction &task);

    // A copy of a document of the document archive, by number or by external id (0x2024); a
    // number the archive lacks is rebuilt from the storage through 0x2012. By external id it
    // is a look-up of what became of the request made under the id, answered as its repeat
    // would be and never making anything: the document; the cash operation made; 66 for a
    // document of another storage; the lost link or 63 while that cannot be told; 0x508 only
    // when nothing was made under the id anywhere the daemon knows. The cashier then needs no
    // more than the right of what was made (OperationTable::mayLookUp).
    CoreApiResult copyDocument(const CoreTransaction &task, const Cashier &cashier);
    // The statistics of the current shift (0x2021) and of the whole storage (0x2022).
    CoreApiResult xreport(const CoreTransaction &task, const Cashier &cashier);
    CoreApiResult fsreport(const CoreTransaction &task, const Cashier &cashier);

    // An integer parameter; an absent key or a value that is no 32-bit number (signed or
    // unsigned) counts as 0.
    static qint64 integerParam(const QVariantMap &params, const QString &key);
    // "fd" when present, else "number", else 0.
    static qint64 documentNumber(const QVariantMap &params);
    // "number", else 0.
    static qint64 registrationNumber(const QVariantMap &params);
    // Whether a copy's parameters name its document by external id: neither "fd" nor "number".
    static bool isByExternalId(const QVariantMap &params);

private:
    // The copy of an archived document, its fiscal sign read from the storage when the archive
    // lacks it, printed when asked; the document is released afterwards.
    CoreApiResult archivedCopy(const CoreTransaction &task, BaseDoc *doc);
    // The look-up by external id (see copyDocument).
    CoreApiResult lookUp(const CoreTransaction &task, const Cashier &cashier,
                         const QString &externalId);
    // The print watcher's row of the id, answered as its repeat: true with the answer, false
    // when the row is missing or its request made nothing.
    bool keptDocument(const CoreTransaction &task, const Cashier &cashier,
                      const QString &externalId, CoreApiResult &answer);
    // What became of a cash operation of the cash table: made, not made (0x508), or not known
    // (the register's read failure, or 63), told by its result or the register's counts.
    CoreApiResult cashOutcome(const WhatcherDb::CashOperation &cash);
    static CoreApiResult cashMade(const WhatcherDb::CashOperation &cash);
    // The document of the id in an archive of another registration than ownArchive's, its
    // storage number set (the registration's when it keeps none); null when none holds it.
    // The caller owns the result.
    static BaseDoc *otherArchiveDocument(const QString &externalId, const QString &ownArchive);
    // A failed register command: logged with the code's message; 0x128 becomes 80.
    static CoreApiConst::ErrorCode failure(const char *what, fs::RepCode code);
    // The start of the reads of one document: the state check, the number ("fd", else
    // "number") logged, a missing number refused. False with the refusal in result.
    bool beginDocumentRead(const CoreTransaction &task, const char *what, qint32 &number,
                           CoreApiResult &result);
    // The common road of the two statistics reports.
    CoreApiResult statisticsReport(const CoreTransaction &task, const Cashier &cashier, bool shift);
    // A registration rebuilt from its parameters, of the class of the archive type found.
    CoreApiResult registrationFromParameters(const CoreTransaction &task, qint32 number,
                                             int archiveType);
    // The answer of a rebuilt document: marked as a copy, completed with the storage number and
    // the registration data, printed when asked (without QR code), its map. The document is
    // released afterwards.
    CoreApiResult rebuiltAnswer(const CoreTransaction &task, BaseDoc *doc);
    // Prints a document of the archive or a rebuilt one: 0 or the print's code.
    int printStored(const CoreTransaction &task, const BaseDoc *doc, bool suppressQr);
};

#endif // REPORTSCONTROLLER_H
