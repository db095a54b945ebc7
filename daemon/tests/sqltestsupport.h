#ifndef SQLTESTSUPPORT_H
#define SQLTESTSUPPORT_H

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>

// Helpers of the database tests. Header-only, included as "tests/sqltestsupport.h".
namespace testsupport {

// A plain connection of Qt's driver on a file, for reading back and for tampering.
class RawDb
{
public:
    // A read-only connection changes nothing, not even the journal mode of the file.
    explicit RawDb(const QString &path, bool readOnly = false)
        : name_(QStringLiteral("raw-%1").arg(++counter()))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name_);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
    }
    ~RawDb()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    // Every row of the statement, each as a list of values; an error text when it fails.
    QList<QVariantList> rows(const QString &statement, QString *error = nullptr) const
    {
        QList<QVariantList> result;
        QSqlQuery query(db());
        if (!query.exec(statement)) {
            if (error)
                *error = query.lastError().text();
            return result;
        }
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            result << row;
        }
        return result;
    }
    QVariant value(const QString &statement) const
    {
        const QList<QVariantList> r = rows(statement);
        return r.isEmpty() ? QVariant() : r.first().value(0);
    }
    QString exec(const QString &statement) const
    {
        QString error;
        QSqlQuery query(db());
        if (!query.exec(statement))
            error = query.lastError().text();
        return error;
    }

private:
    static int &counter()
    {
        static int value = 0;
        return value;
    }
    QString name_;
};

} // namespace testsupport

#endif // SQLTESTSUPPORT_H
