#ifndef WATCHERDB_H
#define WATCHERDB_H

#include "data/coreapiconst.h"
#include "data/fdfconstants.h"
#include "fs/fsrepcode.h"
#include "utils/basedbinitializer.h"
#include "utils/basesqlitedbconnector.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class CoreApiResult;
class CoreTransaction;
class QSqlQuery;
class TextPrinterDocument;

// The print-watcher database "w_4.db" in the watcher folder. It follows every fiscal document
// of the register thread from the accepted request (status 0) through the storage (1) and its
// answer (2) to the end (3 failed, 4 handed back), so that a repeated request gets the stored
// answer and an interrupted one can be rebuilt after a restart. It also keeps the per-shift
// flags of tags 2112 and 2113 and the date of the last keys update of a storage.
//
// The document operations clear the kept error first and leave in it the code (63 storage
// failure, 64 known external id, 66 no row) and text of their failure. Every value is bound.
class WhatcherDb : public BaseSqliteDbConnector
{
    Q_OBJECT
public:
    // One docs row as getIncoming reads it.
    struct Data
    {
        qint64 id = -1;
        QString externalId;
        qint32 transactionType = 0;
        QString clientId;
        qint32 docNumber = -1;
        QVariantMap incoming;
        QDateTime dt;
        qint32 status = 0;
        // The storage the document was started on: its serial number and registration
        // number, empty in a row recorded before they were kept.
        QString fsNumber;
        QString regNumber;
    };

    // A cash introduction or payout made under an external id: recorded before it goes to
    // the register, with the register's count of such operations then; its result once the
    // register has answered (none while the answer is not known).
    struct CashOperation
    {
        QString externalId;
        qint32 kind = 0;
        qint64 sum = 0;
        // COUNT_UNKNOWN once another operation of the kind went to the register while this
        // one's answer was not known: the count can no longer tell whether it was made.
        qint32 countBefore = 0;
        bool answered = false;
        qint32 result = 0;
        // When it was recorded (local time).
        QDateTime dt;

        // Whether the register's count of operations of the kind, read now, shows the
        // operation made while its answer was not known: moved by exactly one, and no other
        // one of the kind went out since.
        bool madeAt(qint32 count) const
        {
            return countBefore != COUNT_UNKNOWN && quint16(countBefore + 1) == quint16(count);
        }
        // Whether the count shows it never made: unmoved, and no other one went out since.
        bool notMadeAt(qint32 count) const
        {
            return countBefore != COUNT_UNKNOWN && countBefore == count;
        }
    };

    // Progress of a document row.
    enum EStatus : qint32 {
        StatusRecorded = 0,
        StatusSent = 1,
        StatusAnswered = 2,
        StatusFailed = 3,
        StatusFinished = 4
    };

    static constexpr qint32 REQUIRED_VERSION = 1;

    // Shared connection of the thread and mode; writable false opens the file read-only.
    explicit WhatcherDb(bool writable, QObject *parent = nullptr);
    // Read-write, with a connection of its own.
    explicit WhatcherDb(QObject *parent = nullptr);
    ~WhatcherDb() override;

    // The full name of "w_4.db".
    static QString filePath();

    qint32 lastErrorCode() const { return lastErrorCode_; }
    const QString &lastErrorText() const { return lastErrorText_; }
    void clearError();

    // Records a new request (status 0) under its transaction id, with the storage it is made
    // on (empty when not known); 64 when the id is known.
    bool initDocument(const CoreTransaction &tr, qint32 docNumber,
                      const QString &fsNumber = QString(), const QString &regNumber = QString());
    bool startFs(const QString &externalId);
    bool update(const QString &externalId, qint32 docNumber, const QVariantMap &outgoing,
                const TextPrinterDocument &printable);
    // Status 3 with a non-zero code (printable kept), else status 4 with the printable dropped.
    bool finalize(const QString &externalId, CoreApiConst::ErrorCode code);
    // Whether any row is below status 4.
    bool hasNotPrinted();
    // Whether a row is answered and not finished: its document is made, its archive copy is
    // still missing.
    bool hasUnarchived();
    // Whether a row of the transaction id and operation exists, whatever its status.
    bool checkNotPrinted(const CoreTransaction &tr);
    // The stored answer: code, data, printable form and status of the row (66 when none).
    bool find(const CoreTransaction &tr, CoreApiResult &result, TextPrinterDocument &printable,
              int &status);
    bool find(const QString &externalId, CoreApiResult &result, TextPrinterDocument &printable,
              int &status);
    bool remove(const QString &externalId);
    // Deletes the rows of status 0 or 4 that are more than 30 days old or more than 1000 rows
    // behind the latest.
    bool clean();
    // The external id of the latest row when it is below status 4; false (63) otherwise.
    bool getNotPrinterExternalId(QString &externalId);
    // The external ids of every row below status 4, newest first; false (63) when the database
    // cannot be read.
    bool getNotPrintedExternalIds(QStringList &externalIds);
    bool getIncoming(const QString &externalId, Data &data);

    // The cash operation of the external id; found false when there is none. False (63) when
    // the database cannot be read.
    bool findCashOperation(const QString &externalId, CashOperation &operation, bool &found);
    // Records a new cash operation without a result; false (63) on failure.
    bool recordCashOperation(const CashOperation &operation);
    // The register's answer of the recorded operation.
    bool setCashOperationResult(const QString &externalId, qint32 result);
    // Marks the operations of the kind still without an answer, but the one of the id given,
    // as no longer told by the count (COUNT_UNKNOWN): another one goes to the register now.
    // Writes only when there is such an operation; false (63) on failure.
    bool overtakeCashOperations(qint32 kind, const QString &exceptExternalId);
    static constexpr qint32 COUNT_UNKNOWN = -1;

    // ORs the flag into the shift's tag-2112 (2113) flags, creating the shift's row.
    bool update2112(fdf::IncorrectLabelsFlag flag, qint32 cycle);
    bool update2113(fdf::IncorrectNotificationsFlag flag, qint32 cycle);
    // The shift's flags, both 0 for a shift without a row; false, out-values untouched, only
    // when the database cannot be read.
    bool get2112And2113(qint32 cycle, fdf::IncorrectLabelsFlags &flags2112,
                        fdf::IncorrectNotificationsFlags &flags2113);
    // Records today as the date of the last keys update of the storage.
    bool updateKeysStatus(const QString &fsNumber);
    // 0 when the storage's keys were updated at most 15 days ago, 1 up to 60 days, 2 longer
    // ago or unknown (another storage, no date).
    bool getKeysStatus(const QString &fsNumber, fs::KeysStatus &status);

    bool getMetaData(qint32 &version, EMetadataState &state) override;
    // Empties every table but metadata.
    bool resetDb() override;
    QString dbFilePath() const override;
    QString connectionName() const override;
    qint32 requiredVersion() const override;
    bool updateDb(qint32 storedVersion) override;

private:
    enum class Kind {
        Read,
        Write
    };

    // Clears the error and starts the transaction of a document operation.
    bool beginDocOperation();
    // Runs a statement of a document operation; a failure is logged, sets 63 (with the caching
    // text when withText) and rolls back.
    bool execDoc(QSqlQuery &query, const QString &statement, const BoundValues &values,
                 bool withText);
    // The same for a statement whose first row must be there (a count, a maximum).
    bool execDocFirstRow(QSqlQuery &query, const QString &statement, const BoundValues &values);
    // Logs like a failed statement, sets 63 and rolls back.
    void failDoc(QSqlQuery &query, const BoundValues &values, bool withText);
    // Ends the transaction: a failed write commit is logged, sets 63 and rolls back (false); a
    // failed read commit only rolls back.
    bool endDocOperation(QSqlQuery &query, Kind kind);
    void rollback(QSqlQuery &query);
    // One statement of a writing document operation in its transaction.
    bool runWrite(const QString &statement, const BoundValues &values, bool withText);
    // Whether the count that a statement reads is not 0.
    bool countIsNotZero(const QString &statement, const BoundValues &values);
    bool findRow(const QString &statement, const BoundValues &values, CoreApiResult &result,
                 TextPrinterDocument &printable, int &status);
    bool readMaxId(QSqlQuery &query, qint64 &maxId);
    // Creates the cash operations' table in a file made before it existed.
    bool ensureCashTable(QSqlQuery &query);
    // Adds the storage columns of the docs rows to a file made before they existed; checked
    // once a connection.
    bool ensureStorageColumns(QSqlQuery &query);
    bool updateFlag(const QString &column, quint8 flag, qint32 cycle);

    qint32 lastErrorCode_ = 0;
    QString lastErrorText_;
    // A document operation failed: the next one opens the file again first, since a handle
    // opened while the file could not be written never writes.
    bool reopenFirst_ = false;
    bool storageColumnsChecked_ = false;
};

// Checks "w_4.db" at start-up and builds it from ":/watcherdb/watcherdb.sql" when it fails.
class WhatcherDbDbInitializer : public BaseDbInitializer
{
    Q_OBJECT
public:
    explicit WhatcherDbDbInitializer(QObject *parent = nullptr);
    ~WhatcherDbDbInitializer() override;

    static bool initializeDatabase();

protected:
    QString title() const override { return QStringLiteral("watcher database"); }
};

#endif // WATCHERDB_H
