/*
 * Keeps a SQLite journal of documents, cash operations, label flags and the date of the last keys
 * update. Document and cash methods share one shape: beginDocOperation opens a transaction,
 * execDoc or execDocFirstRow runs a statement and undoes the transaction on failure,
 * endDocOperation commits. They share the last error and reopenFirst_, which makes the next
 * operation open the connection anew. A document passes through initDocument, startFs, update and
 * finalize, which move its status on. The label and keys methods open their transactions directly.
 * The initializer at the end supplies the schema and update scripts from the resources.
 */
#include "utils/watcherdb.h"

#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "print/textprinterdocument.h"
#include "utils/appdirectories.h"
#include "utils/formatutils.h"
#include "utils/loghelpers.h"

#include <QDate>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

const QString PREFIX = QStringLiteral("WhatcherDb-");
const QString SCHEMA_RESOURCE = QStringLiteral(":/watcherdb/watcherdb.sql");
const QString UPDATE_PATTERN = QStringLiteral(":/watcherdb/md_%1.sql");
// Local date-time without offset, as the docs rows keep it.
const QString DT_FORMAT = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
// Limits for clean: a row goes by its distance from the highest id or by its age in days.
constexpr qint64 KEPT_ROWS = 1000;
constexpr int KEPT_DAYS = 30;
// Limits for getKeysStatus, both inclusive: day 15 still counts as the first step and day 60 as
// the second.
constexpr qint64 KEYS_DUE_DAYS = 15;
constexpr qint64 KEYS_OVERDUE_DAYS = 60;

// findRow reads these columns by position: status is 2, result 3, outgoing 4 and printable 6.
// result stands in the list twice, so taking one out would shift the columns behind it. The
// condition comes last, so that find can append the transaction type to it.
const QString SELECT_ROW = QStringLiteral(
    "select docNumber, incoming, status, result, outgoing, result, printable from docs "
    "where externalId = :externalId");
const QString SELECT_MAX_ID = QStringLiteral("select max (id) from docs");
// The same statement as in the schema script, for a file made before the table existed.
const QString CREATE_CASH_TABLE = QStringLiteral(
    "create table if not exists cashOperations (id integer primary key, externalId text not "
    "null unique on conflict abort, kind integer not null on conflict abort, sum integer not "
    "null on conflict abort, countBefore integer not null on conflict abort, result integer, "
    "dt text not null on conflict abort)");

// One counter for the writable connections and one for the read-only ones, shared by the objects
// of the process.
BaseSqliteDbConnector::UseCounter readWriteCounter;
BaseSqliteDbConnector::UseCounter readOnlyCounter;

using BoundValues = BaseSqliteDbConnector::BoundValues;

QString jsonText(const QVariantMap &map)
{
    return QString::fromUtf8(
        QJsonDocument::fromVariant(QVariant(map)).toJson(QJsonDocument::Compact));
}

// An empty text is kept as NULL.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// A NULL or unparsable column gives an empty map.
QVariantMap jsonMap(const QVariant &column)
{
    if (column.isNull())
        return QVariantMap();
    return QJsonDocument::fromJson(column.toString().toUtf8()).toVariant().toMap();
}

// Compact JSON in UTF-8, the form that jsonMap reads back.
BoundValues transactionValues(const CoreTransaction &transaction)
{
    return {{QStringLiteral(":externalId"), transaction.transactionId()},
            {QStringLiteral(":transactionType"), static_cast<qint32>(transaction.operation())}};
}

} // namespace

// init is called here and not left to the base constructor, during which the overrides of this
// class are not yet in force.
WhatcherDb::WhatcherDb(bool writable, QObject *parent)
    : BaseSqliteDbConnector(PREFIX, writable, writable ? &readWriteCounter : &readOnlyCounter,
                            parent)
{
    init();
}

WhatcherDb::WhatcherDb(QObject *parent)
    : BaseSqliteDbConnector(PREFIX, &readWriteCounter, parent)
{
    init();
}

WhatcherDb::~WhatcherDb()
{
    // Closed while the overrides of this class are still in force; in the base destructor they no
    // longer are.
    close();
}

// The initializer takes this path without an object and dbFilePath gives the same one to the
// connector, so both work on one file.
QString WhatcherDb::filePath()
{
    return AppDirectories().watcherPath() + QStringLiteral("/w_4.db");
}

QString WhatcherDb::dbFilePath() const
{
    return filePath();
}

QString WhatcherDb::connectionName() const
{
    return objectName();
}

qint32 WhatcherDb::requiredVersion() const
{
    return REQUIRED_VERSION;
}

bool WhatcherDb::updateDb(qint32 storedVersion)
{
    // Constructing the initializer also registers the resources that hold the update scripts, so
    // it has to exist before the steps run on this connection.
    WhatcherDbDbInitializer initializer;
    return initializer.updateSteps(&connection_, storedVersion, REQUIRED_VERSION);
}

void WhatcherDb::clearError()
{
    lastErrorCode_ = 0;
    lastErrorText_.clear();
}

// Opens the transaction of one document or cash operation and clears the error of the previous
// one. After true the caller must reach endDocOperation or rollback on each path, or the
// transaction stays open and the next one cannot begin.
bool WhatcherDb::beginDocOperation()
{
    clearError();
    if (reopenFirst_) {
        // The flag is dropped before the attempt. If the connection is still unusable, the
        // transaction below fails and sets it again, which gives one reopening for each operation
        // and no loop.
        reopenFirst_ = false;
        reopen();
    }
    if (connection_.transaction())
        return true;
    qCritical().noquote() << tr("TRANSACTION ERROR");
    lastErrorCode_ = CoreApiConst::ErrInternalStorage;
    reopenFirst_ = true;
    return false;
}

void WhatcherDb::rollback(QSqlQuery &query)
{
    // The statement is finished first, since one still reading can stand in the way of ending the
    // transaction.
    query.finish();
    connection_.rollback();
}

void WhatcherDb::failDoc(QSqlQuery &query, const BoundValues &values, bool withText)
{
    // The error is logged and examined before rollback, because finishing the query clears it.
    logStatementError(query, values);
    lastErrorCode_ = CoreApiConst::ErrInternalStorage;
    // A statement that ran and found no row says nothing about the handle.
    reopenFirst_ = reopenFirst_ || query.lastError().isValid();
    if (withText)
        lastErrorText_ = tr("Ошибка кэширования входных данных документа");
    rollback(query);
}

// Runs one statement inside the open transaction. On false the transaction is already rolled back
// and the error set, so the caller just returns and must not end it again. withText adds the text
// about caching the document's input to the error code.
bool WhatcherDb::execDoc(QSqlQuery &query, const QString &statement, const BoundValues &values,
                         bool withText)
{
    if (execPrepared(query, statement, values))
        return true;
    failDoc(query, values, withText);
    return false;
}

// As execDoc, but a result without rows is a failure too. On true the query stands on its first
// row; the caller reads it and finishes the query before the next statement.
bool WhatcherDb::execDocFirstRow(QSqlQuery &query, const QString &statement,
                                 const BoundValues &values)
{
    if (execPrepared(query, statement, values) && query.next())
        return true;
    failDoc(query, values, false);
    return false;
}

// Commits and tells whether the work is kept. For Kind::Read nothing is lost when the commit
// fails, so the transaction is just rolled back and the values already read stand. For Kind::Write
// a failed commit is a storage error, and the next document or cash operation reopens the
// connection.
bool WhatcherDb::endDocOperation(QSqlQuery &query, Kind kind)
{
    query.finish();
    if (connection_.commit())
        return true;
    if (kind == Kind::Read) {
        connection_.rollback();
        return true;
    }
    qCritical().noquote() << connection_.lastError().text();
    lastErrorCode_ = CoreApiConst::ErrInternalStorage;
    reopenFirst_ = true;
    connection_.rollback();
    return false;
}

// Writes the first row of a document with StatusRecorded, before any answer exists. The column
// check, the search for the same id and the insert share one transaction, so a failure in one of
// them leaves no row.
bool WhatcherDb::initDocument(const CoreTransaction &transaction, qint32 docNumber,
                              const QString &fsNumber, const QString &regNumber)
{
    if (!beginDocOperation())
        return false;
    QSqlQuery query(connection_);
    if (!ensureStorageColumns(query))
        return false;
    const BoundValues idValue = {{QStringLiteral(":externalId"), transaction.transactionId()}};
    if (!execDocFirstRow(query,
                         QStringLiteral("select count(id) from docs where externalId = "
                                        ":externalId"),
                         idValue))
        return false;
    // A repeated id gets its own error code, so the caller can tell it from a storage failure. The
    // connection is sound in this case, so failDoc with its possible reopening is not used.
    if (query.value(0).toLongLong() != 0) {
        lastErrorCode_ = CoreApiConst::ErrDuplicateExternalId;
        lastErrorText_ = tr("Документ с таким externalId уже существует");
        rollback(query);
        return false;
    }
    const BoundValues values = {
        {QStringLiteral(":externalId"), transaction.transactionId()},
        {QStringLiteral(":transactionType"), static_cast<qint32>(transaction.operation())},
        {QStringLiteral(":clientId"), transaction.clientId()},
        {QStringLiteral(":docNumber"), docNumber},
        {QStringLiteral(":incoming"), jsonText(transaction.params())},
        {QStringLiteral(":dt"), QDateTime::currentDateTime().toString(DT_FORMAT)},
        {QStringLiteral(":status"), static_cast<qint32>(StatusRecorded)},
        {QStringLiteral(":fsNumber"), textOrNull(fsNumber)},
        {QStringLiteral(":regNumber"), textOrNull(regNumber)}};
    if (!execDoc(query,
                 QStringLiteral("insert into docs (externalId, transactionType, clientId, "
                                "docNumber, incoming, dt, status, fsNumber, regNumber)values "
                                "(:externalId, :transactionType, :clientId, :docNumber, "
                                ":incoming, :dt, :status, :fsNumber, :regNumber)"),
                 values, true))
        return false;
    return endDocOperation(query, Kind::Write);
}

// Marks the document as sent. Neither this nor the later steps look at the status they replace, so
// the order of the calls is up to the caller.
bool WhatcherDb::startFs(const QString &externalId)
{
    return runWrite(
        QStringLiteral("update docs set status = :status where externalId = :externalId"),
        {{QStringLiteral(":status"), static_cast<qint32>(StatusSent)},
         {QStringLiteral(":externalId"), externalId}},
        true);
}

// Stores the answer together with the printable form. Both go in with StatusAnswered in one
// statement, so a row with that status from here has its answer too.
bool WhatcherDb::update(const QString &externalId, qint32 docNumber, const QVariantMap &outgoing,
                        const TextPrinterDocument &printable)
{
    return runWrite(
        QStringLiteral("update docs set status = :status, docNumber = :docNumber, "
                       "outgoing = :outgoing, printable = :printable where externalId = "
                       ":externalId"),
        {{QStringLiteral(":status"), static_cast<qint32>(StatusAnswered)},
         {QStringLiteral(":docNumber"), docNumber},
         {QStringLiteral(":outgoing"), jsonText(outgoing)},
         {QStringLiteral(":printable"), jsonText(printable.toMap())},
         {QStringLiteral(":externalId"), externalId}},
        true);
}

// Closes the document. With a non-zero code the row keeps its outgoing and printable data beside
// StatusFailed and the code.
bool WhatcherDb::finalize(const QString &externalId, CoreApiConst::ErrorCode code)
{
    if (code != CoreApiConst::ErrorCode(0))
        return runWrite(QStringLiteral("update docs set status = :status, result =:result where "
                                       "externalId = :externalId"),
                        {{QStringLiteral(":status"), static_cast<qint32>(StatusFailed)},
                         {QStringLiteral(":result"), static_cast<qint32>(code)},
                         {QStringLiteral(":externalId"), externalId}},
                        true);
    // On success printable is set to NULL, so a later find returns an empty printable document,
    // while outgoing stays readable.
    return runWrite(QStringLiteral("update docs set status = :status, printable = :printable, "
                                   "result =:result where externalId = :externalId"),
                    {{QStringLiteral(":status"), static_cast<qint32>(StatusFinished)},
                     {QStringLiteral(":printable"), QVariant(QMetaType::fromType<QString>())},
                     {QStringLiteral(":result"), 0},
                     {QStringLiteral(":externalId"), externalId}},
                    true);
}

// Relies on the numeric order of the status values: whatever is below StatusFinished counts.
// Renumbering them changes this answer and those of the two methods that list unfinished ids.
bool WhatcherDb::hasNotPrinted()
{
    return countIsNotZero(QStringLiteral("select count(id) from docs where status < :status"),
                          {{QStringLiteral(":status"), static_cast<qint32>(StatusFinished)}});
}

bool WhatcherDb::hasUnarchived()
{
    return countIsNotZero(QStringLiteral("select count(id) from docs where status = :status"),
                          {{QStringLiteral(":status"), static_cast<qint32>(StatusAnswered)}});
}

// Tells whether a row with this id and operation type exists; its status is not part of the
// condition.
bool WhatcherDb::checkNotPrinted(const CoreTransaction &transaction)
{
    return countIsNotZero(QStringLiteral("select count(id) from docs where externalId = "
                                         ":externalId and transactionType = :transactionType"),
                          transactionValues(transaction));
}

// False stands for a zero count and also for a failed query. lastErrorCode_ tells them apart, as
// beginDocOperation has cleared it and a failure sets it.
bool WhatcherDb::countIsNotZero(const QString &statement, const BoundValues &values)
{
    if (!beginDocOperation())
        return false;
    QSqlQuery query(connection_);
    if (!execDocFirstRow(query, statement, values))
        return false;
    const bool result = query.value(0).toLongLong() != 0;
    endDocOperation(query, Kind::Read);
    return result;
}

bool WhatcherDb::find(const CoreTransaction &transaction, CoreApiResult &result,
                      TextPrinterDocument &printable, int &status)
{
    return findRow(SELECT_ROW + QStringLiteral(" and transactionType = :transactionType"),
                   transactionValues(transaction), result, printable, status);
}

bool WhatcherDb::find(const QString &externalId, CoreApiResult &result,
                      TextPrinterDocument &printable, int &status)
{
    return findRow(SELECT_ROW, {{QStringLiteral(":externalId"), externalId}}, result, printable,
                   status);
}

// Common part of both find methods. result and printable are emptied first, so a failure leaves no
// data of an earlier call in them; status is written only when a row is found.
bool WhatcherDb::findRow(const QString &statement, const BoundValues &values, CoreApiResult &result,
                         TextPrinterDocument &printable, int &status)
{
    result = CoreApiResult();
    printable = TextPrinterDocument();
    if (!beginDocOperation())
        return false;
    QSqlQuery query(connection_);
    if (!execDoc(query, statement, values, false))
        return false;
    // No row is an answer and not a storage failure: it has its own code and does not ask for a
    // reopening.
    if (!query.next()) {
        lastErrorCode_ = CoreApiConst::ErrNoRequestedData;
        rollback(query);
        return false;
    }
    status = query.value(2).toInt();
    const QVariantMap outgoing = jsonMap(query.value(4));
    // A document not yet finalized has NULL here, which reads as code 0, the same as success. The
    // caller needs status to tell the two apart.
    const quint32 code = query.value(3).toUInt();
    result = CoreApiResult(static_cast<CoreApiConst::ErrorCode>(code), QString(), outgoing);
    TextPrinterDocument document;
    document.parseMap(jsonMap(query.value(6)));
    printable = document;
    endDocOperation(query, Kind::Read);
    return true;
}

bool WhatcherDb::remove(const QString &externalId)
{
    return runWrite(QStringLiteral("delete from docs where externalId = :externalId"),
                    {{QStringLiteral(":externalId"), externalId}}, false);
}

// One statement in a transaction of its own. True means that it ran and was committed, not that a
// row matched: an unknown externalId also gives true.
bool WhatcherDb::runWrite(const QString &statement, const BoundValues &values, bool withText)
{
    if (!beginDocOperation())
        return false;
    QSqlQuery query(connection_);
    if (!execDoc(query, statement, values, withText))
        return false;
    return endDocOperation(query, Kind::Write);
}

// The query is finished here, so the caller can use it for its next statement. On false the
// transaction is already rolled back, as with execDoc.
bool WhatcherDb::readMaxId(QSqlQuery &query, qint64 &maxId)
{
    if (!execDocFirstRow(query, SELECT_MAX_ID, {}))
        return false;
    // max over no rows is NULL, which reads as 0.
    maxId = query.value(0).toLongLong();
    query.finish();
    return true;
}

// Deletes old rows, but only those whose status is in the list of the statement; a row with
// another status stays however old it is.
bool WhatcherDb::clean()
{
    if (!beginDocOperation())
        return false;
    QSqlQuery query(connection_);
    qint64 maxId = 0;
    if (!readMaxId(query, maxId))
        return false;
    // With a highest id of 5000 the ids below 4000 go; with 300 the limit is -700 and no row goes
    // by its id. Dates are compared as text, which works because DT_FORMAT runs from year to
    // second with fixed widths.
    const BoundValues values = {
        {QStringLiteral(":id"), maxId - KEPT_ROWS},
        {QStringLiteral(":dt"),
         QDateTime::currentDateTime().addDays(-KEPT_DAYS).toString(DT_FORMAT)}};
    if (!execDoc(query,
                 QStringLiteral("delete from docs where (id < :id or dt < :dt) and status in (0, "
                                "4)"),
                 values, true))
        return false;
    return endDocOperation(query, Kind::Write);
}

// Gives the id of the latest row if it is unfinished. When that row is finished, or the table is
// empty, the result is false with the storage error code, though without a reopening, since the
// statement itself ran.
bool WhatcherDb::getNotPrinterExternalId(QString &externalId)
{
    if (!beginDocOperation())
        return false;
    QSqlQuery query(connection_);
    qint64 maxId = 0;
    if (!readMaxId(query, maxId))
        return false;
    const BoundValues values = {{QStringLiteral(":status"), static_cast<qint32>(StatusFinished)},
                                {QStringLiteral(":id"), maxId}};
    // Only the latest row counts: an older unfinished one is not looked at.
    if (!execDocFirstRow(
            query,
            QStringLiteral("select externalId from docs where status < :status and id = :id"),
            values))
        return false;
    externalId = query.value(0).toString().trimmed();
    endDocOperation(query, Kind::Read);
    return true;
}

// Lists the unfinished documents, newest first. No such rows gives true with an empty list, so the
// return value speaks of the query alone.
bool WhatcherDb::getNotPrintedExternalIds(QStringList &externalIds)
{
    externalIds.clear();
    if (!beginDocOperation())
        return false;
    QSqlQuery query(connection_);
    const BoundValues values = {{QStringLiteral(":status"), static_cast<qint32>(StatusFinished)}};
    if (!execDoc(query,
                 QStringLiteral("select externalId from docs where status < :status "
                                "order by id desc"),
                 values, false))
        return false;
    while (query.next())
        externalIds << query.value(0).toString().trimmed();
    endDocOperation(query, Kind::Read);
    return true;
}

// Called inside the open transaction before a statement on the table; it changes nothing when the
// table is there. On false execDoc has already rolled back.
bool WhatcherDb::ensureCashTable(QSqlQuery &query)
{
    return execDoc(query, CREATE_CASH_TABLE, {}, false);
}

// Adds the two text columns to a docs table that lacks them. It must run inside an open
// transaction and before a statement that names these columns, which could not be prepared without
// them.
bool WhatcherDb::ensureStorageColumns(QSqlQuery &query)
{
    if (storageColumnsChecked_)
        return true;
    // No rows are needed: even an empty result describes the columns of the table.
    if (!execDoc(query, QStringLiteral("select * from docs limit 0"), {}, false))
        return false;
    // The record is a copy and outlives the query, which is finished so that it does not hold the
    // table while it is altered.
    const QSqlRecord columns = query.record();
    query.finish();
    for (const QString &column : {QStringLiteral("fsNumber"), QStringLiteral("regNumber")}) {
        if (columns.indexOf(column) < 0
            && !execDoc(query, QStringLiteral("alter table docs add column %1 text").arg(column),
                        {}, false))
            return false;
    }
    storageColumnsChecked_ = true;
    return true;
}

// The return value tells whether the lookup worked and found whether there is a row. An unknown id
// gives true with found false and an empty operation.
bool WhatcherDb::findCashOperation(const QString &externalId, CashOperation &operation, bool &found)
{
    found = false;
    operation = CashOperation();
    if (!beginDocOperation())
        return false;
    QSqlQuery query(connection_);
    const BoundValues values = {{QStringLiteral(":externalId"), externalId}};
    if (!ensureCashTable(query)
        || !execDoc(query,
                    QStringLiteral("select kind, sum, countBefore, result, dt from cashOperations "
                                   "where externalId = :externalId"),
                    values, false))
        return false;
    if (query.next()) {
        found = true;
        operation.externalId = externalId;
        operation.kind = query.value(0).toInt();
        operation.sum = query.value(1).toLongLong();
        operation.countBefore = query.value(2).toInt();
        // NULL means that no result has been recorded yet. It has to be tested apart, because the
        // next line reads NULL as 0, which could also be a recorded result.
        operation.answered = !query.value(3).isNull();
        operation.result = query.value(3).toInt();
        operation.dt = QDateTime::fromString(query.value(4).toString(), DT_FORMAT);
    }
    endDocOperation(query, Kind::Read);
    return true;
}

// Writes the operation without a result, which leaves it open until setCashOperationResult. The
// time is taken now and operation.dt is not used. A repeated externalId breaks the unique rule of
// the table and comes back as a storage error, with no code of its own as in initDocument.
bool WhatcherDb::recordCashOperation(const CashOperation &operation)
{
    if (!beginDocOperation())
        return false;
    QSqlQuery query(connection_);
    const BoundValues values = {
        {QStringLiteral(":externalId"), operation.externalId},
        {QStringLiteral(":kind"), operation.kind},
        {QStringLiteral(":sum"), operation.sum},
        {QStringLiteral(":countBefore"), operation.countBefore},
        {QStringLiteral(":dt"), QDateTime::currentDateTime().toString(DT_FORMAT)}};
    if (!ensureCashTable(query)
        || !execDoc(query,
                    QStringLiteral("insert into cashOperations (externalId, kind, sum, "
                                   "countBefore, dt) values (:externalId, :kind, :sum, "
                                   ":countBefore, :dt)"),
                    values, true))
        return false;
    return endDocOperation(query, Kind::Write);
}

// Closes the operation by giving it a result, after which overtakeCashOperations passes it by. The
// table is not created here, so it has to exist already, as it does after recordCashOperation.
bool WhatcherDb::setCashOperationResult(const QString &externalId, qint32 result)
{
    return runWrite(
        QStringLiteral("update cashOperations set result = :result where "
                       "externalId = :externalId"),
        {{QStringLiteral(":result"), result}, {QStringLiteral(":externalId"), externalId}}, false);
}

// Sets countBefore to COUNT_UNKNOWN in the open operations of one kind, save the given one. With A
// open at count 5, B open at 6 and C answered, all of the same kind, a call that excepts B changes
// A alone. A second call finds nothing left to mark.
bool WhatcherDb::overtakeCashOperations(qint32 kind, const QString &exceptExternalId)
{
    if (!beginDocOperation())
        return false;
    QSqlQuery query(connection_);
    // The count and the update share this condition and one transaction, so the number logged is
    // the number of rows marked.
    const QString open = QStringLiteral(" where kind = :kind and result is null and countBefore "
                                        "<> :unknown and externalId <> :externalId");
    const BoundValues values = {{QStringLiteral(":kind"), kind},
                                {QStringLiteral(":unknown"), COUNT_UNKNOWN},
                                {QStringLiteral(":externalId"), exceptExternalId}};
    if (!ensureCashTable(query)
        || !execDocFirstRow(query, QStringLiteral("select count(*) from cashOperations") + open,
                            values))
        return false;
    const qint64 waiting = query.value(0).toLongLong();
    query.finish();
    // A read-only database still serves when there is nothing to mark.
    if (waiting == 0) {
        endDocOperation(query, Kind::Read);
        return true;
    }
    // The update has one placeholder more than the count, so it gets a copy of the values with
    // :marked added.
    BoundValues marked = values;
    marked.append({QStringLiteral(":marked"), COUNT_UNKNOWN});
    if (!execDoc(query, QStringLiteral("update cashOperations set countBefore = :marked") + open,
                 marked, false))
        return false;
    qWarning().noquote() << "CASH OPERATIONS OVERTAKEN" << kind << waiting;
    return endDocOperation(query, Kind::Write);
}

// Reads back what initDocument stored. data is emptied first, and an unknown id gives false with
// ErrNoRequestedData, as in findRow.
bool WhatcherDb::getIncoming(const QString &externalId, Data &data)
{
    data = Data();
    if (!beginDocOperation())
        return false;
    QSqlQuery query(connection_);
    const BoundValues values = {{QStringLiteral(":externalId"), externalId}};
    if (!ensureStorageColumns(query)
        || !execDoc(query,
                    QStringLiteral("select id, transactionType, clientId, docNumber, incoming, "
                                   "dt, status, fsNumber, regNumber from docs where externalId = "
                                   ":externalId"),
                    values, false))
        return false;
    if (!query.next()) {
        lastErrorCode_ = CoreApiConst::ErrNoRequestedData;
        rollback(query);
        return false;
    }
    data.id = query.value(0).toLongLong();
    data.transactionType = static_cast<qint32>(query.value(1).toUInt());
    data.clientId = query.value(2).toString();
    data.docNumber = query.value(3).toInt();
    data.incoming = jsonMap(query.value(4));
    data.dt = FormatUtils::strToDt(query.value(5).toString());
    data.status = query.value(6).toInt();
    data.fsNumber = query.value(7).toString();
    data.regNumber = query.value(8).toString();
    data.externalId = externalId;
    endDocOperation(query, Kind::Read);
    return true;
}

// Adds flag to the bits kept for one cycle in one of the two columns. The read and the write share
// a transaction, so the bits cannot change between them. The column name is put into the statement
// text, since SQL cannot bind a name; it must be one of the two names that update2112 and
// update2113 pass.
bool WhatcherDb::updateFlag(const QString &column, quint8 flag, qint32 cycle)
{
    // These operations keep the error of the last document operation.
    if (!connection_.transaction())
        return false;
    QSqlQuery query(connection_);
    const BoundValues cycleValue = {{QStringLiteral(":cycle"), cycle}};
    const QString placeholder = QLatin1Char(':') + column;
    // Logs before rolling back, as failDoc does, but sets neither the error code nor reopenFirst_.
    auto failed = [&](const BoundValues &values) {
        logStatementError(query, values);
        rollback(query);
        return false;
    };
    if (!execPrepared(query,
                      QStringLiteral("select %1 from labelsFlags where id = :cycle").arg(column),
                      cycleValue))
        return failed(cycleValue);
    BoundValues values;
    QString statement;
    if (query.next()) {
        const quint32 stored = query.value(0).toUInt();
        // Bits are added and never taken away: stored 1 with flag 4 gives 5, and the same flag
        // again leaves 5.
        values = {{placeholder, static_cast<qint64>(stored | flag)},
                  {QStringLiteral(":cycle"), cycle}};
        statement = QStringLiteral("update labelsFlags set %1 = %2 where id = :cycle")
                        .arg(column, placeholder);
    } else {
        values = {{QStringLiteral(":cycle"), cycle}, {placeholder, static_cast<qint64>(flag)}};
        // A new row needs both columns, so the other one starts at 0. Any name but flag2112 takes
        // the second statement, so a further column would need its own branch here.
        statement = column == QLatin1String("flag2112")
                        ? QStringLiteral("insert into labelsFlags (id, flag2112, flag2113) "
                                         "values(:cycle, :flag2112, 0)")
                        : QStringLiteral("insert into labelsFlags (id, flag2112, flag2113) "
                                         "values(:cycle, 0, :flag2113)");
    }
    query.finish();
    if (!execPrepared(query, statement, values))
        return failed(values);
    // Unlike a failed statement, a failed commit does set the storage error code and asks for a
    // reopening.
    return endDocOperation(query, Kind::Write);
}

bool WhatcherDb::update2112(fdf::IncorrectLabelsFlag flag, qint32 cycle)
{
    return updateFlag(QStringLiteral("flag2112"), static_cast<quint8>(flag), cycle);
}

bool WhatcherDb::update2113(fdf::IncorrectNotificationsFlag flag, qint32 cycle)
{
    return updateFlag(QStringLiteral("flag2113"), static_cast<quint8>(flag), cycle);
}

// Both outputs are written only after the query has run, so on false they keep what the caller had
// in them.
bool WhatcherDb::get2112And2113(qint32 cycle, fdf::IncorrectLabelsFlags &flags2112,
                                fdf::IncorrectNotificationsFlags &flags2113)
{
    if (!connection_.transaction())
        return false;
    QSqlQuery query(connection_);
    const BoundValues values = {{QStringLiteral(":cycle"), cycle}};
    if (!execPrepared(
            query, QStringLiteral("select flag2112, flag2113 from labelsFlags where id = :cycle"),
            values)) {
        logStatementError(query, values);
        rollback(query);
        return false;
    }
    // A shift gets its row with its first flag: one without a row has none set.
    const bool found = query.next();
    flags2112 = fdf::IncorrectLabelsFlags::fromInt(found ? query.value(0).toUInt() : 0);
    flags2113 = fdf::IncorrectNotificationsFlags::fromInt(found ? query.value(1).toUInt() : 0);
    endDocOperation(query, Kind::Read);
    return true;
}

// Records today as the date of the last keys update for this fsNumber. The statement has no
// condition: it replaces the number and date of whatever metadata holds, so an earlier number is
// forgotten.
bool WhatcherDb::updateKeysStatus(const QString &fsNumber)
{
    if (!connection_.transaction())
        return false;
    QSqlQuery query(connection_);
    const BoundValues values = {
        {QStringLiteral(":fs"), fsNumber.trimmed()},
        {QStringLiteral(":dt"), QDate::currentDate().toString(Qt::ISODate)}};
    if (!execPrepared(query,
                      QStringLiteral("update metadata set fsNumber = :fs, keysLastUpdatesDt = :dt"),
                      values)) {
        logStatementError(query, values);
        rollback(query);
        return false;
    }
    return endDocOperation(query, Kind::Write);
}

// Grades the age of the last keys update from 0 to 2. The number is trimmed as in
// updateKeysStatus, so that both compare alike.
bool WhatcherDb::getKeysStatus(const QString &fsNumber, fs::KeysStatus &status)
{
    if (!connection_.transaction())
        return false;
    QSqlQuery query(connection_);
    const BoundValues values = {{QStringLiteral(":fs"), fsNumber.trimmed()}};
    if (!execPrepared(query,
                      QStringLiteral("select keysLastUpdatesDt from metadata where fsNumber = :fs"),
                      values)) {
        logStatementError(query, values);
        rollback(query);
        return false;
    }
    // 2 stays when the number is not the stored one, when the date is missing or unreadable, and
    // when it is too old.
    status = 2;
    if (query.next()) {
        const QDate updated = QDate::fromString(query.value(0).toString(), Qt::ISODate);
        if (updated.isValid()) {
            const qint64 days = updated.daysTo(QDate::currentDate());
            // Day 15 gives 0, days 16 to 60 give 1, and day 61 keeps 2. A date ahead of today
            // counts as negative days and gives 0.
            if (days <= KEYS_OVERDUE_DAYS)
                status = days > KEYS_DUE_DAYS ? 1 : 0;
        }
    }
    endDocOperation(query, Kind::Read);
    return true;
}

// Fills version through the base class; state keeps the value the caller gave it.
bool WhatcherDb::getMetaData(qint32 &version, EMetadataState &state)
{
    Q_UNUSED(state)
    return readMetadataVersion(version, tr("Касса не зарегистрирована"));
}

bool WhatcherDb::resetDb()
{
    // The base class does the work; the function passed to it reads the connection's error at the
    // moment it is called.
    return resetAllButMetadata([this]() {
        qWarning().noquote() << "TRANSACTION ERROR " + connection_.lastError().text();
    });
}

WhatcherDbDbInitializer::WhatcherDbDbInitializer(QObject *parent)
    : BaseDbInitializer(QStringLiteral("WhatcherDbDbInitializer"), UPDATE_PATTERN, parent)
{
    // Registers the compiled-in scripts, which the linker may leave out when they sit in a static
    // library. It has to happen before a path under :/watcherdb/ is opened.
    Q_INIT_RESOURCE(watcherdb);
}

WhatcherDbDbInitializer::~WhatcherDbDbInitializer() = default;

// Hands the base class the file path, a factory that makes read-write connectors, the initializer
// for the update steps and the schema script. The local initializer is built first, so the
// resources are registered by the time the script is needed.
bool WhatcherDbDbInitializer::initializeDatabase()
{
    WhatcherDbDbInitializer initializer;
    return initialize(WhatcherDb::filePath(),
                      []() { return std::unique_ptr<BaseSqliteDbConnector>(new WhatcherDb()); },
                      initializer, SCHEMA_RESOURCE, {});
}
