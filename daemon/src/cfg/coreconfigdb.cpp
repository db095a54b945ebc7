/*
 * Keeps the cashiers and the OFD operator settings in the SQLite file config.db, and fills a new
 * file with its first rows. The cashier and operator methods work between beginTransaction and
 * endRead or commitWrite. Passwords are stored as keyed hashes, whose key lies in a file of its
 * own beside the database, so the two files belong together. The initializer class adds the super
 * user and the table of supported operators when they are not there yet; that table also serves as
 * the fallback when no current operator is stored.
 */
#include "cfg/coreconfigdb.h"

#include "cfg/coreconfigstore.h"
#include "utils/appdirectories.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString PREFIX = QStringLiteral("CoreConfigDB-");
const QString SCHEMA_RESOURCE = QStringLiteral(":/configdb/configdb.sql");
const QString UPDATE_PATTERN = QStringLiteral(":/configdb/md_%1.sql");
const QString KEY_FILE_NAME = QStringLiteral("/cashiers.key");
constexpr int KEY_SIZE = 32;

// cashierFromRow reads these columns by position, 0 to 6, so a change of order has to be made in
// both. The space at the end lets a where clause be appended.
const QString SELECT_CASHIERS =
    QStringLiteral("select id, serverId, login, name, pass, perms, inn from cashiers ");
// ofdFromRow reads these columns by position, with name and shortName between url and labelAddr.
const QString SELECT_SUPPORTED_OFD = QStringLiteral(
    "select inn, address, port, dns, queryInterval, url, name, shortName,labelAddr, labelPort, "
    "keysAddr, keysPort, testTout, keysTout from SUPPORTED_OFD");
// The same order as SELECT_SUPPORTED_OFD without the two name columns; ofdFromRow depends on that.
const QString SELECT_CURRENT_OFD =
    QStringLiteral("select inn, address, port, dns, queryInterval, url, labelAddr, labelPort, "
                   "keysAddr, keysPort, testTout, keysTout from CURRENT_OFD");

// Shared by all instances in the process; the constructors pick one of the two by access mode.
BaseSqliteDbConnector::UseCounter readWriteCounter;
BaseSqliteDbConnector::UseCounter readOnlyCounter;

using BoundValues = BaseSqliteDbConnector::BoundValues;

QVariant nullText()
{
    // A null that still has the text type; it is stored as SQL NULL, unlike the empty text setText
    // gives.
    return QVariant(QMetaType::fromType<QString>());
}

// A text column of an operator row is always set: a text without content is stored empty.
QVariant setText(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// The one mapping of a cashiers row (columns of SELECT_CASHIERS) to a record.
Cashier cashierFromRow(const QSqlQuery &query)
{
    Cashier cashier;
    cashier.setId(query.value(0).toInt());
    // A NULL serverId reads as 0, the value saveCashier demands of a record.
    cashier.setServerId(static_cast<int>(query.value(1).toLongLong()));
    cashier.setLogin(query.value(2).toString());
    cashier.setName(query.value(3).toString());
    // This is the stored hash, not the plain text, whereas saveCashier hashes the password it is
    // given.
    cashier.setPassword(query.value(4).toString());
    cashier.setPermissions(Cashier::Permissions::fromInt(query.value(5).toUInt()));
    cashier.setInn(query.value(6).toString().trimmed());
    return cashier;
}

// A SUPPORTED_OFD row (with name and short name) or a CURRENT_OFD row (without).
OfdSettings ofdFromRow(const QSqlQuery &query, bool withNames)
{
    OfdSettings settings;
    // A running index lets one function read both layouts: labelAddr is column 8 with the names
    // and column 6 without them.
    int column = 0;
    settings.setInn(query.value(column++).toString());
    settings.setAddress(query.value(column++).toString());
    // The cast keeps the low 16 bits, as the masks below do: 65537 becomes 1.
    settings.setPort(static_cast<quint16>(query.value(column++).toUInt()));
    settings.setDns(query.value(column++).toString());
    settings.setQueryInterval(query.value(column++).toUInt());
    settings.setUrl(query.value(column++).toString());
    if (withNames) {
        settings.setName(query.value(column++).toString());
        settings.setShortName(query.value(column++).toString());
    }
    settings.setLabelsAddress(query.value(column++).toString());
    settings.setLabelsPort(static_cast<quint16>(query.value(column++).toUInt() & 0xFFFF));
    settings.setKeysAddress(query.value(column++).toString());
    settings.setKeysPort(static_cast<quint16>(query.value(column++).toUInt() & 0xFFFF));
    settings.setTestTimeout(query.value(column++).toInt());
    settings.setKeysTimeout(query.value(column++).toInt());
    return settings;
}

// The columns every OFD table shares, by the writing rule.
BoundValues ofdValues(const OfdSettings &settings)
{
    // The order follows the column lists of the insert statements. initOfd relies on url being at
    // index 5 when it inserts the two names behind it.
    return {{QStringLiteral(":inn"), setText(settings.inn())},
            {QStringLiteral(":address"), setText(settings.address())},
            {QStringLiteral(":port"), static_cast<int>(settings.port())},
            {QStringLiteral(":dns"), setText(settings.dns())},
            {QStringLiteral(":queryInterval"), settings.queryInterval()},
            {QStringLiteral(":url"), setText(settings.url())},
            {QStringLiteral(":labelAddr"), setText(settings.labelsAddress())},
            {QStringLiteral(":labelPort"), static_cast<int>(settings.labelsPort())},
            {QStringLiteral(":keysAddr"), setText(settings.keysAddress())},
            {QStringLiteral(":keysPort"), static_cast<int>(settings.keysPort())},
            {QStringLiteral(":testTout"), settings.testTimeout()},
            {QStringLiteral(":keysTout"), settings.keysTimeout()}};
}

// The key of the password hashes; created with owner-only access at first need.
bool cashierKey(QByteArray &key)
{
    // If the file is lost, a fresh key is made and the hashes stored before no longer match their
    // passwords.
    const QString path = AppDirectories().cfgPath() + KEY_FILE_NAME;
    QFile file(path);
    if (!file.exists()) {
        QByteArray fresh(KEY_SIZE, Qt::Uninitialized);
        // The generator fills whole 32-bit words, here 32 / 4 = 8 of them, so KEY_SIZE has to stay
        // a multiple of 4.
        QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(fresh.data()),
                                             reinterpret_cast<quint32 *>(fresh.data() + KEY_SIZE));
        QFile created(path);
        // NewOnly makes the opening fail if the file has appeared since the check above, so a key
        // that may already be in use is not overwritten.
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            const bool written = created.write(fresh) == KEY_SIZE && created.flush();
            created.close();
            if (!written) {
                // A partly written file left behind would be found by the next call and rejected
                // for its size every time.
                created.remove();
                qCritical().noquote() << "can't write the cashier key" << path;
                return false;
            }
        }
        // Otherwise another writer was first: its key is read below.
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << "can't read the cashier key" << path << file.errorString();
        return false;
    }
    // Asking for one byte more than the key reveals a file that is too long: it yields 33 bytes,
    // not 32, and counts as damaged just like a short one.
    key = file.read(KEY_SIZE + 1);
    if (key.size() != KEY_SIZE) {
        key.clear();
        qCritical().noquote() << "the cashier key is damaged" << path;
        return false;
    }
    return true;
}

// Runs statements in one transaction of the start-up steps: every failure is logged at
// critical level and rolls back. Each statement is (text, values).
bool runStartupStatements(QSqlDatabase *db, const QList<QPair<QString, BoundValues>> &statements)
{
    if (!db->transaction()) {
        qCritical().noquote() << db->lastError().text();
        return false;
    }
    QSqlQuery query(*db);
    for (const auto &statement : statements) {
        if (!BaseSqliteDbConnector::execPrepared(query, statement.first, statement.second)) {
            BaseSqliteDbConnector::logStatementError(query, statement.second);
            db->rollback();
            return false;
        }
    }
    // Releases the last statement, so that it is no longer active when the transaction is
    // committed.
    query.finish();
    if (!db->commit()) {
        qCritical().noquote() << db->lastError().text();
        // SQLite can leave the transaction open after a failed commit, for example when the
        // database is busy; the rollback ends it.
        db->rollback();
        return false;
    }
    return true;
}

QString translated(const char *text)
{
    // A free function has no class context for its texts, so it names one; the translations have
    // to be filed under the same context.
    return QCoreApplication::translate("CoreConfigDB", text);
}

} // namespace

CoreConfigDB::CoreConfigDB(QObject *parent)
    : BaseSqliteDbConnector(PREFIX, &readWriteCounter, parent)
{
    init();
}

CoreConfigDB::CoreConfigDB(bool writable, QObject *parent)
    : BaseSqliteDbConnector(PREFIX, writable, writable ? &readWriteCounter : &readOnlyCounter,
                            parent)
{
    init();
}

CoreConfigDB::~CoreConfigDB()
{
    close();
}

QString CoreConfigDB::dbFilePath() const
{
    return filePath();
}

// Needs no instance, because the initializer asks for the path before it has a connector.
QString CoreConfigDB::filePath()
{
    return AppDirectories().cfgPath() + QStringLiteral("/config.db");
}

QString CoreConfigDB::connectionName() const
{
    return objectName();
}

qint32 CoreConfigDB::requiredVersion() const
{
    return REQUIRED_VERSION;
}

bool CoreConfigDB::updateDb(qint32 storedVersion)
{
    CoreConfigDBDbInitializer initializer;
    return initializer.updateSteps(&connection_, storedVersion, REQUIRED_VERSION);
}

bool CoreConfigDB::getMetaData(qint32 &version, EMetadataState &state)
{
    // The state keeps whatever the caller put there; only the version is read.
    Q_UNUSED(state)
    return readMetadataVersion(version, translated("Касса не зарегистрирована"));
}

bool CoreConfigDB::resetDb()
{
    if (!resetAllButMetadata([this]() {
            qWarning().noquote() << "TRANSACTION ERROR " + connection_.lastError().text();
        }))
        return false;
    // initCashiers acts only on an empty table, so after the reset it puts the super user back
    // with the initial password.
    return CoreConfigDBDbInitializer::initCashiers(&connection_);
}

bool CoreConfigDB::beginTransaction()
{
    if (connection_.transaction())
        return true;
    qWarning().noquote() << "TRANSACTION ERROR " + connection_.lastError().text();
    return false;
}

// Needs an open transaction. When it returns false the transaction is already over, so the caller
// just returns and must not roll back again.
bool CoreConfigDB::execOrRollback(QSqlQuery &query, const QString &statement,
                                  const BoundValues &values)
{
    if (execPrepared(query, statement, values))
        return true;
    logStatementError(query, values);
    connection_.rollback();
    return false;
}

// The flag chooses the log level and nothing else; a failed commit is rolled back either way.
bool CoreConfigDB::commitWrite(bool critical)
{
    if (connection_.commit())
        return true;
    if (critical)
        qCritical().noquote() << connection_.lastError().text();
    else
        qWarning().noquote() << connection_.lastError().text();
    connection_.rollback();
    return false;
}

// A read has no changes to lose, so a rollback ends it as well as a commit does, and the rows read
// still count.
bool CoreConfigDB::endRead()
{
    if (connection_.commit())
        return true;
    return connection_.rollback();
}

QString CoreConfigDB::cashiersFilter(bool activeOnly, bool withLocal, bool withServer)
{
    return cashiersFromIdFilter(-1, activeOnly, withLocal, withServer);
}

// Builds the condition without the word "where". With firstId 5, activeOnly and withLocal alone it
// gives (perms <> 0) and (id >= 5) and ((serverId <= 0) or (serverId is null)). With both origin
// flags set, or neither, origin is not filtered at all.
QString CoreConfigDB::cashiersFromIdFilter(int firstId, bool activeOnly, bool withLocal,
                                           bool withServer)
{
    // firstId -1 stands for no lower bound (cashiersFilter).
    QStringList conditions;
    if (activeOnly)
        conditions << QStringLiteral("(perms <> 0)");
    if (firstId >= 0)
        conditions << QStringLiteral("(id >= %1)").arg(firstId);
    // A comparison with NULL is not true in SQL, so without the second test the rows without a
    // serverId, such as the super user from initCashiers, would be missing.
    if (withLocal && !withServer)
        conditions << QStringLiteral("((serverId <= 0) or (serverId is null))");
    else if (withServer && !withLocal)
        conditions << QStringLiteral("(serverId > 0)");
    // Without conditions this is an empty text, for which selectCashiers leaves the where clause
    // out.
    return conditions.join(QStringLiteral(" and "));
}

bool CoreConfigDB::loadCashiersByFilter(bool activeOnly, bool withLocal, bool withServer,
                                        QVariantList &list)
{
    return loadCashiers(cashiersFilter(activeOnly, withLocal, withServer), list);
}

bool CoreConfigDB::loadCashiersByFilter(bool activeOnly, bool withLocal, bool withServer,
                                        Cashiers &list)
{
    return loadCashiers(cashiersFilter(activeOnly, withLocal, withServer), list);
}

bool CoreConfigDB::loadCashiersFromId(int firstId, bool activeOnly, bool withLocal, bool withServer,
                                      QVariantList &list)
{
    return loadCashiers(cashiersFromIdFilter(firstId, activeOnly, withLocal, withServer), list);
}

// An empty table and a failed read both give false; the result alone does not tell them apart. The
// same holds for the two overloads below.
bool CoreConfigDB::loadCashiers(QString where, QVariantList &list)
{
    list.clear();
    return selectCashiers(where, [&list](const Cashier &c) { list << QVariant(c.toMap()); })
           && !list.isEmpty();
}

bool CoreConfigDB::loadCashiers(QString where, Cashiers &list)
{
    list.clear();
    return selectCashiers(where, [&list](const Cashier &c) { list << c; }) && !list.isEmpty();
}

bool CoreConfigDB::loadCashiers(QString where, QMap<int, Cashier> &map)
{
    map.clear();
    // The map is keyed and therefore ordered by the cashier's id.
    return selectCashiers(where, [&map](const Cashier &c) { map.insert(c.id(), c); })
           && !map.isEmpty();
}

// The condition goes into the statement text as it stands. Each row is handed to add before the
// transaction ends, so rows already delivered stay with the receiver even when this returns false.
bool CoreConfigDB::selectCashiers(QString where, const std::function<void(const Cashier &)> &add)
{
    if (!beginTransaction())
        return false;
    QString statement = SELECT_CASHIERS;
    where = where.trimmed();
    if (!where.isEmpty())
        statement += QStringLiteral("where ") + where;
    QSqlQuery query(connection_);
    if (!query.exec(statement)) {
        logStatementError(query, {});
        connection_.rollback();
        return false;
    }
    while (query.next())
        add(cashierFromRow(query));
    return endRead();
}

// Selects login and name only, so the rows carry no password hash, and leaves out cashiers whose
// permissions are 0.
bool CoreConfigDB::loadCashierNames(QVariantList &list)
{
    list.clear();
    if (!beginTransaction())
        return false;
    QSqlQuery query(connection_);
    if (!query.exec(QStringLiteral("select login, name from cashiers where perms <> 0"))) {
        logStatementError(query, {});
        connection_.rollback();
        return false;
    }
    while (query.next()) {
        QVariantMap row;
        row.insert(QStringLiteral("login"), query.value(0));
        row.insert(QStringLiteral("name"), query.value(1));
        list << QVariant(row);
    }
    return endRead() && !list.isEmpty();
}

// A null password gives SQL NULL and needs no key. An empty one that is not null is hashed like
// any other text. On failure hash stays NULL.
bool CoreConfigDB::passwordHash(const QString &password, QVariant &hash)
{
    hash = nullText();
    if (password.isNull())
        return true;
    QByteArray key;
    if (!cashierKey(key))
        return false;
    // HMAC with SHA-256 gives 32 bytes, stored as 64 hexadecimal digits. Anything that compares
    // passwords has to build the same form.
    hash = QString::fromLatin1(
        QMessageAuthenticationCode::hash(password.toUtf8(), key, QCryptographicHash::Sha256)
            .toHex());
    return true;
}

// Chooses between three statements, runs the chosen one and reads the row back in the same
// transaction, so that result shows what is stored, including a new id and the hash.
bool CoreConfigDB::saveCashier(const Cashier &cashier, QVariantMap &result)
{
    result.clear();
    // A record that carries a server id is refused before anything is touched.
    if (cashier.serverId() != 0)
        return false;

    QString statement;
    BoundValues values;
    int savedId = cashier.id();
    QVariant pass;
    // All permissions mean the super user, whatever id the record has: one with id 7 still updates
    // the row SUPER_USER_ID. Login and permissions are not part of that update, so they cannot be
    // changed here.
    if (cashier.hasAllPermissions()) {
        QString password = cashier.password().trimmed();
        // A blank password sets the super user back to the initial one; it does not keep the old
        // one.
        if (password.isEmpty())
            password = CoreConfigStore().initialSuPassword();
        if (!passwordHash(password, pass))
            return false;
        savedId = Cashier::SUPER_USER_ID;
        statement = QStringLiteral(
            "update cashiers set name = :name, pass = :pass, inn = :inn where id = :id");
        values = {{QStringLiteral(":name"), cashier.name()},
                  {QStringLiteral(":pass"), pass},
                  {QStringLiteral(":inn"), cashier.inn()},
                  {QStringLiteral(":id"), savedId}};
    } else {
        if (!passwordHash(cashier.password(), pass))
            return false;
        values = {{QStringLiteral(":login"), cashier.login()},
                  {QStringLiteral(":name"), cashier.name()},
                  {QStringLiteral(":pass"), pass},
                  {QStringLiteral(":perms"), static_cast<int>(cashier.permissions().toInt())},
                  {QStringLiteral(":inn"), cashier.inn()}};
        // An id of 1 or more updates that row; a lower one inserts and leaves the numbering to the
        // database.
        if (cashier.id() >= 1) {
            statement = QStringLiteral("update cashiers set login = :login, name = :name, pass = "
                                       ":pass, perms = :perms, inn = :inn where id = :id");
            // Bound for the update only, since the insert has no such placeholder.
            values << qMakePair(QStringLiteral(":id"), QVariant(cashier.id()));
        } else {
            statement = QStringLiteral("insert into cashiers (login, name, pass, perms, inn) "
                                       "values (:login, :name, :pass, :perms, :inn)");
        }
    }

    if (!beginTransaction())
        return false;
    QSqlQuery query(connection_);
    if (!execOrRollback(query, statement, values))
        return false;
    // Has to be read before the same query object runs the select below.
    if (cashier.id() < 1 && !cashier.hasAllPermissions())
        savedId = query.lastInsertId().toInt();

    // When an update matched no row, this select finds none either and result stays empty.
    const BoundValues idValue = {{QStringLiteral(":id"), savedId}};
    if (!execOrRollback(query, SELECT_CASHIERS + QStringLiteral("where id = :id"), idValue))
        return false;
    if (query.next())
        result = cashierFromRow(query).toMap();
    // The select has to be released before the commit.
    query.finish();
    if (!commitWrite(false)) {
        // The row was read inside a transaction that did not last, so it must not reach the
        // caller.
        result.clear();
        return false;
    }
    return true;
}

bool CoreConfigDB::removeCashier(int id)
{
    // The super user is never removed, whatever the table holds.
    if (id == Cashier::SUPER_USER_ID)
        return false;
    if (!beginTransaction())
        return false;
    const BoundValues values = {{QStringLiteral(":id"), id}};
    QSqlQuery query(connection_);
    // True only for an existing row that has no positive serverId; NULL reads as 0 and so counts
    // as local. A failed statement, an unknown id and a server's cashier all end in the branch
    // below.
    const bool found =
        execPrepared(query, QStringLiteral("select serverId from cashiers where id = :id"), values)
        && query.next() && query.value(0).toLongLong() <= 0;
    if (!found) {
        logStatementError(query, values);
        connection_.rollback();
        return false;
    }
    query.finish();
    if (!execOrRollback(query, QStringLiteral("delete from cashiers where id = :id"), values))
        return false;
    return commitWrite(false);
}

bool CoreConfigDB::loadSupportedOfd(QVariantList &list)
{
    QList<OfdSettings> records;
    const bool ok = loadSupportedOfd(records);
    list.clear();
    // The records are copied even when the other overload returned false; the return value is
    // passed on unchanged.
    for (const OfdSettings &settings : records)
        list << QVariant(settings.toMap());
    return ok;
}

bool CoreConfigDB::loadSupportedOfd(QList<OfdSettings> &list)
{
    list.clear();
    if (!beginTransaction())
        return false;
    QSqlQuery query(connection_);
    if (!query.exec(SELECT_SUPPORTED_OFD)) {
        logStatementError(query, {});
        connection_.rollback();
        return false;
    }
    while (query.next())
        list << ofdFromRow(query, true);
    return endRead() && !list.isEmpty();
}

// The stored current operator wins, whichever inn was asked for; the inn matters only when
// CURRENT_OFD has no row, and then selects from the supported operators. False with unreadable
// false means that no usable operator was found, false with unreadable true that the database
// could not be read.
bool CoreConfigDB::loadCurrentOfd(const QString &inn, OfdSettings &settings, bool *unreadable)
{
    qWarning().noquote() << "OFD INN" << inn;
    settings = OfdSettings();
    const auto failed = [unreadable]() {
        if (unreadable)
            *unreadable = true;
        return false;
    };
    // Set first, so that the caller finds a definite value on every path; the pointer itself may
    // be null.
    if (unreadable)
        *unreadable = false;
    if (!beginTransaction())
        return failed();
    QSqlQuery query(connection_);
    if (!query.exec(SELECT_CURRENT_OFD)) {
        logStatementError(query, {});
        connection_.rollback();
        return failed();
    }
    if (query.next()) {
        // This table has no name columns, so name and short name are not filled from it.
        settings = ofdFromRow(query, false);
    } else if (query.lastError().isValid()) {
        logStatementError(query, {});
        connection_.rollback();
        return failed();
    } else {
        const BoundValues values = {{QStringLiteral(":inn"), inn.trimmed()}};
        if (!execOrRollback(query, SELECT_SUPPORTED_OFD + QStringLiteral(" where inn = :inn"),
                            values))
            return failed();
        if (!query.next()) {
            // next() returns false both at the end of the rows and on an error; only the error
            // counts as unreadable, an unknown inn does not.
            const bool broken = query.lastError().isValid();
            logStatementError(query, values);
            connection_.rollback();
            return broken ? failed() : false;
        }
        settings = ofdFromRow(query, true);
    }
    query.finish();
    if (!endRead()) {
        settings = OfdSettings();
        return failed();
    }
    // A row with invalid settings gives false as well, but settings still holds what was read.
    return settings.isValid();
}

bool CoreConfigDB::saveCurrentOfd(const OfdSettings &settings, bool overwrite)
{
    if (!beginTransaction())
        return false;
    QSqlQuery query(connection_);
    // Without overwrite, a stored row with the same inn is left alone, even if its other values
    // differ. A different inn replaces it all the same.
    if (!overwrite) {
        if (!query.exec(QStringLiteral("select inn from CURRENT_OFD"))) {
            logStatementError(query, {});
            connection_.rollback();
            return false;
        }
        if (query.next() && query.value(0).toString() == settings.inn()) {
            query.finish();
            // Nothing was written, so the rollback merely ends the transaction; keeping the stored
            // row counts as success.
            connection_.rollback();
            return true;
        }
        query.finish();
    }
    BoundValues values = ofdValues(settings);
    // The fixed id 1 makes each save replace the row before it, so the table does not grow with
    // every save.
    values.prepend(qMakePair(QStringLiteral(":id"), QVariant(1)));
    if (!execPrepared(query,
                      QStringLiteral("insert or replace into CURRENT_OFD (id, inn, address, port, "
                                     "dns, queryInterval, url,labelAddr, labelPort, keysAddr, "
                                     "keysPort, testTout, keysTout) values(:id, :inn, :address, "
                                     ":port, :dns, :queryInterval, :url, :labelAddr, :labelPort, "
                                     ":keysAddr, :keysPort, :testTout, :keysTout)"),
                      values))
        return false;
    return commitWrite(true);
}

CoreConfigDBDbInitializer::CoreConfigDBDbInitializer(QObject *parent)
    : BaseDbInitializer(QStringLiteral("CoreConfigDBDbInitializer"), UPDATE_PATTERN, parent)
{
    // Registers the embedded SQL scripts explicitly, which is needed when they are linked in from
    // a static library. It has to happen before a script is opened.
    Q_INIT_RESOURCE(configdb);
}

CoreConfigDBDbInitializer::~CoreConfigDBDbInitializer() = default;

bool CoreConfigDBDbInitializer::initializeDatabase()
{
    // Built first, because its constructor registers the resources from which the schema is read.
    CoreConfigDBDbInitializer initializer;
    return initialize(
        CoreConfigDB::filePath(),
        []() { return std::unique_ptr<BaseSqliteDbConnector>(new CoreConfigDB()); }, initializer,
        SCHEMA_RESOURCE,
        [](QSqlDatabase *db) {
            // Both steps check whether their data is already there, so running them again at a
            // later start adds nothing.
            initCashiers(db);
            initOfd(db);
        });
}

bool CoreConfigDBDbInitializer::initCashiers(QSqlDatabase *db)
{
    QSqlQuery query(*db);
    if (!query.exec(QStringLiteral("select count(id) from cashiers")) || !query.next()) {
        qCritical().noquote() << query.executedQuery() << query.lastError().text();
        return false;
    }
    // Any cashier at all, not just the super user, keeps the table as it is.
    if (query.value(0).toLongLong() >= 1)
        return true;
    query.finish();

    QVariant pass;
    // Without a key no row is written; the table stays empty, so the next call tries again.
    if (!CoreConfigDB::passwordHash(CoreConfigStore().initialSuPassword(), pass))
        return false;
    // The serverId is bound as NULL, which makes this a local cashier for the filters and for
    // saveCashier.
    const BoundValues values = {{QStringLiteral(":id"), Cashier::SUPER_USER_ID},
                                {QStringLiteral(":serverId"), QVariant(QMetaType::fromType<int>())},
                                {QStringLiteral(":login"), QStringLiteral("su")},
                                {QStringLiteral(":name"), QStringLiteral("СИС. АДМИН")},
                                {QStringLiteral(":pass"), pass},
                                {QStringLiteral(":perms"), Cashier::ALL_PERMISSIONS},
                                {QStringLiteral(":inn"), nullText()}};
    return runStartupStatements(
        db, {{QStringLiteral("insert into cashiers (id, serverId, login, name, pass, perms, "
                             "inn)values (:id, :serverId, :login, :name, :pass, :perms, :inn)"),
              values}});
}

bool CoreConfigDBDbInitializer::initOfd(QSqlDatabase *db)
{
    QSqlQuery query(*db);
    if (!query.exec(QStringLiteral("select ofdSettingsVersion from metadata")) || !query.next()) {
        qCritical().noquote() << query.executedQuery() << query.lastError().text();
        return false;
    }
    // Any version but 0 means the operators were loaded before. A change to the built-in list
    // alone therefore does not reach a database already marked.
    if (query.value(0).toUInt() != 0)
        return true;
    query.finish();

    const QString insert = QStringLiteral(
        "insert or replace into SUPPORTED_OFD (inn, address, port, dns, queryInterval, url, name, "
        "shortName, labelAddr, labelPort, keysAddr, keysPort, testTout, keysTout) values (:inn, "
        ":address, :port, :dns, :queryInterval, :url, :name, :shortName, :labelAddr, :labelPort, "
        ":keysAddr, :keysPort, :testTout, :keysTout)");
    // The operator rows and the version change together or not at all.
    QList<QPair<QString, BoundValues>> statements;
    for (auto it = OfdSettings::SUPPORTED_OFD.cbegin(); it != OfdSettings::SUPPORTED_OFD.cend();
         ++it) {
        BoundValues values = ofdValues(it.value());
        // Index 6 is right behind url at 5, and the short name follows at 7, which gives the
        // column order of the statement.
        values.insert(6, qMakePair(QStringLiteral(":name"), setText(it.value().name())));
        values.insert(7, qMakePair(QStringLiteral(":shortName"), setText(it.value().shortName())));
        statements << qMakePair(insert, values);
    }
    // Setting the version to 1 is what makes the next start skip the loading.
    statements << qMakePair(
        QStringLiteral("update metadata set ofdSettingsVersion = :ofdSettingsVersion"),
        BoundValues{{QStringLiteral(":ofdSettingsVersion"), 1u}});
    return runStartupStatements(db, statements);
}
