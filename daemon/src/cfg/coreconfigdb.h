#ifndef CORECONFIGDB_H
#define CORECONFIGDB_H

#include "data/cashier.h"
#include "data/ofdsettings.h"
#include "utils/basedbinitializer.h"
#include "utils/basesqlitedbconnector.h"

#include <QList>
#include <QMap>
#include <QSqlQuery>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The configuration database "config.db" in the configuration folder: one metadata row, the
// cashiers and the OFD operators (the known ones in SUPPORTED_OFD, the one in use in
// CURRENT_OFD). Every operation runs in a transaction of its own, reads included, and binds
// every value. A cashier's password is never stored in the clear: the pass column holds the
// keyed hash of it (see passwordHash), and the loaders return that hash as the password.
class CoreConfigDB : public BaseSqliteDbConnector
{
    Q_OBJECT
public:
    static constexpr qint32 REQUIRED_VERSION = 1;

    // Read-write, with a connection of its own.
    explicit CoreConfigDB(QObject *parent = nullptr);
    // Shared connection of the thread and mode; writable false opens the file read-only.
    explicit CoreConfigDB(bool writable, QObject *parent = nullptr);
    ~CoreConfigDB() override;

    bool getMetaData(qint32 &version, EMetadataState &state) override;
    // Empties every table but metadata, then creates the super user again.
    bool resetDb() override;
    QString dbFilePath() const override;
    // The full name of "config.db".
    static QString filePath();
    QString connectionName() const override;
    qint32 requiredVersion() const override;
    bool updateDb(qint32 storedVersion) override;

    // The where conditions of the cashier filters, built from fixed parts and a number.
    static QString cashiersFilter(bool activeOnly, bool withLocal, bool withServer);
    static QString cashiersFromIdFilter(int firstId, bool activeOnly, bool withLocal,
                                        bool withServer);

    bool loadCashiersByFilter(bool activeOnly, bool withLocal, bool withServer, QVariantList &list);
    bool loadCashiersByFilter(bool activeOnly, bool withLocal, bool withServer, Cashiers &list);
    bool loadCashiersFromId(int firstId, bool activeOnly, bool withLocal, bool withServer,
                            QVariantList &list);
    // Login and name of every active cashier.
    bool loadCashierNames(QVariantList &list);
    // Updates or inserts; result is the stored row as a map (empty when no row has the id).
    // A cashier with a server id is refused.
    bool saveCashier(const Cashier &cashier, QVariantMap &result);
    // Only a local cashier other than the super user is removed.
    bool removeCashier(int id);

    bool loadSupportedOfd(QVariantList &list);
    bool loadSupportedOfd(QList<OfdSettings> &list);
    // The CURRENT_OFD row whatever its INN, else the SUPPORTED_OFD row of the trimmed INN.
    // True when the settings found carry an address and a port. unreadable, when given, tells
    // whether the database failed to answer (as opposed to holding no such row).
    bool loadCurrentOfd(const QString &inn, OfdSettings &settings, bool *unreadable = nullptr);
    // With overwrite false a stored row of the same INN is left as it is.
    bool saveCurrentOfd(const OfdSettings &settings, bool overwrite);

    // The value stored in the pass column for a password: the lower-case hex HMAC-SHA-256 of
    // its UTF-8 bytes under the key in "cashiers.key" (32 random bytes, created at first need,
    // owner-only). A null password gives a null value. False when the key is unusable.
    static bool passwordHash(const QString &password, QVariant &hash);

protected:
    // where is an SQL condition put into the statement: only the filter builders above may
    // make it.
    bool loadCashiers(QString where, QVariantList &list);
    bool loadCashiers(QString where, Cashiers &list);
    bool loadCashiers(QString where, QMap<int, Cashier> &map);

private:
    bool beginTransaction();
    // Runs a statement of a write; a failure is logged and rolls the transaction back.
    bool execOrRollback(QSqlQuery &query, const QString &statement, const BoundValues &values);
    // Commits a write; a failure is logged (critical or warning) and rolled back.
    bool commitWrite(bool critical);
    // Ends a read: a failed commit is rolled back; false only when that fails too.
    bool endRead();
    bool selectCashiers(QString where, const std::function<void(const Cashier &)> &add);
};

// Checks "config.db" at start-up and builds it from ":/configdb/configdb.sql" when it fails,
// then makes sure the super user and the known OFD operators are there.
class CoreConfigDBDbInitializer : public BaseDbInitializer
{
    Q_OBJECT
public:
    explicit CoreConfigDBDbInitializer(QObject *parent = nullptr);
    ~CoreConfigDBDbInitializer() override;

    static bool initializeDatabase();
    // Creates the super user (row 20) when the cashiers table is empty.
    static bool initCashiers(QSqlDatabase *db);
    // Loads the known operators into SUPPORTED_OFD once (while ofdSettingsVersion is 0).
    static bool initOfd(QSqlDatabase *db);

protected:
    QString title() const override { return QStringLiteral("configuration database"); }
};

#endif // CORECONFIGDB_H
