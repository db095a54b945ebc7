/*
 * Checks the SQLite archive of documents by building them in memory, turning them into
 * BaseDocDbSaver records, writing these through DocsDb and reading them back as documents or as
 * raw rows. Before each test function and each data row, init() wipes the data folder and creates
 * a new archive for REG_NUMBER, so ids and row counts start afresh. Refused saves are judged both
 * by the rows left behind and by the JSON dump written to the error folder. After each test,
 * cleanup() demands that no SQL connection is still registered, so every DocsDb and RawDb must be
 * local to its test.
 */
#include <QtTest>

#include "data/simplereceiptoperation.h"
#include "db/basedocdbsaver.h"
#include "db/docsdb.h"
#include "docs/calcreportdoc.h"
#include "docs/cycleclosedoc.h"
#include "docs/cycleopendoc.h"
#include "docs/fsclosedoc.h"
#include "docs/receiptdoc.h"
#include "docs/regdoc.h"
#include "docs/reregdoc.h"
#include "tests/sqltestsupport.h"
#include "tests/testsupport.h"
#include "utils/appdirectories.h"
#include "utils/formatutils.h"

#include <memory>

namespace {

// Names the archive file as well: the path is this number followed by ".db".
const QString REG_NUMBER = QStringLiteral("0000000001034770");
const QString FS_NUMBER = QStringLiteral("9999078900012345");
const QString HEADER = QStringLiteral("Добро пожаловать!");
// Holds single quotes and an SQL condition. Pasted between quotes it would give 'ext-'1' or
// '1'='1', which does not parse, so a lookup by it succeeds only if it is passed as a value.
const QString QUOTED_ID = QStringLiteral("ext-'1' or '1'='1");

// Reads and changes the archive file with plain SQL, so the stored rows are checked without
// relying on the DocsDb code under test.
class RawDb : public testsupport::RawDb
{
public:
    // The default argument is evaluated at each construction, not once at start-up, so the path is
    // worked out after init() has prepared the folders.
    explicit RawDb(const QString &path = DocsDb::filePath(REG_NUMBER))
        : testsupport::RawDb(path)
    {}
};

// A fixed time, because it shows up in file names: the dump of a refused save starts with
// 2024-03-05_14_07_09.
QDateTime sampleDt()
{
    return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
}

// Owner, address, place and the other values here must agree with
// testsupport::sampleRegistration(): sharedRows() expects a registration and the receipts to share
// one row of docsregdata and one of docsplace, and a difference in a stored value would make it
// two.
void fillWorkDoc(BaseWorkDoc &doc)
{
    doc.setFfd(4);
    doc.setCycle(7);
    doc.setAddress(QStringLiteral("г. Москва, ул. Тверская, 1"));
    doc.setOwnerInn(QStringLiteral("1234567894"));
    doc.setRegNumber(REG_NUMBER);
    doc.setOwnerName(QStringLiteral("ООО Ромашка"));
    doc.setPlace(QStringLiteral("Магазин"));
}

// The number and the external id are the parameters because the archive refuses a repeat of either
// one; a test that stores several receipts must vary both.
std::unique_ptr<ReceiptDoc> sampleReceipt(quint32 number = 12,
                                          const QString &externalId = QUOTED_ID)
{
    auto doc = std::make_unique<ReceiptDoc>();
    doc->setDocNumber(number);
    doc->setFiscalCode(345678);
    doc->setDt(sampleDt());
    doc->setFsNumber(FS_NUMBER);
    doc->setExternalId(externalId);
    doc->setClientId(QStringLiteral("client-7"));
    doc->setHeader(HEADER);
    doc->setFooter(QStringLiteral("Спасибо за покупку"));
    fillWorkDoc(*doc);
    doc->setReceiptNumber(26);
    doc->setPaymentAttr(1);
    doc->setTax(1);
    // The sums fit together: 100000 in cash less 75000 due leaves 25000 change, and the 20% tax
    // contained in 75000 is 75000 * 20 / 120 = 12500.
    doc->setAmount(testsupport::money(75000));
    doc->setCash(testsupport::money(100000));
    doc->setChange(testsupport::money(25000));
    doc->setVat20(testsupport::money(12500));
    doc->setCashier(QStringLiteral("Иванов И.И."));
    doc->setBuyerPhone(QStringLiteral("+79001234567"));
    auto item = QSharedPointer<SimpleReceiptOperation>::create();
    item->setName(QStringLiteral("Хлеб"));
    item->setPrice(testsupport::money(75000));
    item->setQuantity(FixNumber(100000, 100000));
    item->setVatRate(fdf::VatRate::Vat20);
    doc->setOperations({item});
    return doc;
}

// A registration dated one day before the sample receipt, with the same storage number and header,
// so that both documents can share rows in the archive.
std::unique_ptr<RegDoc> sampleRegDoc()
{
    auto doc = std::make_unique<RegDoc>();
    RegData reg = testsupport::sampleRegistration();
    // Set to the value fillWorkDoc() uses, so that the registration data of both kinds of document
    // are equal.
    reg.setFfd(4);
    doc->setCoreRegData(reg);
    doc->setDocNumber(1);
    doc->setFiscalCode(1112223);
    doc->setDt(sampleDt().addDays(-1));
    doc->setFsNumber(FS_NUMBER);
    doc->setExternalId(QStringLiteral("reg-1"));
    doc->setHeader(HEADER);
    return doc;
}

// Lists hidden and system files too, so a stray file anywhere below the folder shows up.
// QDirIterator promises no order, hence the sort: two listings can then be compared directly.
// Folders themselves are not listed.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// Returns bare file names sorted by name; callers put dbErrorsPath() in front to open one.
QStringList errorDumps()
{
    return QDir(AppDirectories().dbErrorsPath()).entryList({"*.json"}, QDir::Files, QDir::Name);
}

// Gives an empty map both when the file cannot be opened and when it holds no JSON object, so the
// caller's check of keys or values fails instead of this helper.
QVariantMap readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QVariantMap();
    return QJsonDocument::fromJson(file.readAll()).toVariant().toMap();
}

// The connection lives for this one call only, so several saves in a row each open the archive
// anew and nothing is left for cleanup() to find. Returns false when the document was refused.
bool save(const BaseDoc &doc, const QString &name = REG_NUMBER)
{
    DocsDb db(name, true);
    return db.saveDocument(BaseDocDbSaver(&doc));
}

} // namespace

// QtTest runs the slots in the order they are declared, pairing each "_data" slot with the test of
// the same name. No test relies on an earlier one.
class TestDocsDb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void schema();
    void roundTrip_data();
    void roundTrip();
    void sharedRows();
    void duplicateExternalId();
    void holdsDocument_data();
    void holdsDocument();
    void saveOnce_data();
    void saveOnce();
    void invalidDt();
    void unsetRegistrationTexts();
    void unsetFieldText();
    void badRegistrationNumber_data();
    void badRegistrationNumber();
    void newestRegistrationOnly();
    void createDoc_data();
    void createDoc();
    void saverFromDocs();
    void saverMapAndEquality();
    void resetDb();
    void damagedArchive();
    void archiveInUseIsKept();

private:
    // The data root found in the environment at the start; init() puts it back into the
    // environment and deletes the program's folder below it.
    QString dataHome_;
};

void TestDocsDb::initTestCase()
{
    testsupport::useCLocale();
    dataHome_ = qEnvironmentVariable("XDG_DATA_HOME");
    // Must hold before init() runs: with an empty root the folder it removes recursively would be
    // "/kelvo" at the top of the file system.
    QVERIFY(!dataHome_.isEmpty());
}

void TestDocsDb::init()
{
    qputenv("XDG_DATA_HOME", dataHome_.toLocal8Bit());
    QDir(dataHome_ + "/kelvo").removeRecursively();
    AppDirectories dirs;
    // The blanks around the number are deliberate: the tests then open the archive by the plain
    // number, so this also proves that surrounding blanks are trimmed before the file is named.
    QVERIFY(DocsDBDbInitializer::initializeDatabase(" " + REG_NUMBER + " "));
}

// Runs after the test's local objects are destroyed, so a name still listed belongs to a
// connection that was not removed. The names are joined into the failure message to show which
// one.
void TestDocsDb::cleanup()
{
    QVERIFY2(QSqlDatabase::connectionNames().isEmpty(),
             qPrintable(QSqlDatabase::connectionNames().join(", ")));
}

void TestDocsDb::schema()
{
    const QString path = DocsDb::filePath(REG_NUMBER);
    QCOMPARE(QFileInfo(path).absoluteFilePath(),
             QFileInfo(AppDirectories().dbPath() + "/" + REG_NUMBER + ".db").absoluteFilePath());
    QVERIFY(QFileInfo::exists(path));
    RawDb raw;
    // Write-ahead logging keeps recent changes in a companion file ending in "-wal", which
    // damagedArchive() has to deal with as well.
    QCOMPARE(raw.value("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    QCOMPARE(raw.rows("select id, metadataVersion from metadata"), (QList<QVariantList>{{0, 1}}));
    // The table accepts just the row with id 0. exec() returns the error text, which is empty on
    // success, so the refusal is recognised by its message.
    QVERIFY(raw.exec("insert into metadata (id, metadataVersion) values (1, 1)")
                .contains("single record!"));
    // SQLite names its automatic indexes "sqlite_...", so the filter leaves the ones the schema
    // declares. The query sorts by name; a new index must be added at its sorted place in this
    // list.
    QCOMPARE(raw.rows("select name from sqlite_master where type = 'index' and name not like "
                      "'sqlite_%' order by name"),
             (QList<QVariantList>{{"docsfields_docId"},
                                  {"docsfields_docId_bane"},
                                  {"docsfields_name"},
                                  {"docsplace_idx"},
                                  {"docsregdata_fs"},
                                  {"docsregdata_idx"},
                                  {"docstextcrc"},
                                  {"documents_dt"},
                                  {"documents_externalId"},
                                  {"documents_number"},
                                  {"documents_sendDt"},
                                  {"documents_sendStatus"},
                                  {"documents_serverId"}}));

    DocsDb db(REG_NUMBER, false);
    // Both start from values that differ from the expected result, so the 1 compared below can
    // come only from the archive.
    qint32 version = 0;
    BaseSqliteDbConnector::EMetadataState state = BaseSqliteDbConnector::MetadataUnknown;
    QVERIFY(db.getMetaData(version, state));
    QCOMPARE(version, 1);
}

void TestDocsDb::roundTrip_data()
{
    QTest::addColumn<bool>("registration");
    QTest::addColumn<bool>("byExternalId");
    QTest::newRow("receipt by fd") << false << false;
    QTest::newRow("receipt by quoted externalId") << false << true;
    QTest::newRow("registration by fd") << true << false;
    QTest::newRow("registration by externalId") << true << true;
}

void TestDocsDb::roundTrip()
{
    QFETCH(bool, registration);
    QFETCH(bool, byExternalId);
    // The cast gives both branches of the conditional a common type, since RegDoc and ReceiptDoc
    // pointers do not convert to each other. release() hands the ownership over to the new
    // pointer.
    const std::unique_ptr<BaseDoc> original(registration
                                                ? static_cast<BaseDoc *>(sampleRegDoc().release())
                                                : sampleReceipt().release());
    // Both documents are stored in every row, whichever is asked for, so the lookup has to pick
    // the right one and the loader has to build the right class.
    QVERIFY(save(*sampleRegDoc()));
    QVERIFY(save(*sampleReceipt()));
    QVERIFY(errorDumps().isEmpty());

    DocsDb db(REG_NUMBER, false);
    std::unique_ptr<BaseDoc> loaded(byExternalId
                                        ? db.loadDocumentByExternalId(original->externalId())
                                        : db.loadDocument(original->docNumber()));
    QVERIFY(loaded);
    // The loader returns a bare pointer and leaves the ownership to the caller; having no parent,
    // the document belongs to the unique_ptr alone.
    QVERIFY(!loaded->parent());
    QCOMPARE(loaded->metaObject()->className(), original->metaObject()->className());
    QCOMPARE(loaded->type(), original->type());
    QCOMPARE(loaded->docNumber(), original->docNumber());
    QCOMPARE(loaded->dt(), original->dt());
    QCOMPARE(loaded->fsNumber(), FS_NUMBER);
    QCOMPARE(loaded->externalId(), original->externalId());
    QCOMPARE(loaded->clientId(), original->clientId());
    QCOMPARE(loaded->header(), original->header());
    QCOMPARE(loaded->footer(), original->footer());
    QCOMPARE(loaded->savedFields(), original->savedFields());
    QVERIFY(!loaded->savedFields().isEmpty());
    // The fiscal sign is not archived.
    QCOMPARE(loaded->fiscalCode(), 0u);
    // The whole records are compared as well, which catches members not listed above. The fiscal
    // sign is cleared in the expected record because it comes back as 0, while the sample was
    // built with 345678 or 1112223.
    BaseDocDbSaver expected(original.get());
    expected.setFiscalCode(0);
    QCOMPARE(BaseDocDbSaver(loaded.get()), expected);

    if (registration) {
        // qobject_cast gives null for another class, so this also proves that the concrete type
        // was rebuilt and not just the common base.
        const auto *reg = qobject_cast<RegDoc *>(loaded.get());
        QVERIFY(reg);
        QCOMPARE(reg->coreRegData().ownerName(), QStringLiteral("ООО Ромашка"));
        QCOMPARE(reg->coreRegData().regNumber(), REG_NUMBER);
        QCOMPARE(reg->coreRegData().ffd(), quint8(4));
    } else {
        const auto *receipt = qobject_cast<ReceiptDoc *>(loaded.get());
        QVERIFY(receipt);
        QCOMPARE(receipt->cycle(), quint16(7));
        QCOMPARE(receipt->amount(), testsupport::money(75000));
        QCOMPARE(receipt->operations().size(), 1);
        QCOMPARE(receipt->operations().first()->name(), QStringLiteral("Хлеб"));
    }
}

void TestDocsDb::sharedRows()
{
    QVERIFY(save(*sampleRegDoc()));
    QVERIFY(save(*sampleReceipt()));
    QVERIFY(save(*sampleReceipt(13, "ext-13")));
    RawDb raw;
    // Registration documents are stored with shift 0.
    QCOMPARE(raw.rows("select docType, fd, cycle from documents order by id"),
             (QList<QVariantList>{{1, 1, 0}, {3, 12, 7}, {3, 13, 7}}));
    // Three documents carry one header text and two receipts one footer text; each is stored once
    // and referred to by id.
    QCOMPARE(raw.value("select count(*) from docstext where textType = 1").toInt(), 1);
    QCOMPARE(raw.value("select count(*) from docstext where textType = 2").toInt(), 1);
    QCOMPARE(raw.value("select count(*) from docsregdata").toInt(), 1);
    QCOMPARE(raw.value("select count(*) from docsplace").toInt(), 1);
    QCOMPARE(raw.value("select count(distinct headerId) from documents").toInt(), 1);
    // The registration report has no footer.
    QVERIFY(raw.value("select footerId from documents where docType = 1").isNull());

    // An unset place never matches: every save inserts a row of its own.
    for (quint32 number : {20u, 21u}) {
        // Each receipt needs its own number and external id, otherwise it would be refused as a
        // duplicate before the place could matter.
        auto doc = sampleReceipt(number, QStringLiteral("no-place-%1").arg(number));
        doc->setPlace(QString());
        QVERIFY(save(*doc));
    }
    // One row shared by the first three documents plus one for each of the two receipts without a
    // place: 1 + 2 = 3.
    QCOMPARE(raw.value("select count(*) from docsplace").toInt(), 3);
}

void TestDocsDb::duplicateExternalId()
{
    QVERIFY(save(*sampleReceipt(12, "same-id")));
    QVERIFY(!save(*sampleReceipt(13, "same-id")));
    RawDb raw;
    QCOMPARE(raw.rows("select fd from documents"), (QList<QVariantList>{{12}}));
    // In a new archive the first document gets id 1, so a field row with another docId could only
    // be a remainder of the refused save.
    QCOMPARE(raw.value("select count(*) from docsfields where docId <> 1").toInt(), 0);

    const QStringList dumps = errorDumps();
    // The name is made of the document's time, its storage number and its own number: here the 13
    // of the refused receipt, not the 12 of the stored one.
    QCOMPARE(dumps, QStringList{"2024-03-05_14_07_09_" + FS_NUMBER + "_13.json"});
    const QString path = AppDirectories().dbErrorsPath() + "/" + dumps.first();
    const QVariantMap dump = readJson(path);
    // QVariantMap keeps its keys sorted, so the expected list must be alphabetical.
    QCOMPARE(dump.keys(), (QStringList{"boundValues", "doc", "error", "sql"}));
    QCOMPARE(dump["doc"].toMap()["docNumber"].toInt(), 13);
    QCOMPARE(dump["doc"].toMap()["externalId"].toString(), QStringLiteral("same-id"));
    QVERIFY(dump["error"].toString().contains("UNIQUE"));
    QCOMPARE(dump["boundValues"].toMap()[":externalId"].toString(), QStringLiteral("same-id"));
    QVERIFY(dump["sql"].toString().startsWith("insert into documents"));
    // The dump contains the document's data, so neither the group nor other users may read it.
    QCOMPARE(QFile(path).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());

    // The same number under the same registration data is refused too.
    QVERIFY(!save(*sampleReceipt(12, "other-id")));
    QCOMPARE(raw.value("select count(*) from documents").toInt(), 1);
}

// A document is held only if number, storage and external id all match one archived document. It
// is a conflict if the number within the same storage, or the external id, is taken by a document
// that does not match in full.
void TestDocsDb::holdsDocument_data()
{
    QTest::addColumn<quint32>("number");
    QTest::addColumn<QString>("fsNumber");
    QTest::addColumn<QString>("externalId");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("conflict");
    QTest::newRow("the same document") << 12u << FS_NUMBER << "id-12" << true << false;
    // A reply of another request named an archived number: that document is not this one.
    QTest::newRow("its number under another id") << 12u << FS_NUMBER << "id-x" << false << true;
    QTest::newRow("its id under another number") << 13u << FS_NUMBER << "id-12" << false << true;
    QTest::newRow("its number of another storage")
        << 12u << QStringLiteral("9999078900099999") << "id-12" << false << true;
    // The archive has a number 12, but of another storage: numbers are counted per storage, so
    // with a fresh id nothing collides.
    QTest::newRow("another storage's number, another id")
        << 12u << QStringLiteral("9999078900099999") << "id-y" << false << false;
    QTest::newRow("nothing of it") << 14u << FS_NUMBER << "id-14" << false << false;
}

void TestDocsDb::holdsDocument()
{
    QFETCH(quint32, number);
    QFETCH(QString, fsNumber);
    QFETCH(QString, externalId);
    QFETCH(bool, held);
    QFETCH(bool, conflict);
    QVERIFY(save(*sampleReceipt(12, "id-12")));
    DocsDb db(REG_NUMBER, true);
    // Starts as the opposite of the expected value, so the test fails if hasDocument() leaves the
    // flag unwritten in either case.
    bool conflicting = !conflict;
    QCOMPARE(db.hasDocument(number, fsNumber, externalId, &conflicting), held);
    QCOMPARE(conflicting, conflict);
}

// Each row lists what the archive must contain after the second save: just the first receipt, or
// both when number and id are new.
void TestDocsDb::saveOnce_data()
{
    QTest::addColumn<quint32>("number");
    QTest::addColumn<QString>("externalId");
    QTest::addColumn<QList<QVariantList>>("rows");
    const QList<QVariantList> first{{12, "id-12"}};
    QTest::newRow("the same document") << 12u << "id-12" << first;
    // The archive holds another document there: it stays, and nothing is left to store.
    QTest::newRow("its number under another id") << 12u << "id-x" << first;
    QTest::newRow("its id under another number") << 13u << "id-12" << first;
    QTest::newRow("a new document")
        << 14u << "id-14" << (QList<QVariantList>{{12, "id-12"}, {14, "id-14"}});
}

void TestDocsDb::saveOnce()
{
    QFETCH(quint32, number);
    QFETCH(QString, externalId);
    QFETCH(QList<QVariantList>, rows);
    QVERIFY(save(*sampleReceipt(12, "id-12")));
    auto doc = sampleReceipt(number, externalId);
    // One minute later than the stored receipt, so that overwriting it would show in the time
    // compared below.
    doc->setDt(sampleDt().addSecs(60));
    DocsDb db(REG_NUMBER, true);
    // Succeeds in every row, also when nothing is written. That is the difference from
    // saveDocument(), which returns false for the same duplicates.
    QVERIFY(db.saveDocumentOnce(BaseDocDbSaver(doc.get())));
    QCOMPARE(RawDb().rows("select fd, externalId from documents order by fd"), rows);
    // The first document stands as it was filed.
    const std::unique_ptr<BaseDoc> kept(db.loadDocument(12));
    QVERIFY(kept);
    QCOMPARE(kept->dt(), sampleDt());
    QCOMPARE(kept->externalId(), QStringLiteral("id-12"));
    // Finding the document already filed is not an error, so no dump is written.
    QCOMPARE(errorDumps(), QStringList());
}

void TestDocsDb::invalidDt()
{
    auto doc = sampleReceipt();
    doc->setDt(QDateTime());
    QVERIFY(!save(*doc));
    QCOMPARE(RawDb().value("select count(*) from documents").toInt(), 0);
    const QStringList dumps = errorDumps();
    // An invalid time gives an empty first part, so the name begins with the underscore that
    // separates it from the storage number.
    QCOMPARE(dumps, QStringList{"_" + FS_NUMBER + "_12.json"});
    const QVariantMap dump = readJson(AppDirectories().dbErrorsPath() + "/" + dumps.first());
    QCOMPARE(dump["doc"].toMap()["dt"].toString(), QString());
}

void TestDocsDb::unsetRegistrationTexts()
{
    auto doc = sampleReceipt();
    // A null owner name makes the insert into docsregdata fail. The texts are inserted before
    // that, which is why their rollback can be checked here.
    doc->setOwnerName(QString());
    // A storage number with a path in it gives only its digits to the dump's name.
    doc->setFsNumber("../12/34");
    QVERIFY(!save(*doc));
    RawDb raw;
    QCOMPARE(raw.value("select count(*) from documents").toInt(), 0);
    QCOMPARE(raw.value("select count(*) from docsregdata").toInt(), 0);
    // The texts of the failed save are rolled back too.
    QCOMPARE(raw.value("select count(*) from docstext").toInt(), 0);
    const QStringList dumps = errorDumps();
    // "../12/34" is reduced to 1234, so the dump stays in the error folder; the last part is the
    // document number 12.
    QCOMPARE(dumps, QStringList{"2024-03-05_14_07_09_1234_12.json"});
    const QVariantMap dump = readJson(AppDirectories().dbErrorsPath() + "/" + dumps.first());
    // The dump names the statement that failed, not the first one of the save.
    QVERIFY(dump["sql"].toString().startsWith("insert into docsregdata"));
}

void TestDocsDb::unsetFieldText()
{
    // A shift opening whose register version was never read still reaches the archive.
    CycleOpenDoc doc;
    doc.setDocNumber(5);
    doc.setExternalId(QStringLiteral("open-5"));
    doc.setDt(sampleDt());
    doc.setFsNumber(FS_NUMBER);
    fillWorkDoc(doc);
    // Guards the premise: if the document came with a version by default, the test would pass
    // without trying an unset text.
    QVERIFY(doc.cashboxVersion().isNull());
    QVERIFY(save(doc));
    // An unset field is stored as an empty text, whereas an unset owner name makes the whole save
    // fail, as unsetRegistrationTexts() shows.
    QCOMPARE(RawDb().value("select val from docsfields where name = 'cashboxVersion'"),
             QVariant(QString("")));
}

// A usable number consists of the digits 0 to 9, with blanks allowed only around it. Since it
// becomes a file name, anything that could form a path is refused, even when it ends in a valid
// number.
void TestDocsDb::badRegistrationNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("path") << "../x";
    QTest::newRow("path of digits") << "../0000000001034770";
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
    QTest::newRow("letter") << "00000000010347a0";
    QTest::newRow("21 digits") << "123456789012345678901";
    // These are digits to Unicode, and QChar::isDigit() accepts them, so the check has to be
    // limited to ASCII.
    QTest::newRow("other digits") << QStringLiteral("١٢٣");
    QTest::newRow("inner blank") << "0000 0001034770";
}

void TestDocsDb::badRegistrationNumber()
{
    QFETCH(QString, name);
    QVERIFY(DocsDb::filePath(name).isEmpty());
    // Taken after init() has created the regular archive, so the comparison at the end shows any
    // file added or removed by the refused calls.
    const QStringList before = filesBelow(dataHome_);
    QVERIFY(!DocsDBDbInitializer::initializeDatabase(name));
    {
        // Constructing the object with a refused number is allowed: it has no file path, and its
        // saves and loads fail. The block closes it before the files are listed again.
        DocsDb db(name, true);
        QVERIFY(db.dbFilePath().isEmpty());
        QVERIFY(!db.saveDocument(BaseDocDbSaver(sampleReceipt().get())));
        QVERIFY(!db.loadDocument(12));
    }
    QCOMPARE(filesBelow(dataHome_), before);
    QVERIFY(!QFileInfo::exists(dataHome_ + "/x.db"));
}

// After a change of storage, the lookup by number sees only the documents of the newest
// registration data, since numbers may repeat between storages. The lookup by external id still
// reaches the older ones.
void TestDocsDb::newestRegistrationOnly()
{
    QVERIFY(save(*sampleReceipt(12, "before-change")));
    auto later = sampleReceipt(30, "after-change");
    // Another storage number gives this receipt registration data of its own, which makes it the
    // newest.
    later->setFsNumber("9999078900099999");
    QVERIFY(save(*later));

    DocsDb db(REG_NUMBER, false);
    QVERIFY(!db.loadDocument(12));
    std::unique_ptr<BaseDoc> old(db.loadDocumentByExternalId("before-change"));
    QVERIFY(old);
    QCOMPARE(old->docNumber(), 12u);
    QCOMPARE(old->fsNumber(), FS_NUMBER);
    std::unique_ptr<BaseDoc> current(db.loadDocument(30));
    QVERIFY(current);
    // Pasted between quotes, this text would read externalId = 'before-change' or '1'='1' and
    // match every row; passed as a value it matches none.
    QVERIFY(!db.loadDocumentByExternalId("before-change' or '1'='1"));
    QVERIFY(!db.loadDocument(31));
}

void TestDocsDb::createDoc_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("className");
    QTest::newRow("1") << 1 << "RegDoc";
    QTest::newRow("2") << 2 << "CycleOpenDoc";
    QTest::newRow("3") << 3 << "ReceiptDoc";
    QTest::newRow("4") << 4 << "FosaDoc";
    QTest::newRow("5") << 5 << "CycleCloseDoc";
    QTest::newRow("6") << 6 << "FsCloseDoc";
    QTest::newRow("11") << 11 << "ReRegDoc";
    QTest::newRow("21") << 21 << "CalcReportDoc";
    QTest::newRow("31") << 31 << "CorrectionDoc";
    QTest::newRow("41") << 41 << "CorrectionFosaDoc";
    // Gaps between the known types, values beyond them, and 255, which an empty saver carries. The
    // empty class name tells createDoc() to expect no document.
    for (int type : {0, 7, 10, 12, 22, 42, 255, -1})
        QTest::newRow(qPrintable(QString::number(type))) << type << QString();
}

void TestDocsDb::createDoc()
{
    QFETCH(int, type);
    QFETCH(QString, className);
    BaseDocDbSaver saver;
    saver.setDocType(type);
    saver.setFd(77);
    saver.setFiscalCode(4242);
    saver.setDt(sampleDt());
    saver.setExternalId("e");
    saver.setCycle(9);
    saver.setOwnerInn("1234567894");
    // Owns the created document and deletes it at the end of the test, so no separate cleanup is
    // needed.
    QObject parent;
    BaseDoc *doc = saver.createDoc(&parent);
    if (className.isEmpty()) {
        QVERIFY(!doc);
        // A refused type must not leave a half-built child behind in the parent.
        QVERIFY(parent.children().isEmpty());
        return;
    }
    QVERIFY(doc);
    QCOMPARE(doc->parent(), &parent);
    QCOMPARE(QString::fromLatin1(doc->metaObject()->className()), className);
    QCOMPARE(doc->type(), type);
    QCOMPARE(doc->docNumber(), 77u);
    QCOMPARE(doc->fiscalCode(), 4242u);
    QCOMPARE(doc->dt(), sampleDt());
    QCOMPARE(doc->externalId(), QStringLiteral("e"));
    // The owner's data lives in two places: directly in the working documents, and inside the
    // registration data for the other family. createDoc() has to fill whichever applies.
    if (auto *work = qobject_cast<BaseWorkDoc *>(doc)) {
        QCOMPARE(work->cycle(), quint16(9));
        QCOMPARE(work->ownerInn(), QStringLiteral("1234567894"));
    } else {
        auto *reg = qobject_cast<BaseRegDoc *>(doc);
        QVERIFY(reg);
        QCOMPARE(reg->coreRegData().ownerInn(), QStringLiteral("1234567894"));
    }
}

void TestDocsDb::saverFromDocs()
{
    // The defaults are deliberately unusable: type 255 belongs to no class and -1 is no document
    // number, so an unfilled saver creates nothing. A null document leaves it equal to a new one.
    BaseDocDbSaver empty;
    QCOMPARE(empty.docType(), 255);
    QCOMPARE(empty.fd(), -1);
    QCOMPARE(empty.ffd(), quint8(4));
    QVERIFY(!empty.createDoc(nullptr));
    empty.fromDoc(nullptr);
    QCOMPARE(empty, BaseDocDbSaver());

    const auto receipt = sampleReceipt();
    const BaseDocDbSaver fromReceipt(receipt.get());
    QCOMPARE(fromReceipt.docType(), 3);
    QCOMPARE(fromReceipt.fd(), 12);
    QCOMPARE(fromReceipt.fiscalCode(), 345678u);
    QCOMPARE(fromReceipt.cycle(), quint16(7));
    QCOMPARE(fromReceipt.regNumber(), REG_NUMBER);
    QCOMPARE(fromReceipt.place(), QStringLiteral("Магазин"));
    QCOMPARE(fromReceipt.fields(), receipt->savedFields());

    // A registration document takes the registration data, with shift 0, whatever it held.
    auto reg = sampleRegDoc();
    BaseDocDbSaver fromReg;
    // A value that has to be overwritten: a saver used again must not carry the shift of an
    // earlier document into a registration.
    fromReg.setCycle(5);
    fromReg.fromDoc(reg.get());
    QCOMPARE(fromReg.docType(), 1);
    QCOMPARE(fromReg.cycle(), quint16(0));
    QCOMPARE(fromReg.ffd(), quint8(4));
    QCOMPARE(fromReg.ownerName(), QStringLiteral("ООО Ромашка"));
    QCOMPARE(fromReg.address(), QStringLiteral("г. Москва, ул. Тверская, 1"));
    QCOMPARE(fromReg.place(), QStringLiteral("Магазин"));
    QCOMPARE(fromReg.ownerInn(), QStringLiteral("1234567894"));

    // The round trip through createDoc gives the same record.
    std::unique_ptr<BaseDoc> rebuilt(fromReceipt.createDoc(nullptr));
    QVERIFY(rebuilt);
    const BaseDocDbSaver again(rebuilt.get());
    // Compared field by field first, so that a failure shows the one that differs. value(i) gives
    // an empty entry if the rebuilt list is shorter, where at(i) would be out of range.
    for (int i = 0; i < fromReceipt.fields().size(); ++i)
        QCOMPARE(QJsonDocument::fromVariant(again.fields().value(i)).toJson(QJsonDocument::Compact),
                 QJsonDocument::fromVariant(fromReceipt.fields().value(i))
                     .toJson(QJsonDocument::Compact));
    // The fiscal sign is included here, as no database lies between the two records.
    QCOMPARE(again, fromReceipt);
}

void TestDocsDb::saverMapAndEquality()
{
    const auto receipt = sampleReceipt();
    BaseDocDbSaver saver(receipt.get());
    const QVariantMap map = saver.toMap();
    QCOMPARE(map.keys(),
             (QStringList{"address", "clientId", "cycle", "docNumber", "dt", "externalId", "ffd",
                          "fields", "fiscalCode", "footer", "fsNumber", "header", "ownerInn",
                          "ownerName", "place", "regNumber", "type"}));
    // The fiscal sign is given as text, while type, number, shift and format version remain
    // numbers.
    QCOMPARE(map["fiscalCode"], QVariant(QStringLiteral("345678")));
    QCOMPARE(map["type"], QVariant(3));
    QCOMPARE(map["docNumber"], QVariant(12));
    QCOMPARE(map["cycle"], QVariant(7));
    QCOMPARE(map["ffd"], QVariant(4));
    QCOMPARE(map["dt"].toString(), FormatUtils::dtToFullIsoStr(sampleDt()));
    saver.setDt(QDateTime());
    QCOMPARE(saver.toMap()["dt"].toString(), QString());

    QCOMPARE(BaseDocDbSaver(receipt.get()), BaseDocDbSaver(receipt.get()));
    BaseDocDbSaver other(receipt.get());
    // The two records differ in their fields alone, so equality has to look at these too.
    other.setFields({QVariantMap{{"x", "1"}}});
    QVERIFY(other != BaseDocDbSaver(receipt.get()));
}

void TestDocsDb::resetDb()
{
    QVERIFY(save(*sampleRegDoc()));
    QVERIFY(save(*sampleReceipt()));
    {
        // The block ends the connection before the tables are read through another one.
        DocsDb db(REG_NUMBER, true);
        QVERIFY(db.resetDb());
    }
    RawDb raw;
    for (const char *table : {"documents", "docsfields", "docstext", "docsregdata", "docsplace"})
        QCOMPARE(raw.value(QStringLiteral("select count(*) from ") + table).toInt(), 0);
    // A reset empties the document tables but leaves the archive usable: the single metadata row
    // is there with version 1.
    QCOMPARE(raw.rows("select id, metadataVersion from metadata"), (QList<QVariantList>{{0, 1}}));
}

void TestDocsDb::damagedArchive()
{
    const QString path = DocsDb::filePath(REG_NUMBER);
    // Version 2 is not the one the program expects, which is enough for the archive to count as
    // damaged although SQLite can still read it.
    QCOMPARE(RawDb().exec("update metadata set metadataVersion = 2"), QString());
    // The order matters: the temporary RawDb has been destroyed by now, and closing the last
    // connection moves the logged changes into the main file. Copied earlier, the file could still
    // hold version 1.
    QFile::copy(path, path + ".bak");
    QVERIFY(DocsDBDbInitializer::initializeDatabase(REG_NUMBER));
    const QStringList broken =
        QDir(AppDirectories().dbPath())
            .entryList({REG_NUMBER + ".db*.broken-*"}, QDir::Files, QDir::Name);
    // The pattern would also match "-wal" and "-shm" companions set aside, so exactly one hit
    // means that only the main file was there to move.
    QVERIFY2(broken.size() == 1, qPrintable(broken.join(", ")));
    QVERIFY(broken.at(0).startsWith(REG_NUMBER + ".db.broken-"));
    // A neighbour whose name merely starts like the archive's is neither moved nor changed.
    QVERIFY(QFileInfo::exists(path + ".bak"));
    QCOMPARE(RawDb().value("select metadataVersion from metadata").toInt(), 1);
    QCOMPARE(RawDb(path + ".bak").value("select metadataVersion from metadata").toInt(), 2);

    // A stale companion without its file goes aside too, so that it is never replayed into
    // the new file.
    QVERIFY(QFile::remove(path));
    {
        QFile wal(path + "-wal");
        QVERIFY(wal.open(QIODevice::WriteOnly));
        wal.write("stale");
    }
    QVERIFY(DocsDBDbInitializer::initializeDatabase(REG_NUMBER));
    QCOMPARE(QDir(AppDirectories().dbPath())
                 .entryList({REG_NUMBER + ".db-wal.broken-*"}, QDir::Files)
                 .size(),
             1);
    QCOMPARE(RawDb().value("select metadataVersion from metadata").toInt(), 1);

    // An empty or blank number: false, nothing touched.
    const QStringList before = filesBelow(dataHome_);
    QVERIFY(!DocsDBDbInitializer::initializeDatabase(QString()));
    QVERIFY(!DocsDBDbInitializer::initializeDatabase(" \t"));
    QCOMPARE(filesBelow(dataHome_), before);
}

// The version is wrong as in damagedArchive(), but here a connection is open. Moving the file away
// would leave that connection writing into the renamed file, so the initialisation returns false
// and keeps everything in place.
void TestDocsDb::archiveInUseIsKept()
{
    const QString path = DocsDb::filePath(REG_NUMBER);
    QCOMPARE(RawDb().exec("update metadata set metadataVersion = 2"), QString());
    // Must stay alive until the end of the test: it is what marks the archive as being in use.
    DocsDb saving(REG_NUMBER, true);
    QVERIFY(!DocsDBDbInitializer::initializeDatabase(REG_NUMBER));
    QVERIFY(QDir(AppDirectories().dbPath()).entryList({"*.broken-*"}, QDir::Files).isEmpty());
    QCOMPARE(RawDb(path).value("select metadataVersion from metadata").toInt(), 2);
}

// Runs with a QCoreApplication, so no display is needed. The include after it supplies the
// meta-object code, which a Q_OBJECT class declared in a .cpp file requires.
QTEST_GUILESS_MAIN(TestDocsDb)
#include "tst_docsdb.moc"
