/*
 * Keeps fiscal documents in one SQLite file per registration number and rebuilds them from it. A
 * save runs in one transaction: header, footer, registration data and place are looked up or
 * inserted as shared rows, then the document row is written with their ids, then one row per saved
 * field. A load reads the document row first, follows its ids back to the shared rows and fields,
 * and lets the filled record create the document. Failed writes of a document also leave a JSON
 * dump outside the database, so a rollback does not take it away. The initializer at the end
 * prepares the file's schema.
 */
#include "db/docsdb.h"

#include "docs/basedoc.h"
#include "utils/appdirectories.h"
#include "utils/formatutils.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlQuery>

namespace {

// These constants are file-local; the resource paths below are readable once the initializer's
// constructor has registered the resource.
const QString PREFIX = QStringLiteral("DocsDB-");
const QString SCHEMA_RESOURCE = QStringLiteral(":/docsdb/docsdb.sql");
const QString UPDATE_PATTERN = QStringLiteral(":/docsdb/md_%1.sql");
// A registration number as the archive's file name: nothing that could leave the folder.
const QRegularExpression REGISTRATION_NUMBER(QStringLiteral("^[0-9]{1,20}$"));
// Underscores stand between hours, minutes and seconds because the text becomes part of a file
// name, where a colon is not allowed on every platform.
const QString ERROR_DT_FORMAT = QStringLiteral("yyyy-MM-dd_hh_mm_ss");

// loadBaseDocDbSaver reads these columns by position, id as 0 up to placeDataId as 10, so a column
// added or moved here must be followed there. The text ends in "where" and is incomplete without a
// condition.
const QString SELECT_DOCUMENT =
    QStringLiteral("select id, docType, fd, cycle, dt, externalId, clientId, regdataId, "
                   "headerId, footerId, placeDataId from documents where ");

// Each counter is shared by all DocsDb objects of its mode: writable connections pass the first to
// the base class, read-only ones the second.
BaseSqliteDbConnector::UseCounter readWriteCounter;
BaseSqliteDbConnector::UseCounter readOnlyCounter;

using BoundValues = BaseSqliteDbConnector::BoundValues;

// Turns the bound list into a map for the JSON dump. The map sorts by placeholder, and if a
// placeholder occurs twice the later value stays.
QVariantMap valuesMap(const BoundValues &values)
{
    QVariantMap map;
    for (const auto &value : values)
        map.insert(value.first, value.second);
    return map;
}

// An id can be missing in two forms: a default QVariant is invalid, while a NULL column comes from
// the query as a null value. Both mean that no row is referenced.
bool isUnset(const QVariant &id)
{
    return !id.isValid() || id.isNull();
}

} // namespace

const QString DocsDb::INSERT_DOCUMENT = QStringLiteral(
    "insert into documents (docType, fd, cycle, dt, externalId, clientId, regdataId, headerId, "
    "footerId, placeDataId) values (:docType, :fd, :cycle, :dt, :externalId, :clientId, "
    ":regdataId, :headerId, :footerId, :placeDataId)");
const QString DocsDb::INSERT_FIELD =
    QStringLiteral("insert into docsfields (docId, name, val) values (:docId, :name, :val)");

// The name is stored before init() runs, so dbFilePath() already gives this archive's file by
// then. The name is not checked here: a malformed one shows up later as an empty path.
DocsDb::DocsDb(const QString &name, QObject *parent)
    : BaseSqliteDbConnector(PREFIX, &readWriteCounter, parent),
      name_(name.trimmed())
{
    init();
}

DocsDb::DocsDb(const QString &name, bool writable, QObject *parent)
    : BaseSqliteDbConnector(PREFIX, writable, writable ? &readWriteCounter : &readOnlyCounter,
                            parent),
      name_(name.trimmed())
{
    init();
}

// Closing here, and not in the base destructor, means that a virtual call made on the way still
// reaches the overrides of this class.
DocsDb::~DocsDb()
{
    close();
}

// Gives an empty path for anything but 1 to 20 digits, and callers take that as "no archive".
// Leading zeros are kept: " 0012 " leads to "0012.db". The trim comes before the match, since "$"
// in the pattern would also accept a line break after the last digit.
QString DocsDb::filePath(const QString &name)
{
    const QString number = name.trimmed();
    if (!REGISTRATION_NUMBER.match(number).hasMatch())
        return QString();
    return AppDirectories().dbPath() + QStringLiteral("/%1.db").arg(number);
}

QString DocsDb::dbFilePath() const
{
    return filePath(name_);
}

QString DocsDb::connectionName() const
{
    return objectName();
}

qint32 DocsDb::requiredVersion() const
{
    return REQUIRED_VERSION;
}

bool DocsDb::updateDb(qint32 storedVersion)
{
    // Constructing the initializer also registers the resource that holds the update scripts, so
    // it has to exist before the steps run.
    DocsDBDbInitializer initializer;
    return initializer.updateSteps(&connection_, storedVersion, REQUIRED_VERSION);
}

// Only the version is read; the state stays as the caller passed it.
bool DocsDb::getMetaData(qint32 &version, EMetadataState &state)
{
    Q_UNUSED(state)
    return readMetadataVersion(version, tr("Касса не зарегистрирована"));
}

bool DocsDb::resetDb()
{
    return resetAllButMetadata(
        [this]() { qCritical().noquote() << connection_.lastError().text(); });
}

// Takes the error and the SQL text from the query itself, so callers run it before query.finish()
// and before the rollback.
void DocsDb::statementFailed(const BaseDocDbSaver &doc, const QSqlQuery &query,
                             const BoundValues &values)
{
    saveError(doc, query.lastError(), valuesMap(values), query.lastQuery(), QString());
    logStatementError(query, values);
}

// Stores the document completely or not at all. The shared rows come first because the document
// row needs their ids, and the field rows come last because they need the document's id. Every
// false return has written something to the log, and those after the name check also try to leave
// a dump.
bool DocsDb::saveDocument(const BaseDocDbSaver &doc)
{
    if (dbFilePath().isEmpty()) {
        // No archive file for such a name: nothing is opened or written.
        qCritical().noquote() << "no archive for the registration number" << name_;
        return false;
    }
    if (!connection_.transaction()) {
        qCritical().noquote() << "TRANSACTION_ERROR" << connection_.lastError().text();
        saveError(doc, connection_.lastError(), tr("TRANSACTION ERROR"));
        return false;
    }
    // A text that cannot be stored leaves its id NULL: the document goes in without it.
    QVariant footerId;
    saveDocText(TEXT_FOOTER, doc.footer(), footerId);
    QVariant headerId;
    saveDocText(TEXT_HEADER, doc.header(), headerId);
    QVariant regdataId;
    QVariant placeDataId;
    // If the registration data fail, the place is not tried. The failing helper has already
    // reported the error, and the rollback also removes a header or footer row inserted just
    // above.
    if (!saveDocRegData(doc, regdataId) || !saveDocPlace(doc, placeDataId)) {
        connection_.rollback();
        return false;
    }

    QSqlQuery query(connection_);
    const BoundValues values = {{QStringLiteral(":docType"), doc.docType()},
                                {QStringLiteral(":fd"), doc.fd()},
                                {QStringLiteral(":cycle"), static_cast<qint32>(doc.cycle())},
                                {QStringLiteral(":dt"), FormatUtils::dtToFullIsoStr(doc.dt())},
                                {QStringLiteral(":externalId"), doc.externalId()},
                                {QStringLiteral(":clientId"), doc.clientId()},
                                {QStringLiteral(":regdataId"), regdataId},
                                {QStringLiteral(":headerId"), headerId},
                                {QStringLiteral(":footerId"), footerId},
                                {QStringLiteral(":placeDataId"), placeDataId}};
    if (!execPrepared(query, INSERT_DOCUMENT, values)) {
        statementFailed(doc, query, values);
        // The statement is finished first, so that it is no longer active on the connection when
        // the transaction ends.
        query.finish();
        connection_.rollback();
        return false;
    }
    // The id must be read while the query is active: after finish() the SQLite driver returns an
    // invalid value. The query object is then reused for the field rows.
    const QVariant docId = query.lastInsertId();
    query.finish();

    // This list mirrors what is bound, for the error report alone. If prepare fails, the report
    // shows just the document id.
    BoundValues fieldValues = {{QStringLiteral(":docId"), docId}};
    // Prepared once and executed per field. The document id stays bound between executions, so the
    // loop rebinds just name and value.
    bool ok = query.prepare(INSERT_FIELD);
    if (ok)
        query.bindValue(QStringLiteral(":docId"), docId);
    // An element may hold several pairs and each becomes a row: {a: 1, b: 2} and {c: 3} give three
    // rows, which loadFields returns as three maps of one pair each. An element that is not a map
    // yields no rows.
    for (const QVariant &element : doc.fields()) {
        const QVariantMap row = element.toMap();
        for (auto it = row.cbegin(); ok && it != row.cend(); ++it) {
            // A text never set reads as a null text, which the column refuses; it is stored
            // as an empty one so that the document is not lost.
            QString value = it.value().toString();
            if (value.isNull())
                value = QStringLiteral("");
            fieldValues = {{QStringLiteral(":docId"), docId},
                           {QStringLiteral(":name"), it.key()},
                           {QStringLiteral(":val"), value}};
            query.bindValue(QStringLiteral(":name"), it.key());
            query.bindValue(QStringLiteral(":val"), value);
            ok = query.exec();
        }
        // The inner loop stops on a failure, and this stops the outer one, so fieldValues still
        // holds the pair that failed.
        if (!ok)
            break;
    }
    if (!ok) {
        statementFailed(doc, query, fieldValues);
        query.finish();
        connection_.rollback();
        return false;
    }
    // SQLite refuses to commit while a writing statement is pending, so the query is finished
    // before the commit.
    query.finish();

    if (connection_.commit())
        return true;
    // The error is taken before the rollback can replace it. The rollback is needed because SQLite
    // may keep the transaction open after a failed commit, and the next transaction() on this
    // connection would then fail.
    saveError(doc, connection_.lastError(), tr("COMMIT ERROR"));
    logStatementError(query, fieldValues);
    connection_.rollback();
    return false;
}

// Finds the row with exactly these values or adds it, so 500 documents with equal registration
// data share one row. Both statements get the same bindings, and the select must return a column
// called id. It runs inside the caller's transaction, so an inserted row vanishes if the save is
// rolled back. On failure the id stays unset and the callback gets the query with its error still
// in place.
bool DocsDb::selectOrInsert(const QString &select, const QString &insert, const BoundValues &values,
                            QVariant &id, const std::function<void(QSqlQuery &)> &insertFailed)
{
    id = QVariant();
    QSqlQuery query(connection_);
    // A select that fails counts as no row: the insert is tried.
    if (execPrepared(query, select, values) && query.next()) {
        id = query.value(QStringLiteral("id"));
        return true;
    }
    query.finish();
    if (execPrepared(query, insert, values)) {
        id = query.lastInsertId();
        return true;
    }
    insertFailed(query);
    return false;
}

// An empty text counts as success with an unset id and adds no row. The type is part of the
// lookup, so the same words used as header and as footer take two rows. A failed insert is just
// logged, without a dump, since the save continues without the text.
bool DocsDb::saveDocText(qint32 textType, const QString &txt, QVariant &id)
{
    id = QVariant();
    if (txt.isEmpty())
        return true;
    const BoundValues values = {{QStringLiteral(":textType"), textType},
                                {QStringLiteral(":txt"), txt}};
    return selectOrInsert(
        QStringLiteral("select id from docstext where (textType = :textType) and (txt = :txt)"),
        QStringLiteral("insert into docstext (textType, txt) values (:textType, :txt)"), values, id,
        [&values](QSqlQuery &query) { logStatementError(query, values); });
}

// All five values form the lookup key, so a change of the format version alone leads to a
// different row. The document queries reach the fsNumber through this row, and loading fails
// without it, which is why a failure here ends the save.
bool DocsDb::saveDocRegData(const BaseDocDbSaver &doc, QVariant &id)
{
    const BoundValues values = {{QStringLiteral(":fsNumber"), doc.fsNumber()},
                                {QStringLiteral(":regNumber"), doc.regNumber()},
                                {QStringLiteral(":ownerInn"), doc.ownerInn()},
                                {QStringLiteral(":ownerName"), doc.ownerName()},
                                {QStringLiteral(":ffd"), static_cast<qint32>(doc.ffd())}};
    return selectOrInsert(
        QStringLiteral("select id from docsregdata where (fsNumber = :fsNumber) and (regNumber = "
                       ":regNumber)and (ownerInn = :ownerInn) and (ownerName = :ownerName) and "
                       "(ffd = :ffd)"),
        QStringLiteral("insert into docsregdata (fsNumber, regNumber, ownerInn, ownerName, "
                       "ffd)values (:fsNumber, :regNumber, :ownerInn, :ownerName, :ffd)"),
        values, id,
        [this, &doc, &values](QSqlQuery &query) { statementFailed(doc, query, values); });
}

bool DocsDb::saveDocPlace(const BaseDocDbSaver &doc, QVariant &id)
{
    const BoundValues values = {{QStringLiteral(":address"), doc.address()},
                                {QStringLiteral(":place"), doc.place()}};
    // An unset address or place never matches (NULL): such a record gets a row of its own.
    return selectOrInsert(
        QStringLiteral("select id from docsplace where (address = :address) and (place = :place)"),
        QStringLiteral("insert into docsplace (address, place)values (:address, :place)"), values,
        id, [this, &doc, &values](QSqlQuery &query) { statementFailed(doc, query, values); });
}

// Number 12 of fsNumber "9999 0001", dated 5 March 2024 14:07:09, gives
// "2024-03-05_14_07_09_99990001_12.json". Keeping just the digits means the fsNumber cannot bring
// a path separator into the name. An invalid date leaves its part empty. A second failure of the
// same document gets the same name and replaces the first dump.
QString DocsDb::errorFileName(const BaseDocDbSaver &doc)
{
    QString fsDigits;
    for (const QChar c : doc.fsNumber()) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            fsDigits += c;
    }
    const QString dt = doc.dt().isValid() ? doc.dt().toString(ERROR_DT_FORMAT) : QString();
    return QStringLiteral("%1_%2_%3.json").arg(dt, fsDigits, QString::number(doc.fd()));
}

// Has no result to check: if the dump itself fails, that is logged and the caller goes on with its
// own error handling. Bound values, SQL and description appear in the file just when they are
// filled.
void DocsDb::saveError(const BaseDocDbSaver &doc, const QSqlError &error,
                       const QVariantMap &boundValues, const QString &sql, const QString &descr)
{
    const QString path = AppDirectories().dbErrorsPath() + QLatin1Char('/') + errorFileName(doc);
    QVariantMap content = {{QStringLiteral("doc"), doc.toMap()},
                           {QStringLiteral("error"), error.text()}};
    if (!boundValues.isEmpty())
        content.insert(QStringLiteral("boundValues"), boundValues);
    if (!sql.isEmpty())
        content.insert(QStringLiteral("sql"), sql);
    if (!descr.isEmpty())
        content.insert(QStringLiteral("descr"), descr);

    // QSaveFile writes to a temporary file and puts it in place on commit, so a half-written dump
    // does not appear under the final name. A write error is remembered and makes commit fail,
    // which is why write's result is not looked at.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical().noquote() << path << file.error() << file.errorString();
        return;
    }
    file.write(QJsonDocument::fromVariant(content).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qCritical().noquote() << path << file.error() << file.errorString();
        return;
    }
    // Done after the commit, when the file exists under its final name; it leaves reading and
    // writing to the owner.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void DocsDb::saveError(const BaseDocDbSaver &doc, const QSqlError &error, const QString &descr)
{
    saveError(doc, error, QVariantMap(), QString(), descr);
}

// True needs number, fsNumber and external id to agree on one row. With number 15 stored under id
// A, asking for 15 and A gives true, while 15 and B, or 16 and A, give false with conflict set. A
// failed query gives false without a conflict, so saveDocumentOnce then goes on to save.
bool DocsDb::hasDocument(quint32 fd, const QString &fsNumber, const QString &externalId,
                         bool *conflict)
{
    if (conflict)
        *conflict = false;
    if (dbFilePath().isEmpty())
        return false;
    QSqlQuery query(connection_);
    const bool ok =
        execPrepared(query,
                     QStringLiteral("select d.fd, r.fsNumber, d.externalId from documents d join "
                                    "docsregdata r on r.id = d.regdataId where (d.fd = :fd and "
                                    "r.fsNumber = :fsNumber) or d.externalId = :externalId"),
                     {{QStringLiteral(":fd"), static_cast<qint64>(fd)},
                      {QStringLiteral(":fsNumber"), fsNumber},
                      {QStringLiteral(":externalId"), externalId}});
    if (!ok) {
        qCritical().noquote() << query.lastError().text() << logtab << query.lastQuery();
        query.finish();
        return false;
    }
    bool found = false;
    bool other = false;
    // All rows are read, because an exact match may come after one that agrees just in number or
    // id. An exact match outweighs the others, and no conflict is reported then.
    while (query.next()) {
        const bool same = query.value(0).toLongLong() == qint64(fd)
                          && query.value(1).toString() == fsNumber
                          && query.value(2).toString() == externalId;
        found = found || same;
        other = other || !same;
    }
    query.finish();
    if (!found && other)
        qCritical().noquote() << "The archive holds another document under number" << fd
                              << "or under its id" << logInput(externalId);
    if (conflict)
        *conflict = !found && other;
    return found;
}

// The answer is 0 when the archive has no document of this fsNumber, and also when the name is
// malformed or the query fails, so 0 alone does not prove an empty archive.
quint32 DocsDb::highestDocument(const QString &fsNumber)
{
    if (dbFilePath().isEmpty())
        return 0;
    QSqlQuery query(connection_);
    if (!execPrepared(query,
                      QStringLiteral("select max(d.fd) from documents d join docsregdata r on r.id "
                                     "= d.regdataId where r.fsNumber = :fsNumber"),
                      {{QStringLiteral(":fsNumber"), fsNumber.trimmed()}})) {
        qCritical().noquote() << query.lastError().text() << logtab << query.lastQuery();
        query.finish();
        return 0;
    }
    // The aggregate returns a row even without documents, holding NULL, which reads as 0. The
    // lower bound matters for a record saved with the unset number -1: the cast would otherwise
    // turn it into 4294967295.
    const quint32 highest = query.next() ? quint32(qMax(0LL, query.value(0).toLongLong())) : 0;
    query.finish();
    return highest;
}

// True means that nothing is left to do, not that this document was stored: a conflicting one is
// logged and left out, and the archive's own is kept. False comes just from a failed saveDocument.
bool DocsDb::saveDocumentOnce(const BaseDocDbSaver &doc)
{
    bool conflict = false;
    if (hasDocument(quint32(doc.fd()), doc.fsNumber(), doc.externalId(), &conflict)) {
        qWarning().noquote() << "Document archived already: ФД" << doc.fd()
                             << logInput(doc.externalId());
        return true;
    }
    if (conflict) {
        qCritical().noquote() << "Document not archived, the archive's document under its "
                                 "number or id is kept: ФД"
                              << doc.fd() << logInput(doc.externalId());
        return true;
    }
    return saveDocument(doc);
}

// Looks for the number among documents tied to the newest registration row. With rows 1 and 2
// present, a document 5 that refers to row 1 is not found here, though a search by external id can
// still reach it. In an archive without registration data the id is 0.
BaseDoc *DocsDb::loadDocument(quint32 fd)
{
    if (!connection_.transaction()) {
        qCritical().noquote() << tr("TRANSACTION ERROR");
        return nullptr;
    }
    QSqlQuery query(connection_);
    // An aggregate yields one row even for an empty table, so a missing row counts as an error
    // here.
    if (!query.exec(QStringLiteral("select max(id) from docsregdata")) || !query.next()) {
        qCritical().noquote() << query.lastError().text() << logtab << query.lastQuery();
        query.finish();
        connection_.rollback();
        return nullptr;
    }
    // Only the newest registration data count; max over no rows is NULL, which reads as 0.
    const qint64 regId = query.value(0).toLongLong();
    // This transaction must end before loadWith, because loading opens its own and SQLite does not
    // nest them.
    query.finish();
    if (!connection_.commit())
        connection_.rollback();
    return loadWith(
        QStringLiteral("(fd = :fd) and (regdataId = :regdataId)"),
        {{QStringLiteral(":fd"), static_cast<qint64>(fd)}, {QStringLiteral(":regdataId"), regId}});
}

BaseDoc *DocsDb::loadDocumentByExternalId(const QString &externalId, bool *unreadable)
{
    return loadWith(QStringLiteral("externalId = :externalId"),
                    {{QStringLiteral(":externalId"), externalId}}, unreadable);
}

// Null alone does not tell why nothing came back, so unreadable separates the cases: it is false
// when no row matched and true when reading the record failed. The new document gets no parent, so
// the caller owns it.
BaseDoc *DocsDb::loadWith(const QString &condition, const BoundValues &values, bool *unreadable)
{
    BaseDocDbSaver doc;
    bool missing = false;
    const bool loaded = loadBaseDocDbSaver(doc, condition, values, &missing);
    if (unreadable)
        *unreadable = !loaded && !missing;
    if (!loaded)
        return nullptr;
    return doc.createDoc(nullptr);
}

// Reads the document row and all it refers to within one transaction, so the parts belong to the
// same state of the archive. If several rows match, the first one returned is used. The record is
// filled step by step and may be partly filled when the result is false; loadWith drops it then.
bool DocsDb::loadBaseDocDbSaver(BaseDocDbSaver &doc, const QString &condition,
                                const BoundValues &values, bool *missing)
{
    if (missing)
        *missing = false;
    if (!connection_.transaction()) {
        qCritical().noquote() << tr("TRANSACTION ERROR");
        return false;
    }
    QSqlQuery query(connection_);
    const bool ran = execPrepared(query, SELECT_DOCUMENT + condition, values);
    if (!ran || !query.next()) {
        if (ran) {
            // No such document: an ordinary answer.
            qWarning().noquote() << "NO ARCHIVED DOCUMENT" << logtab << query.lastQuery();
            if (missing)
                *missing = true;
        } else {
            qCritical().noquote() << query.lastError().text() << logtab << query.lastQuery();
        }
        query.finish();
        connection_.rollback();
        return false;
    }
    doc.setDocType(static_cast<int>(query.value(1).toUInt()));
    doc.setFd(static_cast<int>(query.value(2).toUInt()));
    // The mask keeps the low 16 bits, the width of the shift field: a stored 65537 would read as
    // 1.
    doc.setCycle(static_cast<quint16>(query.value(3).toUInt() & 0xFFFF));
    doc.setDt(FormatUtils::strToDt(query.value(4).toString()));
    doc.setExternalId(query.value(5).toString());
    doc.setClientId(query.value(6).toString());
    // The ids are copied out before finish(), since the row can no longer be read after it.
    const QVariant id = query.value(0);
    const QVariant regdataId = query.value(7);
    const QVariant headerId = query.value(8);
    const QVariant footerId = query.value(9);
    const QVariant placeDataId = query.value(10);
    query.finish();

    // Registration data and fields are required, while an unset place or text id passes. The first
    // failure skips the remaining reads.
    if (!loadDocRegData(doc, regdataId) || !loadDocPlace(doc, placeDataId)
        || !loadDocText(doc, headerId) || !loadDocText(doc, footerId) || !loadFields(doc, id)) {
        connection_.rollback();
        return false;
    }
    // Nothing was written, so a failed commit does not spoil the record already read. The rollback
    // just ends the transaction, leaving the connection free for the next one.
    if (!connection_.commit())
        connection_.rollback();
    return true;
}

// Leaves the query before its first row; the caller has to call next() and decide what a missing
// row means.
bool DocsDb::execLoader(QSqlQuery &query, const QString &statement, const QVariant &id)
{
    const BoundValues values = {{QStringLiteral(":id"), id}};
    if (execPrepared(query, statement, values))
        return true;
    logStatementError(query, values);
    return false;
}

// A document without registration data cannot be loaded: an unset id and an id without a row both
// fail, unlike in loadDocPlace.
bool DocsDb::loadDocRegData(BaseDocDbSaver &doc, const QVariant &id)
{
    if (isUnset(id))
        return false;
    QSqlQuery query(connection_);
    if (!execLoader(query,
                    QStringLiteral("select fsNumber, regNumber, ownerInn, ownerName, ffd from "
                                   "docsregdata where id = :id"),
                    id))
        return false;
    if (!query.next()) {
        logStatementError(query, {{QStringLiteral(":id"), id}});
        return false;
    }
    doc.setFsNumber(query.value(0).toString());
    doc.setRegNumber(query.value(1).toString());
    doc.setOwnerInn(query.value(2).toString());
    doc.setOwnerName(query.value(3).toString());
    doc.setFfd(static_cast<quint8>(query.value(4).toUInt() & 0xFF));
    return true;
}

// The place is optional. Without an id or without its row the address and place stay as they were
// in the record; just a failing query stops the load.
bool DocsDb::loadDocPlace(BaseDocDbSaver &doc, const QVariant &id)
{
    if (isUnset(id))
        return true;
    QSqlQuery query(connection_);
    if (!execLoader(query, QStringLiteral("select address, place from docsplace where id = :id"),
                    id))
        return false;
    if (query.next()) {
        doc.setAddress(query.value(0).toString());
        doc.setPlace(query.value(1).toString());
    }
    return true;
}

// Serves header and footer alike: the type stored in the row decides which one is set, not the
// column that held the id. An unknown type is logged and skipped, and the load goes on.
bool DocsDb::loadDocText(BaseDocDbSaver &doc, const QVariant &id)
{
    if (isUnset(id))
        return true;
    QSqlQuery query(connection_);
    if (!execLoader(query, QStringLiteral("select textType, txt from docstext where id = :id"), id))
        return false;
    if (!query.next())
        return true;
    const QString text = query.value(1).toString();
    switch (query.value(0).toInt()) {
    case TEXT_HEADER:
        doc.setHeader(text);
        break;
    case TEXT_FOOTER:
        doc.setFooter(text);
        break;
    default:
        qWarning().noquote() << "UNKNOWN TEXT" << text;
        break;
    }
    return true;
}

// Each row becomes a map of one pair, with the value as text: a number saved as 42 returns as
// "42". A document without field rows gets an empty list, which is a success.
bool DocsDb::loadFields(BaseDocDbSaver &doc, const QVariant &id)
{
    if (isUnset(id))
        return false;
    QSqlQuery query(connection_);
    if (!execLoader(query, QStringLiteral("select name, val from docsfields where docId = :id"),
                    id))
        return false;
    QVariantList fields;
    while (query.next())
        fields.append(QVariantMap{{query.value(0).toString(), query.value(1).toString()}});
    qWarning().noquote() << logvariant(logSafe(QVariant(fields)));
    doc.setFields(fields);
    return true;
}

DocsDBDbInitializer::DocsDBDbInitializer(QObject *parent)
    : BaseDbInitializer(QStringLiteral("DocsDBDbInitializer"), UPDATE_PATTERN, parent)
{
    // Registers the compiled-in scripts under ":/docsdb/". Without this call Qt may not find them
    // when the resource is linked from a static library.
    Q_INIT_RESOURCE(docsdb);
}

DocsDBDbInitializer::~DocsDBDbInitializer() = default;

// Prepares the archive file of one registration number. An empty number is refused silently, a
// malformed one with a log entry. The factory captures its own copy of the number and opens a
// writable DocsDb, whose path comes from the same filePath() as the one passed here.
bool DocsDBDbInitializer::initializeDatabase(const QString &registrationNumber)
{
    if (registrationNumber.trimmed().isEmpty())
        return false;
    const QString path = DocsDb::filePath(registrationNumber);
    if (path.isEmpty()) {
        qCritical().noquote() << "no archive for the registration number" << registrationNumber;
        return false;
    }
    DocsDBDbInitializer initializer;
    return initialize(path,
                      [registrationNumber]() {
                          return std::unique_ptr<BaseSqliteDbConnector>(
                              new DocsDb(registrationNumber));
                      },
                      initializer, SCHEMA_RESOURCE, {});
}
