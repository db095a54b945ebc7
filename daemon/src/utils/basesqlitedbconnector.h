#ifndef BASESQLITEDBCONNECTOR_H
#define BASESQLITEDBCONNECTOR_H

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QThreadStorage>
#include <QVariant>

#include <functional>

class QSqlQuery;

// The base of the daemon's SQLite databases. One object is one use of one database: it holds
// a named connection of the calling thread, opens the file read-write or read-only, checks the
// stored schema version against the one the code needs and offers vacuum and a reset of the
// tables. An object is used only in the thread that built it.
//
// Connection names: prefix, the thread's native id in hex, the thread's object name (or
// "========"), for objects built without the writable flag the object's address, then "-RW"
// or "-RO". Objects built with the writable flag share one connection per database, thread
// and mode; a per-thread use count per connection name closes a shared connection when its
// last user closes. Besides, the process counts its open connections per file, so that a
// file is never moved away under a connection that still has it open.
class BaseSqliteDbConnector : public QObject
{
    Q_OBJECT
public:
    enum EDbVersionState {
        VersionMatch = 0,
        VersionError = 1,
        VersionOlder = 2,
        VersionNewer = 3,
        DbMissing = 4
    };
    // Handed from getMetaData to upgradeHook; no database sets it.
    enum EMetadataState {
        MetadataUnknown = 0
    };

    // Per thread: connection name -> the number of init calls not yet matched by close.
    using UseCounter = QThreadStorage<QHash<QString, int>>;
    // Named values of a statement, in binding order.
    using BoundValues = QList<QPair<QString, QVariant>>;

    // Read-write; the connection is this object's own.
    BaseSqliteDbConnector(const QString &prefix, UseCounter *useCounter, QObject *parent);
    // Shared connection of the thread and mode.
    BaseSqliteDbConnector(const QString &prefix, bool writable, UseCounter *useCounter,
                          QObject *parent);
    ~BaseSqliteDbConnector() override;

    virtual QSqlDatabase *db();
    virtual QSqlDatabase database();
    // Closes this object, then every connection of any thread whose name has the prefix.
    virtual void closeAllConnections();
    virtual bool vacuum() const;
    virtual bool resetDb();
    virtual EDbVersionState checkVersion(qint32 &version, QString &error, bool upgrade);
    virtual EDbVersionState checkVersion(qint32 &version, QString &error);
    virtual void init();
    virtual void close();
    virtual void onOpened();
    virtual QString dbFilePath() const = 0;
    virtual QString connectionName() const = 0;
    virtual QString driverName() const;
    virtual QString hostName() const;
    virtual int port() const;
    virtual QString userName() const;
    virtual QString password() const;
    // Empties the tables and resets their row sequences, inside the caller's transaction.
    virtual bool resetDbTables(const QStringList &tables);
    virtual bool getMetaData(qint32 &version, EMetadataState &state) = 0;
    virtual qint32 requiredVersion() const = 0;
    virtual bool updateDb(qint32 storedVersion) = 0;
    virtual bool upgradeHook(EMetadataState state, QString &error);

    bool isReadOnly() const;
    // This thread's use count of this object's connection name; 0 when there is none.
    int useCount() const;
    // How many connections of this process have the file open now.
    static int openConnectionCount(const QString &filePath);

    // Prepares the statement on the query, binds the values by name and runs it.
    static bool execPrepared(QSqlQuery &query, const QString &statement, const BoundValues &values);
    // At critical level: the query's last error, its statement texts and the bound values,
    // a password (":pass" or any credential name) left out.
    static void logStatementError(const QSqlQuery &query, const BoundValues &values);

protected:
    // The database name set on the connection: the path, or for a read-only object a file URL
    // with mode=ro and cache=private.
    QString databaseNameFor(const QString &path) const;
    // Closes the handle, drops it and removes the connection from the registry.
    void dropConnection();
    // Closes the handle and opens it again with the same settings, the use counts untouched:
    // a handle that SQLite opened read-only (the file or folder was read-only then) writes
    // again once the file may be written. False when it does not open.
    bool reopen();
    // What the databases' getMetaData share: version = 0, then the first column of
    // "select metadataVersion from metadata". A failed statement is logged at critical level,
    // and so is missingRowText when there is no row; both give false.
    bool readMetadataVersion(qint32 &version, const QString &missingRowText);
    // Empties every table but metadata (the last name that reads "metadata" in lower case) in
    // one transaction. onBeginFailed logs a transaction that does not start; a failed commit
    // is logged at critical level and rolled back.
    bool resetAllButMetadata(const std::function<void()> &onBeginFailed);

    QSqlDatabase connection_;
    bool readOnly_;
    QString prefix_;
    UseCounter *useCounter_;

private:
    QString composeName(bool withAddress) const;
    // The checks both version forms start with: no file name (state 1, logged) or no file or
    // an empty one (state 4). True when one of them decides.
    bool checkFile(QString &error, EDbVersionState &state);
};

#endif // BASESQLITEDBCONNECTOR_H
