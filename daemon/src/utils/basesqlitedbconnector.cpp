/*
 * Manages the SQLite connection behind a connector object: how it is named, opened, shared,
 * counted and dropped. init() opens or reuses the connection, enters it in a process-wide table of
 * open files and raises its use count; close() lowers the count and drops the connection with the
 * last user. checkVersion() compares the stored schema version with the required one and can have
 * it updated. Use counts belong to one thread, while the table of open files serves all threads
 * behind a mutex.
 */
#include "utils/basesqlitedbconnector.h"

#include "utils/appdirectories.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Connection name -> the file it has open, for every open connection of the process.
struct OpenConnections
{
    QMutex mutex;
    QHash<QString, QString> files;
};

OpenConnections &openConnections()
{
    static OpenConnections registry;
    return registry;
}

QString normalizedPath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void noteOpen(const QString &name, const QString &path)
{
    OpenConnections &registry = openConnections();
    QMutexLocker locker(&registry.mutex);
    // Keyed by connection name: noting a name again replaces its entry, so a reused connection is
    // not counted twice.
    registry.files.insert(name, normalizedPath(path));
}

void noteClosed(const QString &name)
{
    OpenConnections &registry = openConnections();
    QMutexLocker locker(&registry.mutex);
    registry.files.remove(name);
}

// The database file and its companions are the owner's alone, whatever the umask. SQLite gives
// the journal, the write-ahead log and the shared-memory file it creates the mode of the database
// file, so a database file made here first, empty and 0600, keeps all of them private; files
// made earlier with a wider mode are narrowed.
void makePrivate(const QString &path)
{
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, owner))
            qWarning().noquote() << "Cannot create the database file" << path << file.errorString();
        return;
    }
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString name = path + QLatin1String(suffix);
        const QFileInfo info(name);
        if (info.isFile() && !info.isSymLink())
            QFile::setPermissions(name, owner);
    }
}

// A table name as an SQL identifier: in double quotes, inner quotes doubled.
QString quotedIdentifier(const QString &name)
{
    // A table called a"b becomes "a""b". Identifiers cannot be bound as values can, which is why
    // resetDbTables() needs this.
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace

// The object's address goes into the name, so two such objects alive together get different names.
// The other constructor leaves it out: the same prefix, thread and mode then give the same name.
BaseSqliteDbConnector::BaseSqliteDbConnector(const QString &prefix, UseCounter *useCounter,
                                             QObject *parent)
    : QObject(parent),
      readOnly_(false),
      prefix_(prefix),
      useCounter_(useCounter)
{
    setObjectName(composeName(true));
}

BaseSqliteDbConnector::BaseSqliteDbConnector(const QString &prefix, bool writable,
                                             UseCounter *useCounter, QObject *parent)
    : QObject(parent),
      readOnly_(!writable),
      prefix_(prefix),
      useCounter_(useCounter)
{
    setObjectName(composeName(false));
}

BaseSqliteDbConnector::~BaseSqliteDbConnector() = default;

// Prefix "db", thread id 0x1f and thread name "main" give "db1fmain-RO" without the address. The
// thread is in the name because a Qt SQL connection belongs to the thread that created it. prefix_
// and readOnly_ must be set before the call.
QString BaseSqliteDbConnector::composeName(bool withAddress) const
{
    QString name = prefix_;
    name += QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
    QThread *thread = QThread::currentThread();
    name += thread ? thread->objectName() : QStringLiteral("========");
    if (withAddress)
        name += QString::number(reinterpret_cast<quintptr>(this));
    name += readOnly_ ? QStringLiteral("-RO") : QStringLiteral("-RW");
    return name;
}

QSqlDatabase *BaseSqliteDbConnector::db()
{
    return &connection_;
}

QSqlDatabase BaseSqliteDbConnector::database()
{
    return connection_;
}

bool BaseSqliteDbConnector::isReadOnly() const
{
    return readOnly_;
}

int BaseSqliteDbConnector::useCount() const
{
    if (!useCounter_ || !useCounter_->hasLocalData())
        return 0;
    return useCounter_->localData().value(connectionName(), 0);
}

// Counts connections, not objects: two objects on one shared connection add one. It covers all
// threads, where useCount() sees the current one alone.
int BaseSqliteDbConnector::openConnectionCount(const QString &filePath)
{
    const QString path = normalizedPath(filePath);
    OpenConnections &registry = openConnections();
    QMutexLocker locker(&registry.mutex);
    int count = 0;
    for (auto it = registry.files.cbegin(); it != registry.files.cend(); ++it) {
        if (it.value() == path)
            ++count;
    }
    return count;
}

bool BaseSqliteDbConnector::execPrepared(QSqlQuery &query, const QString &statement,
                                         const BoundValues &values)
{
    if (!query.prepare(statement))
        return false;
    for (const auto &value : values)
        query.bindValue(value.first, value.second);
    return query.exec();
}

void BaseSqliteDbConnector::logStatementError(const QSqlQuery &query, const BoundValues &values)
{
    QVariantMap shown;
    for (const auto &value : values) {
        const QString name = value.first.mid(1);
        if (name == QLatin1String("pass") || isSecretKey(name))
            continue;
        shown.insert(value.first, value.second);
    }
    QDebug out = qCritical().noquote();
    out << query.lastError().text() << logtab << query.lastQuery();
    if (query.executedQuery() != query.lastQuery())
        out << logtab << query.executedQuery();
    out << logtab << logvariant(QVariant(logSafe(shown)));
}

QString BaseSqliteDbConnector::databaseNameFor(const QString &path) const
{
    // In a read-only name, "/data/a#b.db" carries its "#" as %23 and ends in the mode and cache
    // parameters. SQLite reads it as a URL because init() adds QSQLITE_OPEN_URI for read-only
    // connections.
    if (!readOnly_)
        return path;
    // Built as a URL, so that "?", "#", "%" or a blank in the path stay part of the path.
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setPath(path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mode"), QStringLiteral("ro"));
    query.addQueryItem(QStringLiteral("cache"), QStringLiteral("private"));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// The order is what Qt needs: close, let go of the member's handle, then remove the name. Removing
// it while a handle is alive makes Qt warn and leaves that handle unusable.
void BaseSqliteDbConnector::dropConnection()
{
    const QString name = connectionName();
    if (connection_.isOpen())
        connection_.close();
    connection_ = QSqlDatabase();
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    noteClosed(name);
}

// The early returns open nothing and count nothing. Past them, where a counter is set, a call adds
// one use even when opening failed, so it needs its own close().
void BaseSqliteDbConnector::init()
{
    const QString path = dbFilePath();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (!makePathWithPermissions(info.absolutePath(), QFileDevice::ReadOwner
                                                          | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner)) {
        qCritical().noquote()
            << tr("Can't create the database directory %1").arg(info.absoluteFilePath());
        return;
    }

    const QString name = connectionName();
    const QString databaseName = databaseNameFor(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
    if (readOnly_)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    auto addConnection = [&]() {
        connection_ = QSqlDatabase::addDatabase(driverName(), name);
        connection_.setConnectOptions(options);
    };

    if (!QSqlDatabase::contains(name)) {
        addConnection();
    } else {
        // An existing connection of this name is taken over if it has the same database name, else
        // replaced. For a read-only one that name is the whole URL.
        connection_ = QSqlDatabase::database(name, true);
        if (connection_.databaseName() != databaseName) {
            connection_.close();
            connection_ = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            noteClosed(name);
            addConnection();
        }
    }

    if (!connection_.isOpen()) {
        // Has to come before open(), which would otherwise create a missing file with the mode the
        // umask gives. A read-only connection creates no file.
        if (!readOnly_)
            makePrivate(path);
        connection_.setDatabaseName(databaseName);
        connection_.setHostName(hostName());
        connection_.setPort(port());
        connection_.setUserName(userName());
        connection_.setPassword(password());
        if (connection_.open()) {
            // SQLite keeps this setting per connection and normally starts with it off, so a fresh
            // connection has to switch it on.
            QSqlQuery pragma(connection_);
            if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys = true;")))
                qWarning().noquote() << pragma.lastError().text();
        } else {
            qCritical().noquote() << loglist(QStringList{
                tr("Database {"),
                connection_.hostName() + QLatin1Char(':') + QString::number(connection_.port())
                    + QStringLiteral("//") + connection_.databaseName(),
                connection_.userName(), connection_.driverName(), tr("} opening error: "),
                connection_.lastError().databaseText()});
        }
    }
    if (connection_.isOpen())
        noteOpen(name, path);

    // Runs whether or not the open succeeded; an override has to test the connection before using
    // it.
    onOpened();

    if (useCounter_) {
        QHash<QString, int> &counts = useCounter_->localData();
        counts[name] = counts.value(name, 0) + 1;
    }
}

// Reuses the registered connection with its stored name and options. The use count stays as it
// was, and onOpened() is not called.
bool BaseSqliteDbConnector::reopen()
{
    const QString name = connectionName();
    if (connection_.isOpen()) {
        connection_.close();
        noteClosed(name);
    }
    if (!connection_.open()) {
        qCritical().noquote() << "can't open again:" << connection_.lastError().text();
        return false;
    }
    QSqlQuery pragma(connection_);
    if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys = true;")))
        qWarning().noquote() << pragma.lastError().text();
    noteOpen(name, dbFilePath());
    return true;
}

// With three users, two calls only lower the count to 1 and the third drops the connection.
// Without a count for this name it is dropped at once. Call it in the thread that called init(),
// since the count is kept there.
void BaseSqliteDbConnector::close()
{
    const QString name = connectionName();
    if (!useCounter_ || !useCounter_->hasLocalData() || !useCounter_->localData().contains(name)) {
        dropConnection();
        return;
    }
    QHash<QString, int> &counts = useCounter_->localData();
    const int count = counts.value(name);
    if (count > 1) {
        counts[name] = count - 1;
        return;
    }
    counts.remove(name);
    dropConnection();
}

void BaseSqliteDbConnector::closeAllConnections()
{
    close();
    // Every name starts with an empty prefix, so going on would remove all connections of the
    // process.
    if (prefix_.isEmpty())
        return;
    const QStringList names = QSqlDatabase::connectionNames();
    for (const QString &name : names) {
        if (!name.startsWith(prefix_, Qt::CaseSensitive))
            continue;
        {
            // Taken without opening: a closed connection needs no opening to be removed.
            QSqlDatabase other = QSqlDatabase::database(name, false);
            if (other.isOpen())
                other.close();
        }
        QSqlDatabase::removeDatabase(name);
        noteClosed(name);
    }
}

void BaseSqliteDbConnector::onOpened() {}

QString BaseSqliteDbConnector::driverName() const
{
    return QStringLiteral("QSQLITE");
}

QString BaseSqliteDbConnector::hostName() const
{
    return QStringLiteral("localhost");
}

int BaseSqliteDbConnector::port() const
{
    return 0;
}

QString BaseSqliteDbConnector::userName() const
{
    return QString();
}

QString BaseSqliteDbConnector::password() const
{
    return QString();
}

// checkVersion() calls this when the metadata cannot be read. True makes the whole check start
// again, so an override should return it only after changing something, or the recursion does not
// end.
bool BaseSqliteDbConnector::upgradeHook(EMetadataState state, QString &error)
{
    Q_UNUSED(state)
    Q_UNUSED(error)
    return false;
}

// True means the question is settled without reading the database, with the answer in state. Zero
// length counts as missing because makePrivate() creates an empty file before the first open.
bool BaseSqliteDbConnector::checkFile(QString &error, EDbVersionState &state)
{
    const QString path = dbFilePath();
    if (path.isEmpty()) {
        error = tr("Database name is empty");
        qCritical().noquote() << error;
        state = VersionError;
        return true;
    }
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0) {
        state = DbMissing;
        return true;
    }
    return false;
}

// May change the database to reach the required version. With 3 stored and 5 required, updateDb(3)
// runs and the check repeats with upgrade false; a version still below 5 then gives VersionError,
// so there is one update attempt at most.
BaseSqliteDbConnector::EDbVersionState
BaseSqliteDbConnector::checkVersion(qint32 &version, QString &error, bool upgrade)
{
    EDbVersionState early = VersionMatch;
    if (checkFile(error, early))
        return early;

    EMetadataState state = MetadataUnknown;
    if (!getMetaData(version, state)) {
        if (upgradeHook(state, error))
            return checkVersion(version, error, upgrade);
        if (error.isEmpty())
            error = tr("Database checking error. Try restart the application");
        qCritical().noquote() << error;
        return VersionError;
    }
    if (version == requiredVersion())
        return VersionMatch;
    if (version < requiredVersion()) {
        if (upgrade && updateDb(version))
            return checkVersion(version, error, false);
        error = tr("Database checking error. Try restart the application");
        return VersionError;
    }
    error = tr("The database requires a application update.");
    return VersionNewer;
}

// Looks without changing: no hook, no update. An older schema is VersionOlder here, while the
// three-argument form answers VersionError when it cannot update.
BaseSqliteDbConnector::EDbVersionState BaseSqliteDbConnector::checkVersion(qint32 &version,
                                                                           QString &error)
{
    EDbVersionState early = VersionMatch;
    if (checkFile(error, early))
        return early;

    EMetadataState state = MetadataUnknown;
    if (!getMetaData(version, state)) {
        if (error.isEmpty())
            error = tr("Database checking error. Try restart the application");
        return VersionError;
    }
    if (version == requiredVersion())
        return VersionMatch;
    if (version < requiredVersion()) {
        error = tr("The database is too old.");
        return VersionOlder;
    }
    error = tr("The database requires a application update.");
    return VersionNewer;
}

// VACUUM fails inside a transaction, so call this with none open. A failed reindex skips it.
bool BaseSqliteDbConnector::vacuum() const
{
    if (!connection_.isOpen()) {
        qCritical().noquote() << "DATABASE IS NOT OPEN";
        return false;
    }
    QSqlQuery query(connection_);
    for (const QString &statement : {QStringLiteral("reindex;"), QStringLiteral("VACUUM;")}) {
        if (!query.exec(statement)) {
            qCritical().noquote() << query.lastQuery() << query.lastError().text();
            return false;
        }
    }
    return true;
}

// Empties the listed tables, metadata and its version row included; the tables themselves stay.
// resetAllButMetadata() is the variant that keeps the version.
bool BaseSqliteDbConnector::resetDb()
{
    const QStringList tables = connection_.tables(QSql::Tables);
    if (!connection_.transaction()) {
        qCritical().noquote() << connection_.lastError().text();
        return false;
    }
    if (resetDbTables(tables) && connection_.commit())
        return true;
    qCritical().noquote() << connection_.lastError().text();
    connection_.rollback();
    return false;
}

// Begins no transaction itself: both callers open one, so that a failed delete can undo the tables
// already emptied.
bool BaseSqliteDbConnector::resetDbTables(const QStringList &tables)
{
    QSqlQuery query(connection_);
    for (const QString &table : tables) {
        if (!query.exec(QStringLiteral("delete from ") + quotedIdentifier(table))) {
            logStatementError(query, {});
            return false;
        }
        const BoundValues values = {{QStringLiteral(":name"), table}};
        // SQLite has this table only once one with AUTOINCREMENT was created, so the update may
        // fail in a sound database and does not end the reset. With SEQ at 0 the next id in the
        // emptied table is 1.
        if (!execPrepared(
                query, QStringLiteral("UPDATE SQLITE_SEQUENCE SET SEQ=0 WHERE NAME=:name"), values))
            logStatementError(query, values);
    }
    return true;
}

// version is 0 after a failure, so no old value of the caller's survives. A stored text that is
// not a number also reads as 0, but returns true.
bool BaseSqliteDbConnector::readMetadataVersion(qint32 &version, const QString &missingRowText)
{
    version = 0;
    if (!connection_.isOpen())
        return false;
    QSqlQuery query(connection_);
    if (!query.exec(QStringLiteral("select metadataVersion from metadata"))) {
        qCritical().noquote() << query.lastError().text();
        return false;
    }
    if (!query.next()) {
        qCritical().noquote() << missingRowText;
        return false;
    }
    version = query.value(0).toInt();
    return true;
}

// Keeps the metadata row, without which the next version read would fail. onBeginFailed covers
// only a transaction that cannot begin; later failures are logged here or in resetDbTables().
bool BaseSqliteDbConnector::resetAllButMetadata(const std::function<void()> &onBeginFailed)
{
    QStringList tables = connection_.tables(QSql::Tables);
    for (qsizetype i = tables.size() - 1; i >= 0; --i) {
        if (tables.at(i).toLower() == QLatin1String("metadata")) {
            tables.removeAt(i);
            break;
        }
    }
    if (!connection_.transaction()) {
        if (onBeginFailed)
            onBeginFailed();
        return false;
    }
    if (!resetDbTables(tables)) {
        connection_.rollback();
        return false;
    }
    if (!connection_.commit()) {
        qCritical().noquote() << connection_.lastError().text();
        connection_.rollback();
        return false;
    }
    return true;
}
