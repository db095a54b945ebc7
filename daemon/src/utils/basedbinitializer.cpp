/*
 * Decides at start-up what becomes of one database file: it is kept, left alone, or moved aside
 * and built anew. initialize() drives this through checkFile(), moveAside() and createDatabase(),
 * taking one connection from the factory for the check and another for the work. Creation and the
 * numbered updates meet in applyScript(), which runs a script as one transaction. The check's
 * connection has to be gone before open connections are counted and the file is renamed.
 */
#include "utils/basedbinitializer.h"

#include "utils/basesqlitedbconnector.h"
#include "utils/loghelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>

namespace {

const QString SCRIPT_SEPARATOR = QStringLiteral(";;");
// Parts of this length or less hold no statement (a line end, the ";" after a trigger).
constexpr int MIN_STATEMENT_LENGTH = 6;

// SQLite's primary result codes of a file the process cannot use now, though it may be sound.
constexpr int SQLITE_CODE_PERM = 3;
constexpr int SQLITE_CODE_BUSY = 5;
constexpr int SQLITE_CODE_LOCKED = 6;
constexpr int SQLITE_CODE_NOMEM = 7;
constexpr int SQLITE_CODE_READONLY = 8;
constexpr int SQLITE_CODE_IOERR = 10;
constexpr int SQLITE_CODE_FULL = 13;
constexpr int SQLITE_CODE_CANTOPEN = 14;
constexpr int SQLITE_CODE_PROTOCOL = 15;

bool setForeignKeys(QSqlDatabase *db, bool on, bool logFailure)
{
    QSqlQuery query(*db);
    const bool ok = query.exec(QStringLiteral("PRAGMA foreign_keys = %1")
                                   .arg(on ? QStringLiteral("on") : QStringLiteral("off")));
    if (!ok && logFailure)
        qCritical().noquote() << query.lastError().text() << logtab << query.lastQuery();
    return ok;
}

} // namespace

BaseDbInitializer::BaseDbInitializer(const QString &className, const QString &updatePattern,
                                     QObject *parent)
    : QObject(parent),
      updatePattern_(updatePattern)
{
    setObjectName(className + QLatin1Char('-')
                  + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16));
}

BaseDbInitializer::~BaseDbInitializer() = default;

// Takes the actual object's class as translation context, where tr() here would take the base
// class. A derived class needs Q_OBJECT for that.
QString BaseDbInitializer::text(const char *source) const
{
    return QCoreApplication::translate(metaObject()->className(), source);
}

// Callers read an empty result differently: createDatabase() fails on it, while updateDatabase()
// takes it as a version without changes.
QString BaseDbInitializer::getScript(const QString &resourcePath)
{
    QFile file(resourcePath);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        QTextStream stream(&file);
        stream.setEncoding(QStringConverter::Utf8);
        const QString script = stream.readAll();
        file.close();
        return script;
    }
    qCritical().noquote()
        << text("Ошибка открытия файла %1 (%2)").arg(resourcePath, file.errorString());
    return QString();
}

bool BaseDbInitializer::createDatabase(QSqlDatabase *db, const QString &scriptPath)
{
    const QString script = getScript(scriptPath);
    if (!script.isEmpty() && db && (db->isOpen() || db->open())) {
        // SQLite cannot switch to WAL inside a transaction, so this comes before applyScript()
        // begins one. The mode is stored in the file and holds for later connections.
        QSqlQuery wal(*db);
        wal.exec(QStringLiteral("PRAGMA journal_mode = \"WAL\""));
        wal.finish(); // a statement left open would make the script's commit fail
        return applyScript(db, script);
    }
    if (db && db->lastError().isValid())
        qCritical().noquote() << db->lastError().text();
    else
        qCritical().noquote() << text("Не задан скрипт для создания базы!");
    return false;
}

// Stops at the first failing statement, and then commits all or rolls back all. A script of two
// statements, each followed by ";;" and a line end, splits into three parts; the last is only the
// line end and is skipped. With foreign keys off, a table can be dropped and rebuilt while others
// refer to it.
bool BaseDbInitializer::applyScript(QSqlDatabase *db, const QString &script)
{
    if (!setForeignKeys(db, false, true))
        return false;
    bool ok = db->transaction();
    const QStringList parts = script.split(SCRIPT_SEPARATOR);
    QSqlQuery query(*db);
    for (const QString &part : parts) {
        if (part.size() <= MIN_STATEMENT_LENGTH)
            continue;
        if (ok)
            ok = query.exec(part);
        if (!ok) {
            QString lines = part;
            lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            qWarning().noquote() << loglist(lines.split(QLatin1Char('\n')));
            qCritical().noquote() << query.lastError().text();
            break;
        }
    }
    query.finish();
    if (ok && db->commit())
        return setForeignKeys(db, true, false);
    qCritical().noquote() << db->lastError().text();
    // Reached after a failed commit as well as a failed statement: a commit refused because of a
    // lock leaves the transaction open.
    db->rollback();
    setForeignKeys(db, true, false);
    return false;
}

bool BaseDbInitializer::updateDatabase(QSqlDatabase *db, qint32 version)
{
    const QString script = getScript(updatePattern_.arg(version));
    if (script.isEmpty())
        return true;
    if (!db->isOpen() && !db->open()) {
        if (db->lastError().isValid())
            qCritical().noquote() << db->lastError().text();
        else
            qCritical().noquote() << text("Не задан скрипт для создания базы!");
        return false;
    }
    return applyScript(db, script);
}

// From stored 3 to required 5 it applies 4, then 5; a stored -7 starts at 1. Each step is a
// transaction of its own, so when 5 fails the changes of 4 stay.
bool BaseDbInitializer::updateSteps(QSqlDatabase *db, qint32 storedVersion, qint32 requiredVersion)
{
    // Schema versions start at 1: a stored value below 0 is damage, not a long way up.
    for (qint32 version = qMax(storedVersion, 0) + 1; version <= requiredVersion; ++version) {
        if (!updateDatabase(db, version))
            return false;
    }
    return true;
}

// The companions go along because SQLite would otherwise find an old journal or log beside the new
// file of the same name. They share one time stamp, which shows that they belong together. After a
// failed rename the others are still tried.
bool BaseDbInitializer::moveAside(const QString &filePath)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QStringList suffixes = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                  QStringLiteral("-journal")};
    bool ok = true;
    for (const QString &suffix : suffixes) {
        const QString source = filePath + suffix;
        const QFileInfo info(source);
        if (!info.exists() && !info.isSymLink())
            continue;
        const QString base = source + QStringLiteral(".broken-") + stamp;
        QString target = base;
        for (int n = 1; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++n)
            target = base + QLatin1Char('-') + QString::number(n);
        if (QFile::rename(source, target)) {
            qWarning().noquote() << source << "->" << target;
        } else {
            qCritical().noquote() << "can't move" << source << "to" << target;
            ok = false;
        }
    }
    return ok;
}

bool BaseDbInitializer::initialize(const QString &filePath, const ConnectorFactory &factory,
                                   BaseDbInitializer &initializer, const QString &schemaResource,
                                   const InitialData &initialData)
{
    // One line a database before the log starts: what it is, where, and what became of it.
    const QString where = initializer.title() + QLatin1Char(' ') + QDir::cleanPath(filePath);
    // A missing file skips the check but still passes through moveAside() below, which picks up a
    // "-wal" or other companion left without its database.
    const FileCheck check = QFileInfo::exists(filePath) ? checkFile(factory) : FileCheck::Missing;
    if (check == FileCheck::Unavailable) {
        // A full disk, a read-only file or folder or a lock held elsewhere says nothing about
        // the file: it stays as it is, and its users fail honestly until they can use it again.
        qWarning().noquote() << where + QStringLiteral(": not opened, kept as it is");
        return false;
    }
    const bool kept = check == FileCheck::Sound;
    if (!kept) {
        // The check object is gone by now: any connection still counted is someone else's.
        if (BaseSqliteDbConnector::openConnectionCount(filePath) > 0) {
            qCritical().noquote() << "the database fails its check but is in use, kept as it is:"
                                  << filePath;
            qWarning().noquote() << where + QStringLiteral(": not opened");
            return false;
        }
        if (!moveAside(filePath)) {
            qWarning().noquote() << where + QStringLiteral(": not opened");
            return false;
        }
    }

    std::unique_ptr<BaseSqliteDbConnector> database = factory();
    // This handle shares the object's connection. Declared after the object, it is destroyed
    // before it; Qt wants no handle left when a connection is removed.
    QSqlDatabase connection = database->database();
    bool result = true;
    if (!kept)
        result = initializer.createDatabase(&connection, schemaResource);
    qWarning().noquote() << where
                                + (kept     ? QStringLiteral(": opened")
                                   : result ? QStringLiteral(": created")
                                            : QStringLiteral(": could not be created"));
    if (initialData)
        initialData(&connection);
    return result;
}

bool BaseDbInitializer::isUnavailableError(const QSqlError &error)
{
    // The driver gives SQLite's (extended) result code; its low byte is the primary code.
    bool ok = false;
    // Extended code 522 & 0xFF is 10, an I/O error; 261 gives 5, busy. An empty or non-numeric
    // code leaves ok false and is not taken as unavailability.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xFF;
    if (!ok)
        return false;
    switch (code) {
    case SQLITE_CODE_PERM:
    case SQLITE_CODE_BUSY:
    case SQLITE_CODE_LOCKED:
    case SQLITE_CODE_NOMEM:
    case SQLITE_CODE_READONLY:
    case SQLITE_CODE_IOERR:
    case SQLITE_CODE_FULL:
    case SQLITE_CODE_CANTOPEN:
    case SQLITE_CODE_PROTOCOL:
        return true;
    default:
        return false;
    }
}

BaseDbInitializer::FileCheck BaseDbInitializer::checkFile(const ConnectorFactory &factory)
{
    std::unique_ptr<BaseSqliteDbConnector> check = factory();
    QSqlDatabase *db = check->db();
    if (!db->isOpen()) {
        // An existing file that does not open is one the process may not use now.
        qCritical().noquote() << "can't open:" << db->lastError().text();
        return FileCheck::Unavailable;
    }
    qint32 version = 0;
    QString error;
    // With upgrade true, an older file is updated first and passes if it then has the required
    // version. Other outcomes land here: a newer version, a failed update, or a file of zero
    // length, reported as DbMissing.
    if (check->checkVersion(version, error, true) != BaseSqliteDbConnector::VersionMatch) {
        // The version read fails for want of space or rights as well as for a wrong file: a
        // plain read of the schema tells them apart.
        QSqlQuery probe(*db);
        // Only an error of the unavailable kind spares the file: a probe that works, or that fails
        // on the content itself, ends in Damaged.
        if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))
            && isUnavailableError(probe.lastError())) {
            qCritical().noquote() << "can't read:" << probe.lastError().text();
            return FileCheck::Unavailable;
        }
        return FileCheck::Damaged;
    }
    QSqlQuery query(*db);
    if (!query.exec(QStringLiteral("pragma integrity_check;"))) {
        qCritical().noquote() << "integrity_check:" << query.lastError().text();
        return isUnavailableError(query.lastError()) ? FileCheck::Unavailable : FileCheck::Damaged;
    }
    bool sound = true;
    // A sound file gives the single row "ok"; otherwise the rows describe problems, and reading
    // goes on so that they are all logged.
    while (query.next()) {
        const QString row = query.value(0).toString();
        if (row != QLatin1String("ok")) {
            qCritical().noquote() << "integrity_check:" << row;
            sound = false;
        }
    }
    // next() returns false on an error as well as at the end. A lock or read error in mid-check
    // outweighs the rows read so far.
    if (query.lastError().isValid() && isUnavailableError(query.lastError()))
        return FileCheck::Unavailable;
    return sound ? FileCheck::Sound : FileCheck::Damaged;
}
