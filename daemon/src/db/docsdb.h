#ifndef DOCSDB_H
#define DOCSDB_H

#include "db/basedocdbsaver.h"
#include "utils/basedbinitializer.h"
#include "utils/basesqlitedbconnector.h"

#include <QSqlError>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class BaseDoc;
class QSqlQuery;

// The document archive: one SQLite file per registration number in the db folder, named
// "<number>.db". It keeps a copy of every completed fiscal document as a documents row with
// its saved fields, sharing the header and footer texts, the registration data and the place
// between documents. A save runs in one transaction; a failed save leaves a JSON dump of the
// record in the errors folder. Every value is bound; the archive's name must be a registration
// number (1 to 20 ASCII digits after trimming), else the object has no file.
class DocsDb : public BaseSqliteDbConnector
{
    Q_OBJECT
public:
    static constexpr qint32 REQUIRED_VERSION = 1;
    static constexpr qint32 TEXT_HEADER = 1;
    static constexpr qint32 TEXT_FOOTER = 2;

    // The archive's statements that write a document row and its fields; the archive
    // benchmark's fixture generator runs them too.
    static const QString INSERT_DOCUMENT;
    static const QString INSERT_FIELD;

    // Read-write, with a connection of its own.
    explicit DocsDb(const QString &name, QObject *parent = nullptr);
    // Shared connection of the thread and mode; writable false opens the file read-only.
    DocsDb(const QString &name, bool writable, QObject *parent = nullptr);
    ~DocsDb() override;

    // The archive file of a registration number; empty when the trimmed number is not 1 to 20
    // ASCII digits.
    static QString filePath(const QString &name);
    const QString &name() const { return name_; }

    bool getMetaData(qint32 &version, EMetadataState &state) override;
    // Empties every table but metadata.
    bool resetDb() override;
    QString dbFilePath() const override;
    QString connectionName() const override;
    qint32 requiredVersion() const override;
    bool updateDb(qint32 storedVersion) override;

    // Stores the document whole or not at all; a failure leaves an error dump.
    bool saveDocument(const BaseDocDbSaver &doc);
    // Whether the archive holds the document: the one of this number made by the storage of
    // this serial number and filed under this external id. Another document under the number
    // or the id is not this one (the archive keeps no fiscal sign to tell them apart by).
    // conflict, when given, tells whether it holds another document under the number (of this
    // storage) or under the id.
    bool hasDocument(quint32 fd, const QString &fsNumber, const QString &externalId,
                     bool *conflict = nullptr);
    // The highest document number the archive holds of the storage of this serial number; 0
    // when it holds none or cannot be read.
    quint32 highestDocument(const QString &fsNumber);
    // Stores the document unless the archive holds it; true when nothing is left to store. A
    // document of the archive under its number or its id that is not this one is kept as it
    // stands, and the conflict logged as critical: the archive's unique indexes would refuse
    // the save for ever, and the print watcher's row that waits for it every later document.
    bool saveDocumentOnce(const BaseDocDbSaver &doc);
    // The document of this number under the newest registration data; null when absent. The
    // caller owns the result.
    BaseDoc *loadDocument(quint32 fd);
    // The document of this external id, matched exactly; null when absent, or when the archive
    // cannot be read (unreadable, when given, tells which).
    BaseDoc *loadDocumentByExternalId(const QString &externalId, bool *unreadable = nullptr);
    // Fills the record from the documents row that condition selects, and its linked rows.
    // condition is a fixed text of placeholders; every value goes in values, bound. A missing
    // row is an ordinary answer (missing, when given, is set then); any other failure is logged
    // as critical.
    bool loadBaseDocDbSaver(BaseDocDbSaver &doc, const QString &condition,
                            const BoundValues &values, bool *missing = nullptr);

    // Select-or-insert of the shared rows: id is the row's id, null when nothing is stored.
    bool saveDocText(qint32 textType, const QString &txt, QVariant &id);
    bool saveDocRegData(const BaseDocDbSaver &doc, QVariant &id);
    bool saveDocPlace(const BaseDocDbSaver &doc, QVariant &id);
    bool loadDocText(BaseDocDbSaver &doc, const QVariant &id);
    bool loadDocRegData(BaseDocDbSaver &doc, const QVariant &id);
    bool loadDocPlace(BaseDocDbSaver &doc, const QVariant &id);
    bool loadFields(BaseDocDbSaver &doc, const QVariant &id);

    // Writes "<errors>/<yyyy-MM-dd_hh_mm_ss>_<fs digits>_<fd>.json".
    void saveError(const BaseDocDbSaver &doc, const QSqlError &error,
                   const QVariantMap &boundValues, const QString &sql, const QString &descr);
    void saveError(const BaseDocDbSaver &doc, const QSqlError &error, const QString &descr);
    // The dump's file name in the errors folder.
    static QString errorFileName(const BaseDocDbSaver &doc);

private:
    // Select-or-insert of one shared row; insertFailed handles a failed insert.
    bool selectOrInsert(const QString &select, const QString &insert, const BoundValues &values,
                        QVariant &id, const std::function<void(QSqlQuery &)> &insertFailed);
    // A dump of a failed statement and its critical log entry.
    void statementFailed(const BaseDocDbSaver &doc, const QSqlQuery &query,
                         const BoundValues &values);
    // Runs a row loader's statement; a failure is logged.
    bool execLoader(QSqlQuery &query, const QString &statement, const QVariant &id);
    BaseDoc *loadWith(const QString &condition, const BoundValues &values,
                      bool *unreadable = nullptr);

    QString name_;
};

// Checks the archive of a registration number and builds it from ":/docsdb/docsdb.sql" when
// it fails.
class DocsDBDbInitializer : public BaseDbInitializer
{
    Q_OBJECT
public:
    explicit DocsDBDbInitializer(QObject *parent = nullptr);
    ~DocsDBDbInitializer() override;

    // False at once, nothing touched, for a number that names no archive file.
    static bool initializeDatabase(const QString &registrationNumber);

protected:
    QString title() const override { return QStringLiteral("document archive"); }
};

#endif // DOCSDB_H
