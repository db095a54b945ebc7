#ifndef BASEDBINITIALIZER_H
#define BASEDBINITIALIZER_H

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <memory>

class BaseSqliteDbConnector;

// What every database initializer does: makes sure, before a database is used, that its file
// opens, has the schema version the code needs and passes the integrity check. A file that
// SQLite finds damaged (or of another schema version) is moved aside, never deleted, and built
// anew from the schema script in the resources; a file the process cannot use now (no space,
// a read-only file or folder, a lock held elsewhere) is left as it is. Scripts separate
// their statements with ";;" so that trigger bodies may hold ";". Also applies the update
// scripts when a database finds an older schema.
class BaseDbInitializer : public QObject
{
    Q_OBJECT
public:
    ~BaseDbInitializer() override;

    // The resource's text, or an empty text after logging.
    QString getScript(const QString &resourcePath);
    bool createDatabase(QSqlDatabase *db, const QString &scriptPath);
    // Runs the script's parts in one transaction, foreign keys off around it.
    bool applyScript(QSqlDatabase *db, const QString &script);
    // Applies the update script of one version; a missing script is nothing to apply.
    bool updateDatabase(QSqlDatabase *db, qint32 version);
    // Every update step from the stored version up to the required one.
    bool updateSteps(QSqlDatabase *db, qint32 storedVersion, qint32 requiredVersion);

    // Renames the file and its "-wal", "-shm" and "-journal" companions, those that exist, to
    // "<name>.broken-<yyyyMMdd-hhmmss>" (with "-<n>" added when that name is taken). Nothing
    // else is touched. False when a rename fails.
    static bool moveAside(const QString &filePath);

protected:
    using ConnectorFactory = std::function<std::unique_ptr<BaseSqliteDbConnector>()>;
    using InitialData = std::function<void(QSqlDatabase *)>;

    // updatePattern: the update script's resource with %1 for the version.
    BaseDbInitializer(const QString &className, const QString &updatePattern, QObject *parent);

    // The start-up check. factory builds a read-write object of the database with a
    // connection of its own; initialData, when set, runs on the kept or created file. True
    // when the file was kept, else the result of building it. A file that fails the check
    // while another connection of the process has it open is left alone: false. So is a file
    // whose check fails for want of space, rights or a lock: false, nothing touched.
    static bool initialize(const QString &filePath, const ConnectorFactory &factory,
                           BaseDbInitializer &initializer, const QString &schemaResource,
                           const InitialData &initialData);

    // A text of this initializer's translation context.
    QString text(const char *source) const;

    // What the database is, in words, for the start-up lines ("watcher database").
    virtual QString title() const = 0;

private:
    enum class FileCheck {
        Missing,
        Sound,
        Damaged,
        Unavailable
    };
    // The check of an existing file: version, then SQLite's integrity check.
    static FileCheck checkFile(const ConnectorFactory &factory);
    // Whether the error is of a file the process cannot use now rather than of its content.
    static bool isUnavailableError(const QSqlError &error);

    QString updatePattern_;
};

#endif // BASEDBINITIALIZER_H
