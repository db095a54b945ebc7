/*
 * Tests the on-disk journal of fiscal documents kept by WhatcherDb, together with its
 * marking-check flags and its key-update metadata. Before each test the data directory is wiped
 * and a new database is initialized, so row ids and counts start from scratch. Tests drive
 * WhatcherDb through its public calls, then check the stored rows through RawDb, a separate
 * connection to the same file that also forges states such as aged rows or a missing metadata
 * record. Instances built with true do the writing here, and those built with false only read.
 * Every connection must be gone when a test ends, so many of them live in inner blocks or as
 * temporaries.
 */
#include <QtTest>

#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "print/textprinterdocument.h"
#include "tests/harness/logcapture.h"
#include "tests/sqltestsupport.h"
#include "tests/testsupport.h"
#include "utils/appdirectories.h"
#include "utils/watcherdb.h"

namespace {

// Filled by captureMessage for the whole run; init() empties it, so a test sees only messages
// logged since its own database setup began.
QStringList capturedLog;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The message is recorded first and then passed on, so the usual test output still appears.
    capturedLog << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

class RawDb : public testsupport::RawDb
{
public:
    // The path is asked for at construction, so a RawDb opens the file that the current
    // XDG_DATA_HOME leads to. exec() returns the error text, which is empty on success, and that
    // is why callers compare it with QString().
    RawDb()
        : testsupport::RawDb(WhatcherDb::filePath())
    {}
};

CoreTransaction transaction(const QString &externalId,
                            CoreApiConst::RemoteCommand operation = CoreApiConst::OpOpenCycle)
{
    // The parameters are fixed because statusFlow() and getIncoming() compare the stored request
    // with exactly these two values.
    return testsupport::transaction(externalId, operation, {{"cashier", "Иванов"}, {"sum", 12}});
}

TextPrinterDocument printable()
{
    TextPrinterDocument doc;
    // Non-empty on purpose: it lets a test tell a kept printable from a cleared one.
    doc.append(DocumentBlock(QStringLiteral("ИТОГО\t100.00"), PrintFormat()));
    return doc;
}

// The docs row of an external id: status, result, printable.
QVariantList docRow(const QString &externalId)
{
    const QList<QVariantList> rows =
        RawDb().rows(QStringLiteral("select status, result, printable from docs where externalId "
                                    "= '%1'")
                         .arg(externalId));
    // With no matching row this gives an empty list, whose elements then read as null variants and
    // convert to 0.
    return rows.value(0);
}

// Moves the recorded time of a row back by days.
void ageRow(const QString &externalId, int days)
{
    // Same text layout as the dt column, local time in whole seconds, so the forged value is read
    // like a recorded one.
    const QString dt = QDateTime::currentDateTime().addDays(-days).toString("yyyy-MM-ddTHH:mm:ss");
    // A failed QCOMPARE in a helper marks the test as failed but returns only from the helper, so
    // the calling test runs on.
    QCOMPARE(RawDb().exec(QStringLiteral("update docs set dt = '%1' where externalId = '%2'")
                              .arg(dt, externalId)),
             QString());
}

} // namespace

// Qt Test runs the private slots in declaration order: initTestCase() once, then init() and
// cleanup() around each test and around each data row of keysStatus().
class TestWatcherDb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void schema();
    void statusFlow();
    void failedRowKeepsPrintable();
    void duplicateAndUid();
    void unknownId();
    void checkNotPrinted();
    void clean();
    void notPrintedLatestOnly();
    void getIncoming();
    void storageOfRows();
    void labelsFlags();
    void keysStatus_data();
    void keysStatus();
    void metadataMissing();
    void resetDb();
    void damagedFileRebuilt();

private:
    // Value of XDG_DATA_HOME at start, put back by init() before each test.
    QString dataHome_;
};

void TestWatcherDb::initTestCase()
{
    testsupport::useCLocale();
    dataHome_ = qEnvironmentVariable("XDG_DATA_HOME");
    // The variable has to be set before the run; without it this check fails and no test is
    // executed, so init() never deletes a directory below an empty path.
    QVERIFY(!dataHome_.isEmpty());
    previousHandler = qInstallMessageHandler(captureMessage);
}

void TestWatcherDb::init()
{
    qputenv("XDG_DATA_HOME", dataHome_.toLocal8Bit());
    // Everything under kelvo in the data home is deleted before each test, so the variable must
    // point to a scratch directory.
    QDir(dataHome_ + "/kelvo").removeRecursively();
    AppDirectories dirs;
    capturedLog.clear();
    QVERIFY(WhatcherDbDbInitializer::initializeDatabase());
}

void TestWatcherDb::cleanup()
{
    // A Qt SQL connection stays registered by name until it is removed, so a leftover name shows
    // that a test or WhatcherDb did not close one. The names are printed on failure.
    QVERIFY2(QSqlDatabase::connectionNames().isEmpty(),
             qPrintable(QSqlDatabase::connectionNames().join(", ")));
}

void TestWatcherDb::schema()
{
    QVERIFY(WhatcherDb::filePath().endsWith("/watcher/w_4.db"));
    RawDb raw;
    QCOMPARE(raw.value("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    // A new file holds a single metadata row with id 0 and version 1, with no storage number and
    // no key date yet. The expected list is wrapped in parentheses because the preprocessor would
    // otherwise split the macro arguments at the commas inside the braces.
    QCOMPARE(raw.rows("select id, metadataVersion, fsNumber is null, keysLastUpdatesDt is null "
                      "from metadata"),
             (QList<QVariantList>{{0, 1, 1, 1}}));
    // A second metadata row must be refused by the database itself, since this insert bypasses
    // WhatcherDb.
    QVERIFY(raw.exec("insert into metadata (id, metadataVersion) values (1, 1)")
                .contains("single record!"));
    QCOMPARE(raw.rows("select name from sqlite_master where type = 'index' and tbl_name = 'docs' "
                      "order by name"),
             (QList<QVariantList>{{"docs_clientId"},
                                  {"docs_docNumber"},
                                  {"docs_dt"},
                                  {"docs_externalId"},
                                  {"docs_status"}}));

    // A second start keeps the file.
    QVERIFY(WhatcherDbDbInitializer::initializeDatabase());
    QVERIFY(capturedLog.contains("watcher database " + QDir::cleanPath(WhatcherDb::filePath())
                                 + ": opened"));
}

// Follows one document through its successful life: status 0 when recorded, 1 when started, 2 once
// the answer and the printable are stored, 4 when finalized with result 0.
void TestWatcherDb::statusFlow()
{
    WhatcherDb db(true);
    const CoreTransaction tr = transaction("ext-1");
    QVERIFY(db.initDocument(tr, 5));
    QCOMPARE(docRow("ext-1").value(0).toInt(), 0);
    QVERIFY(docRow("ext-1").value(1).isNull());
    QVERIFY(docRow("ext-1").value(2).isNull());
    {
        const QList<QVariantList> rows =
            RawDb().rows("select transactionType, clientId, docNumber, incoming, dt from docs");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toUInt(), quint32(CoreApiConst::OpOpenCycle));
        QCOMPARE(rows[0][1].toString(), QStringLiteral("client-1"));
        QCOMPARE(rows[0][2].toInt(), 5);
        // The request is stored as compact JSON with its keys in sorted order and Cyrillic text
        // unescaped.
        QCOMPARE(rows[0][3].toString(), QStringLiteral("{\"cashier\":\"Иванов\",\"sum\":12}"));
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$")
                    .match(rows[0][4].toString())
                    .hasMatch());
    }

    QVERIFY(db.startFs("ext-1"));
    CoreApiResult result;
    TextPrinterDocument doc;
    int status = -1;
    QVERIFY(db.find(tr, result, doc, status));
    QCOMPARE(status, 1);
    // The result column is still NULL at this point, yet find() reports it as 0, so status and not
    // result tells whether the document is finished.
    QCOMPARE(int(result.result()), 0);
    QVERIFY(result.data().isEmpty());
    QVERIFY(doc.isEmpty());

    const QVariantMap outgoing = {{"fd", 12}, {"fiscalCode", "345678"}};
    QVERIFY(db.update("ext-1", 12, outgoing, printable()));
    QCOMPARE(docRow("ext-1").value(0).toInt(), 2);
    QVERIFY(db.find("ext-1", result, doc, status));
    QCOMPARE(status, 2);
    QCOMPARE(result.data(), outgoing);
    QCOMPARE(doc, printable());

    QVERIFY(db.finalize("ext-1", CoreApiConst::ErrorCode(0)));
    const QVariantList row = docRow("ext-1");
    QCOMPARE(row.value(0).toInt(), 4);
    QCOMPARE(row.value(1), QVariant(0));
    // Tells a stored 0 from an SQL NULL, which could convert to the same number.
    QVERIFY(!row.value(1).isNull());
    // Successful finalizing clears the printable but keeps the outgoing data, as the find() below
    // confirms.
    QVERIFY(row.value(2).isNull());

    QVERIFY(db.find(tr, result, doc, status));
    QCOMPARE(status, 4);
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data(), outgoing);
    QVERIFY(doc.isEmpty());
    QCOMPARE(db.lastErrorCode(), 0);
    QVERIFY(!db.hasNotPrinted());
}

// Finalizing with a non-zero result gives status 3 instead of 4 and leaves the printable in place,
// so it can still be read back.
void TestWatcherDb::failedRowKeepsPrintable()
{
    WhatcherDb db(true);
    QVERIFY(db.initDocument(transaction("ext-f"), 1));
    QVERIFY(db.update("ext-f", 3, {}, printable()));
    QVERIFY(db.finalize("ext-f", CoreApiConst::ErrInternalStorage));
    const QVariantList row = docRow("ext-f");
    QCOMPARE(row.value(0).toInt(), 3);
    // The error code is written to the row as its number, here 63.
    QCOMPARE(row.value(1).toInt(), 63);
    QVERIFY(!row.value(2).isNull());
    // A failed document counts as not printed.
    QVERIFY(db.hasNotPrinted());

    CoreApiResult result;
    TextPrinterDocument doc;
    int status = 0;
    QVERIFY(db.find("ext-f", result, doc, status));
    QCOMPARE(int(result.result()), 63);
    QCOMPARE(doc, printable());
}

void TestWatcherDb::duplicateAndUid()
{
    WhatcherDb db(true);
    QVERIFY(db.initDocument(transaction("ext-2"), 5));
    // Operation, parameters and document number all differ from the first request, so only the
    // external id can cause the refusal.
    CoreTransaction second = transaction("ext-2", CoreApiConst::OpCloseCycle);
    second.setParams({{"other", true}});
    QVERIFY(!db.initDocument(second, 9));
    QCOMPARE(db.lastErrorCode(), 64);
    QCOMPARE(db.lastErrorText(), QStringLiteral("Документ с таким externalId уже существует"));
    // The refused call must leave the first row as it was: number 5 and the opening operation.
    QCOMPARE(RawDb().rows("select docNumber, transactionType from docs"),
             (QList<QVariantList>{{5, quint32(CoreApiConst::OpOpenCycle)}}));

    // A request without an external id is recorded under its uid.
    CoreTransaction noId = transaction(QString());
    const QString uid = noId.genUid();
    QVERIFY(db.initDocument(noId, 1));
    // A successful call resets the code 64 and the text left by the refused one.
    QCOMPARE(db.lastErrorCode(), 0);
    QVERIFY(db.lastErrorText().isEmpty());
    QCOMPARE(RawDb().value("select count(*) from docs where externalId = '" + uid + "'").toInt(),
             1);
}

void TestWatcherDb::unknownId()
{
    WhatcherDb db(true);
    // The outputs start with values that a failed lookup would not produce, which shows what
    // find() resets: result becomes 511 and the document is emptied, while status keeps its 7.
    CoreApiResult result(CoreApiConst::ErrorCode(0));
    TextPrinterDocument doc = printable();
    int status = 7;
    QVERIFY(!db.find(transaction("nobody"), result, doc, status));
    QCOMPARE(db.lastErrorCode(), 66);
    QVERIFY(db.lastErrorText().isEmpty());
    QCOMPARE(int(result.result()), 511);
    QVERIFY(doc.isEmpty());
    QCOMPARE(status, 7);

    WhatcherDb::Data data;
    data.id = 5;
    QVERIFY(!db.getIncoming("nobody", data));
    QCOMPARE(db.lastErrorCode(), 66);
    // getIncoming() also resets the id on failure, so the 5 set above must not survive.
    QCOMPARE(data.id, qint64(-1));

    // Writes of an unknown id change nothing and succeed.
    QVERIFY(db.startFs("nobody"));
    QVERIFY(db.remove("nobody"));
    QCOMPARE(db.lastErrorCode(), 0);
}

void TestWatcherDb::checkNotPrinted()
{
    WhatcherDb db(true);
    QVERIFY(db.initDocument(transaction("ext-3"), 5));
    QVERIFY(db.finalize("ext-3", CoreApiConst::ErrorCode(0)));
    // The match needs both the external id and the operation. The row is already finalized with
    // success here and still counts, while the same id with another operation, or an unknown id,
    // does not.
    QVERIFY(db.checkNotPrinted(transaction("ext-3")));
    QVERIFY(!db.checkNotPrinted(transaction("ext-3", CoreApiConst::OpCloseCycle)));
    QVERIFY(!db.checkNotPrinted(transaction("ext-4")));
}

void TestWatcherDb::clean()
{
    WhatcherDb db(true);
    // Cleaning an empty table counts as success.
    QVERIFY(db.clean());
    const QStringList ids = {"old-0", "old-2", "old-4", "new-4"};
    for (const QString &id : ids)
        QVERIFY(db.initDocument(transaction(id), 1));
    // This row stops at status 2, with its printable stored but the document not finalized, which
    // is what protects it from cleaning.
    QVERIFY(db.update("old-2", 2, {}, printable()));
    QVERIFY(db.finalize("old-4", CoreApiConst::ErrorCode(0)));
    QVERIFY(db.finalize("new-4", CoreApiConst::ErrorCode(0)));
    ageRow("old-0", 31);
    ageRow("old-2", 31);
    ageRow("old-4", 31);
    QVERIFY(db.clean());
    // Of the rows aged 31 days, those with status 0 and 4 are deleted and the one with status 2
    // stays. The fresh row with status 4 stays because of its age.
    QCOMPARE(RawDb().rows("select externalId, status from docs order by id"),
             (QList<QVariantList>{{"old-2", 2}, {"new-4", 4}}));
}

void TestWatcherDb::notPrintedLatestOnly()
{
    WhatcherDb db(true);
    QString externalId = "untouched";
    QVERIFY(!db.getNotPrinterExternalId(externalId));
    // Finding nothing is reported as code 63, and the caller's string is left alone.
    QCOMPARE(db.lastErrorCode(), 63);
    QCOMPARE(externalId, QStringLiteral("untouched"));

    QVERIFY(db.initDocument(transaction("older"), 1));
    QVERIFY(db.startFs("older"));
    QVERIFY(db.initDocument(transaction(" latest "), 2));
    QVERIFY(db.getNotPrinterExternalId(externalId));
    // The id was recorded with surrounding spaces and comes back trimmed.
    QCOMPARE(externalId, QStringLiteral("latest"));

    // Only the latest row is looked at: an older unfinished row keeps "not printed" true
    // while no external id is found for it.
    QVERIFY(db.finalize(" latest ", CoreApiConst::ErrorCode(0)));
    QVERIFY(!db.getNotPrinterExternalId(externalId));
    QCOMPARE(db.lastErrorCode(), 63);
    QVERIFY(db.hasNotPrinted());
}

void TestWatcherDb::getIncoming()
{
    WhatcherDb db(true);
    // Recorded times have no fraction of a second. A row written at 10:00:00.700 reads back as
    // 10:00:00, earlier than the moment the test began, so the lower bound is moved back by one
    // second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY(db.initDocument(transaction("ext-5", CoreApiConst::OpCloseCycle), 42));
    QVERIFY(db.startFs("ext-5"));
    WhatcherDb::Data data;
    QVERIFY(db.getIncoming("ext-5", data));
    // The first row of a new table gets id 1, which holds because init() rebuilds the file.
    QCOMPARE(data.id, qint64(1));
    QCOMPARE(data.externalId, QStringLiteral("ext-5"));
    QCOMPARE(data.transactionType, qint32(CoreApiConst::OpCloseCycle));
    QCOMPARE(data.clientId, QStringLiteral("client-1"));
    QCOMPARE(data.docNumber, 42);
    QCOMPARE(data.incoming, (QVariantMap{{"cashier", "Иванов"}, {"sum", 12}}));
    QVERIFY(data.dt.isValid());
    QVERIFY(data.dt >= before && data.dt <= QDateTime::currentDateTime().addSecs(1));
    QCOMPARE(data.status, 1);
}

void TestWatcherDb::storageOfRows()
{
    // A file of an older daemon: its docs rows keep no storage, and one was recorded.
    {
        // The raw connection is closed at the end of this block, before WhatcherDb opens the
        // altered file.
        RawDb raw;
        QCOMPARE(raw.exec("drop table docs"), QString());
        QCOMPARE(raw.exec("create table docs (id integer primary key, externalId text not null, "
                          "transactionType integer not null, clientId text, docNumber integer "
                          "not null, incoming text not null, dt text not null, status integer "
                          "not null, result integer, outgoing text, printable text)"),
                 QString());
        QCOMPARE(raw.exec("insert into docs (externalId, transactionType, clientId, docNumber, "
                          "incoming, dt, status) values ('old-1', 8214, 'client-1', 7, '{}', "
                          "'2026-12-01T10:00:00', 1)"),
                 QString());
    }
    // The database initializer is not run again after the table was replaced, yet the last query
    // of this test can select fsNumber and regNumber, so using WhatcherDb is enough to bring an
    // older table up to date.
    WhatcherDb db(true);
    WhatcherDb::Data data;
    QVERIFY(db.getIncoming("old-1", data));
    QCOMPARE(data.docNumber, 7);
    QCOMPARE(data.status, 1);
    // QString() compares equal to any empty string, so this cannot tell NULL from empty text; the
    // closing raw query does that.
    QCOMPARE(data.fsNumber, QString());
    QCOMPARE(data.regNumber, QString());

    // New rows keep the storage they are started on; an unknown one stays NULL.
    QVERIFY(db.initDocument(transaction("new-1", CoreApiConst::OpReceipt), 8,
                            QStringLiteral("9999078900012345"),
                            QStringLiteral("0000000001034770")));
    QVERIFY(db.initDocument(transaction("new-2", CoreApiConst::OpReceipt), 9));
    QVERIFY(db.getIncoming("new-1", data));
    QCOMPARE(data.fsNumber, QStringLiteral("9999078900012345"));
    QCOMPARE(data.regNumber, QStringLiteral("0000000001034770"));
    // The same data object still holds the numbers of new-1, so this also checks that a NULL
    // column overwrites them.
    QVERIFY(db.getIncoming("new-2", data));
    QCOMPARE(data.fsNumber, QString());
    QCOMPARE(RawDb().rows("select externalId, fsNumber is null, regNumber is null from docs "
                          "order by id"),
             (QList<QVariantList>{{"old-1", 1, 1}, {"new-1", 0, 0}, {"new-2", 1, 1}}));
}

void TestWatcherDb::labelsFlags()
{
    {
        WhatcherDb db(true);
        QVERIFY(db.update2112(fdf::IncorrectLabelResponse, 7));
        QCOMPARE(RawDb().rows("select id, flag2112, flag2113 from labelsFlags"),
                 (QList<QVariantList>{{7, 2, 0}}));
        // Flags accumulate in the row of the shift: the stored 2 is combined with 4 to give 6, and
        // setting the response flag again changes nothing. The 2113 flag of shift 8 goes to a row
        // of its own.
        QVERIFY(db.update2112(fdf::IncorrectLabelTicket, 7));
        QVERIFY(db.update2112(fdf::IncorrectLabelResponse, 7));
        QVERIFY(db.update2113(fdf::IncorrectRequest, 8));
    }
    WhatcherDb reader(false);
    // Starting from 0xF0 shows that the reader overwrites both outputs and does not merge into
    // them.
    fdf::IncorrectLabelsFlags flags2112 = fdf::IncorrectLabelsFlags::fromInt(0xF0);
    fdf::IncorrectNotificationsFlags flags2113 = fdf::IncorrectNotificationsFlags::fromInt(0xF0);
    QVERIFY(reader.get2112And2113(7, flags2112, flags2113));
    QCOMPARE(flags2112.toInt(), 6u);
    QCOMPARE(flags2113.toInt(), 0u);
    QVERIFY(reader.get2112And2113(8, flags2112, flags2113));
    QCOMPARE(flags2112.toInt(), 0u);
    QCOMPARE(flags2113.toInt(), 1u);

    // A shift without a row has no flags set: read as 0, and nothing logged (its close reads
    // them, and a shift without a marking-check fault has no row).
    flags2112 = fdf::IncorrectLabelsFlags::fromInt(0xF0);
    // Created only now, so it sees just the messages of the lookup that follows. At this point
    // flags2113 still holds the 1 of shift 8, so both outputs have something to be reset.
    const LogCapture log;
    QVERIFY(reader.get2112And2113(9, flags2112, flags2113));
    QCOMPARE(flags2112.toInt(), 0u);
    QCOMPARE(flags2113.toInt(), 0u);
    QVERIFY2(log.all().isEmpty(), qPrintable(log.all().join(QLatin1Char('\n'))));
}

// The rows sit on both sides of each limit: an update up to 15 days old gives 0, from 16 to 60
// days gives 1, and from 61 days gives 2. A serial other than the recorded one gives 2 even for an
// update made today, and a date in the future counts as fresh.
void TestWatcherDb::keysStatus_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<QString>("askedFor");
    QTest::addColumn<int>("status");
    QTest::newRow("today") << 0 << "9999078900001234" << 0;
    QTest::newRow("15 days") << 15 << "9999078900001234" << 0;
    QTest::newRow("16 days") << 16 << "9999078900001234" << 1;
    QTest::newRow("60 days") << 60 << "9999078900001234" << 1;
    QTest::newRow("61 days") << 61 << "9999078900001234" << 2;
    QTest::newRow("another storage") << 0 << "9999078900005678" << 2;
    QTest::newRow("trimmed serial") << 0 << " 9999078900001234 " << 0;
    QTest::newRow("future date") << -3 << "9999078900001234" << 0;
}

void TestWatcherDb::keysStatus()
{
    QFETCH(int, daysAgo);
    QFETCH(QString, askedFor);
    QFETCH(int, status);
    {
        WhatcherDb db(true);
        // The serial is passed with a leading space and a newline; the row read below must hold it
        // trimmed, dated today.
        QVERIFY(db.updateKeysStatus(" 9999078900001234\n"));
    }
    QCOMPARE(
        RawDb().rows("select fsNumber, keysLastUpdatesDt from metadata"),
        (QList<QVariantList>{{"9999078900001234", QDate::currentDate().toString(Qt::ISODate)}}));
    const QString date = QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate);
    // updateKeysStatus() records the current day, so an older date has to be written directly into
    // the row.
    QCOMPARE(RawDb().exec("update metadata set keysLastUpdatesDt = '" + date + "'"), QString());

    WhatcherDb reader(false);
    // 0xAA is none of the expected results, so an output left unwritten would fail the comparison.
    fs::KeysStatus keys = 0xAA;
    QVERIFY(reader.getKeysStatus(askedFor, keys));
    QCOMPARE(int(keys), status);
}

void TestWatcherDb::metadataMissing()
{
    QCOMPARE(RawDb().exec("delete from metadata"), QString());
    WhatcherDb db(false);
    qint32 version = 5;
    BaseSqliteDbConnector::EMetadataState state = BaseSqliteDbConnector::MetadataUnknown;
    // Drops the messages of the database setup, so the expected text must come from getMetaData().
    capturedLog.clear();
    QVERIFY(!db.getMetaData(version, state));
    // The version is reset from 5 to 0 although the call fails.
    QCOMPARE(version, 0);
    QVERIFY(capturedLog.contains(QStringLiteral("Касса не зарегистрирована")));

    fs::KeysStatus keys = 0;
    // Unlike getMetaData(), this call succeeds without a metadata row and answers 2, the same
    // value as for outdated keys.
    QVERIFY(db.getKeysStatus("9999078900001234", keys));
    QCOMPARE(int(keys), 2);
}

void TestWatcherDb::resetDb()
{
    WhatcherDb db(true);
    QVERIFY(db.initDocument(transaction("ext-6"), 1));
    QVERIFY(db.update2112(fdf::IncorrectLabelResponse, 1));
    QVERIFY(db.updateKeysStatus("9999078900001234"));
    // The reset empties docs and labelsFlags but keeps the metadata row, including the storage
    // serial recorded just above.
    QVERIFY(db.resetDb());
    RawDb raw;
    QCOMPARE(raw.value("select count(*) from docs").toInt(), 0);
    QCOMPARE(raw.value("select count(*) from labelsFlags").toInt(), 0);
    QCOMPARE(raw.rows("select id, metadataVersion, fsNumber from metadata"),
             (QList<QVariantList>{{0, 1, "9999078900001234"}}));
}

void TestWatcherDb::damagedFileRebuilt()
{
    // New files carry version 1, so a 2 makes the initializer reject this one. The temporary
    // connection is closed at the end of the statement, before the file is replaced.
    QCOMPARE(RawDb().exec("update metadata set metadataVersion = 2"), QString());
    QVERIFY(WhatcherDbDbInitializer::initializeDatabase());
    // The rejected file is kept beside the new one under a name with a broken- suffix; the pattern
    // fixes only the start of that suffix.
    const QStringList broken = QDir(AppDirectories().watcherPath())
                                   .entryList({"w_4.db.broken-*"}, QDir::Files, QDir::Name);
    QVERIFY2(!broken.isEmpty(), qPrintable(broken.join(", ")));
    QCOMPARE(RawDb().value("select metadataVersion from metadata").toInt(), 1);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWatcherDb)
#include "tst_watcherdb.moc"
