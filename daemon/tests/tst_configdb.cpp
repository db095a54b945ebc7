/*
 * Drives the SQLite configuration database from outside: creation at first start, storage of
 * cashiers and OFD settings, replacement of damaged files, and sharing of connections. A test
 * usually calls CoreConfigDBDbInitializer::initializeDatabase(), changes data through
 * CoreConfigDB, and then reads the tables through a separate RawDb connection, so the code under
 * test does not confirm its own results. init() gives each test a fresh data folder, and cleanup()
 * fails a test that leaves a Qt SQL connection registered. Log lines go through captureMessage()
 * into capturedLog, which tests clear just before the call whose messages they examine.
 */
#include <QtTest>

#include "cfg/coreconfigdb.h"
#include "cfg/coreconfigstore.h"
#include "tests/sqltestsupport.h"
#include "tests/testsupport.h"
#include "utils/appdirectories.h"

#include <QMessageAuthenticationCode>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sys/stat.h>

namespace {

// Filled by captureMessage() and emptied by init(), so a test sees messages logged since its own
// start or since its last clear().
QStringList capturedLog;
// The handler that was installed before captureMessage(). It is null until initTestCase() runs,
// hence the check before the call.
QtMessageHandler previousHandler = nullptr;

// Stores the bare message text and then hands the message on, so that the usual test output still
// appears.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    capturedLog << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// Returns the permission bits of a file, or -1 when stat() fails, a value that no expected mode
// can equal.
int modeOf(const QString &path)
{
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type bits: a regular file with st_mode 0100600 gives 0600. The
    // set-id and sticky bits stay in, so a comparison with 0600 also proves that they are clear.
    return int(st.st_mode & 07777);
}

// Worked out at each call and not kept in a constant, because oddDataRoot() changes XDG_DATA_HOME
// in the middle of a test and expects the new path here.
QString configDbPath()
{
    return AppDirectories().cfgPath() + "/config.db";
}

// A file that cannot be opened gives an empty array, just like an empty file. A check that some
// text is absent therefore needs separate proof that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content. The file is closed when the function returns, so the bytes can be
// read back at once. QVERIFY leaves this helper only: after a failed open the test counts as
// failed, but its function runs on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Computes what the pass column should hold: HMAC-SHA256 of the UTF-8 password, as 64 lower-case
// hex digits. The key is read from disk at each call, so the result matches stored rows only while
// cashiers.key is the file they were hashed with.
QString expectedHash(const QString &password)
{
    const QByteArray key = readAll(AppDirectories().cfgPath() + "/cashiers.key");
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(password.toUtf8(), key, QCryptographicHash::Sha256)
            .toHex());
}

// The raw connection on "config.db" unless told otherwise.
class RawDb : public testsupport::RawDb
{
public:
    // The default argument is evaluated for each object, so it follows the current data root.
    explicit RawDb(const QString &path = configDbPath())
        : testsupport::RawDb(path)
    {}
};

// A database of the test's own for the connector's version rules.
class TestDb : public BaseSqliteDbConnector
{
public:
    // One use counter for the TestDb objects of this program, passed to the base class by address.
    static UseCounter counter;
    TestDb(const QString &path, qint32 storedVersion, bool writable = true)
        : BaseSqliteDbConnector("TestDb-", writable, &counter, nullptr),
          path_(path),
          storedVersion_(storedVersion)
    {
        // Called from this body because a virtual call made during the base constructor would not
        // reach the overrides below, and path_ would not be built yet.
        init();
    }
    // Closes while the overrides still apply. failedOpen() calls close() itself before the delete,
    // so a second call on a closed object has to be harmless.
    ~TestDb() override { close(); }
    QString dbFilePath() const override { return path_; }
    QString connectionName() const override { return objectName(); }
    // Answers from storedVersion_ and not from the file, which lets versions() run without a real
    // database. A negative version plays a failed read: the function returns false, although
    // version has been written.
    bool getMetaData(qint32 &version, EMetadataState &) override
    {
        version = storedVersion_;
        return storedVersion_ >= 0;
    }
    // The mark that stored versions are compared with in versions(): 0 is older, 1 matches and 2
    // is newer.
    qint32 requiredVersion() const override { return 1; }
    // An update that finds nothing to apply.
    bool updateDb(qint32) override { return true; }

private:
    QString path_;
    qint32 storedVersion_;
};
BaseSqliteDbConnector::UseCounter TestDb::counter;

// Builds a cashier with rights other than zero, so that the row passes the activeOnly filter. Id 0
// asks saveCashier() for an insert, and a server id other than 0 makes it refuse.
Cashier makeCashier(int id, const QString &login, const QString &password, int serverId = 0)
{
    Cashier cashier;
    cashier.setId(id);
    cashier.setServerId(serverId);
    cashier.setLogin(login);
    cashier.setName(login + " name");
    cashier.setPassword(password);
    // The blanks at both ends are deliberate: saveCashier() expects the number to come back
    // without them.
    cashier.setInn(" 7707083893 ");
    cashier.setPermissions(Cashier::Permissions::fromInt(Cashier::Receipts | Cashier::Reports));
    return cashier;
}

// Lists the files set aside by the initializer, for the database as well as its -wal and -shm
// companions. Sorting by name keeps the order stable.
QStringList brokenFiles()
{
    return QDir(AppDirectories().cfgPath()).entryList({"*.broken-*"}, QDir::Files, QDir::Name);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and takes the rows for a test
// from the slot with the same name and the ending _data. init() and cleanup() surround each data
// row, so the rows do not see each other's database.
class TestConfigDb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStart();
    void triggers();
    void filters_data();
    void filters();
    void saveCashier();
    void removeCashier();
    void resetDb();
    void passwordsNeverInClear();
    void ofdTimeouts();
    void loadCurrentOfd();
    void saveCurrentOfd();
    void initOfdOnlyOnce();
    void damagedFiles_data();
    void damagedFiles();
    void onlyCompanions();
    void fileInUseIsKept();
    void lockedFileIsKept();
    void versions();
    void sharedConnections();
    void failedOpen();
    void readOnlyReused();
    void oddDataRoot();

private:
    // The value of XDG_DATA_HOME at program start. init() puts it back before each test, since
    // oddDataRoot() changes the variable.
    QString dataHome_;
};

// XDG_DATA_HOME has to be set before the program starts, because init() deletes a folder beneath
// it recursively. A failure in this function makes Qt Test skip the tests, so nothing is removed
// when the variable is empty.
void TestConfigDb::initTestCase()
{
    testsupport::useCLocale();
    dataHome_ = qEnvironmentVariable("XDG_DATA_HOME");
    QVERIFY(!dataHome_.isEmpty());
    previousHandler = qInstallMessageHandler(captureMessage);
}

// The variable is restored first, so that the AppDirectories object below works with the usual
// root again. The log is cleared last, which keeps messages of this set-up out of the test's view.
void TestConfigDb::init()
{
    qputenv("XDG_DATA_HOME", dataHome_.toLocal8Bit());
    QDir(dataHome_ + "/kelvo").removeRecursively();
    // Built after the removal: damagedFiles() and onlyCompanions() write straight into cfgPath()
    // before any database is made, so that folder has to exist by then.
    AppDirectories dirs;
    capturedLog.clear();
}

// Runs after the locals of the test function are gone. A name still registered here belongs to a
// connector or raw connection that did not give it up, and the failure text lists it.
void TestConfigDb::cleanup()
{
    QVERIFY2(QSqlDatabase::connectionNames().isEmpty(),
             qPrintable(QSqlDatabase::connectionNames().join(", ")));
}

// Checks the first start from an empty folder: the files and their modes, the super user row, the
// metadata and the table of operators.
void TestConfigDb::firstStart()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());

    const QString password = CoreConfigStore().initialSuPassword();
    QVERIFY2(QRegularExpression("^[0-9]{2}$").match(password).hasMatch(), qPrintable(password));
    // 0600 means read and write for the owner and nothing for group and others.
    QCOMPARE(modeOf(CoreConfigStore::filePath()), 0600);
    QCOMPARE(modeOf(AppDirectories().cfgPath() + "/cashiers.key"), 0600);
    QCOMPARE(readAll(AppDirectories().cfgPath() + "/cashiers.key").size(), 32);

    {
        // The block closes this connection before the second start below.
        RawDb raw;
        const QList<QVariantList> cashiers =
            raw.rows("select id, serverId, login, name, pass, perms, inn from cashiers");
        QCOMPARE(cashiers.size(), 1);
        const QVariantList row = cashiers.first();
        QCOMPARE(row.at(0).toInt(), 20);
        // The super user has a null server id, which is why the filter for local cashiers also has
        // to accept null.
        QVERIFY(row.at(1).isNull());
        QCOMPARE(row.at(2).toString(), QStringLiteral("su"));
        QCOMPARE(row.at(3).toString(), QStringLiteral("СИС. АДМИН"));
        QCOMPARE(row.at(4).toString(), expectedHash(password));
        // 8191 is 0x1FFF, the thirteen lowest bits set.
        QCOMPARE(row.at(5).toInt(), 8191);
        QVERIFY(row.at(6).isNull());

        const QList<QVariantList> metadata =
            raw.rows("select metadataVersion, ofdSettingsVersion from metadata");
        // The second 1 records that the operators have been filled in. initOfdOnlyOnce() shows
        // that a 0 there makes initOfd() fill them again.
        QCOMPARE(metadata, (QList<QVariantList>{{1, 1}}));

        // Ordered by inn because the list built from the rows is compared below with the map's
        // keys, which come sorted.
        const QList<QVariantList> ofd = raw.rows("select * from SUPPORTED_OFD order by inn");
        QCOMPARE(ofd.size(), OfdSettings::SUPPORTED_OFD.size());
        QStringList inns;
        for (const QVariantList &r : ofd) {
            QCOMPARE(r.size(), 14);
            for (const QVariant &v : r)
                QVERIFY(!v.isNull());
            inns << r.first().toString();
        }
        QCOMPARE(inns, OfdSettings::SUPPORTED_OFD.keys());
        // WAL mode is stored in the database file, so a new connection sees it without setting it.
        QCOMPARE(raw.value("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    }

    // A second start keeps everything, the password included.
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    QCOMPARE(CoreConfigStore().initialSuPassword(), password);
    QCOMPARE(RawDb().value("select count(*) from cashiers").toInt(), 1);
    QVERIFY(brokenFiles().isEmpty());
}

// The rules checked here sit in the database itself, so they hold for raw SQL too. exec() gives
// the error text, and an empty string means that the statement went through.
void TestConfigDb::triggers()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    RawDb raw;
    // Neither a free id nor a null id, for which SQLite would choose a value, gets a second row
    // into metadata.
    QVERIFY(raw.exec("insert into metadata (id, metadataVersion, ofdSettingsVersion) values (1, "
                     "1, 0)")
                .contains("single record!"));
    QVERIFY(raw.exec("insert into metadata (id, metadataVersion, ofdSettingsVersion) values "
                     "(null, 1, 0)")
                .contains("single record!"));
    // Row 20 must not be given to a server: serverId 1 is refused, while 0, which counts as local,
    // is accepted.
    QVERIFY(raw.exec("update cashiers set serverId = 1 where id = 20").contains("super user!"));
    QVERIFY(raw.exec("update cashiers set serverId = 0 where id = 20").isEmpty());
    QVERIFY(raw.value("select serverId from cashiers where id = 20").toInt() == 0);
}

// The three letters of a row name are the flags activeOnly, withLocal and withServer. Asking for
// both kinds of cashier or for neither gives the same result: no condition on serverId.
void TestConfigDb::filters_data()
{
    QTest::addColumn<bool>("activeOnly");
    QTest::addColumn<bool>("withLocal");
    QTest::addColumn<bool>("withServer");
    QTest::addColumn<QString>("where");

    const QString local = "((serverId <= 0) or (serverId is null))";
    QTest::newRow("fff") << false << false << false << QString();
    QTest::newRow("ftf") << false << true << false << local;
    QTest::newRow("fft") << false << false << true << QString("(serverId > 0)");
    QTest::newRow("ftt") << false << true << true << QString();
    QTest::newRow("tff") << true << false << false << QString("(perms <> 0)");
    QTest::newRow("ttf") << true << true << false << "(perms <> 0) and " + local;
    QTest::newRow("tft") << true << false << true << QString("(perms <> 0) and (serverId > 0)");
    QTest::newRow("ttt") << true << true << true << QString("(perms <> 0)");
}

// Compares the filter text first, and then checks that loading with the same flags gives the same
// logins as a raw query with that text.
void TestConfigDb::filters()
{
    QFETCH(bool, activeOnly);
    QFETCH(bool, withLocal);
    QFETCH(bool, withServer);
    QFETCH(QString, where);
    QCOMPARE(CoreConfigDB::cashiersFilter(activeOnly, withLocal, withServer), where);
    // The bound is inclusive, so id 5 itself is selected.
    QCOMPARE(
        CoreConfigDB::cashiersFromIdFilter(5, true, true, false),
        QStringLiteral("(perms <> 0) and (id >= 5) and ((serverId <= 0) or (serverId is null))"));

    // Run against a table: local 20 and 21, server 22 (set by SQL), inactive 23.
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    {
        CoreConfigDB db;
        QVariantMap result;
        QVERIFY(db.saveCashier(makeCashier(0, "a", "1"), result));
        QVERIFY(db.saveCashier(makeCashier(0, "b", "2"), result));
        Cashier inactive = makeCashier(0, "c", "3");
        // Empty permissions are stored as 0, and the condition perms <> 0 drops this row.
        inactive.setPermissions({});
        QVERIFY(db.saveCashier(inactive, result));
    }
    // saveCashier() refuses a cashier with a server id, so the server's cashier is made by
    // changing a stored row.
    RawDb().exec("update cashiers set serverId = 9 where login = 'b'");
    QSet<QString> expected;
    {
        RawDb raw;
        for (const QVariantList &row :
             raw.rows("select login from cashiers" + (where.isEmpty() ? "" : " where " + where)))
            expected << row.first().toString();
    }
    CoreConfigDB db(false);
    Cashiers list;
    // With these four rows, "ttf" gives su and a, "tft" gives b alone, and "fff" gives all four.
    QCOMPARE(db.loadCashiersByFilter(activeOnly, withLocal, withServer, list), !expected.isEmpty());
    QSet<QString> got;
    for (const Cashier &c : list) {
        got << c.login();
        QCOMPARE(c.pin(), 0);
    }
    QCOMPARE(got, expected);
    QVariantList maps;
    // Starts at id 21, so the super user with id 20 is left out and rows 21, 22 and 23 remain.
    QVERIFY(db.loadCashiersFromId(21, false, false, false, maps));
    QCOMPARE(maps.size(), 3);
    // The same list is passed again with three entries in it. It still has three afterwards, so it
    // is replaced and not added to.
    QVERIFY(db.loadCashierNames(maps));
    QCOMPARE(maps.size(), 3);
    // The list of names carries no id, rights or password hash.
    QCOMPARE(maps.first().toMap().keys(), (QStringList{"login", "name"}));
}

// The steps build on each other: row 21 is inserted as "anna", used for the duplicate check, and
// at the end renamed to "anna2". A step moved or removed changes the ids and counts that later
// steps expect.
void TestConfigDb::saveCashier()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    const QString initial = CoreConfigStore().initialSuPassword();
    CoreConfigDB db;
    QVariantMap result;

    // A cashier of a server is refused: nothing written.
    QVERIFY(!db.saveCashier(makeCashier(0, "srv", "p", 7), result));
    // A refused call leaves no data in the result.
    QVERIFY(result.isEmpty());
    QVERIFY(!db.saveCashier(makeCashier(0, "srv", "p", -1), result));
    {
        RawDb raw;
        QCOMPARE(raw.value("select count(*) from cashiers").toInt(), 1);
    }

    // Id 5 with the login "su" is the super user: row 20 changes, login and rights stay.
    Cashier su = makeCashier(5, "su", "  new  ");
    su.setName("Админ");
    QVERIFY(db.saveCashier(su, result));
    QCOMPARE(result.value("id").toInt(), 20);
    QCOMPARE(result.value("name").toString(), QStringLiteral("Админ"));
    {
        RawDb raw;
        // Rights stay at 8191 although makeCashier() set others, and the hash is that of "new", so
        // the blanks around the password were dropped before hashing.
        QCOMPARE(raw.rows("select id, login, name, pass, perms, inn from cashiers"),
                 (QList<QVariantList>{{20, "su", "Админ", expectedHash("new"), 8191, su.inn()}}));
    }
    QCOMPARE(Cashier(result).inn(), QStringLiteral("7707083893"));

    // Blanks as the super user's password store the initial password's hash.
    su.setPassword("   ");
    QVERIFY(db.saveCashier(su, result));
    QCOMPARE(RawDb().value("select pass from cashiers where id = 20").toString(),
             expectedHash(initial));

    // Id 0 inserts with the next id and no server id.
    QVERIFY(db.saveCashier(makeCashier(0, "anna", "1111"), result));
    QCOMPARE(result.value("id").toInt(), 21);
    QCOMPARE(result.value("login").toString(), QStringLiteral("anna"));
    // The result carries the stored hash under "password", not the text that was passed in.
    QCOMPARE(result.value("password").toString(), expectedHash("1111"));
    QVERIFY(RawDb().value("select serverId from cashiers where id = 21").isNull());

    // An update of a missing id succeeds with an empty result and writes nothing.
    QVERIFY(db.saveCashier(makeCashier(99, "nobody", "x"), result));
    QVERIFY(result.isEmpty());
    QCOMPARE(RawDb().value("select count(*) from cashiers").toInt(), 2);

    // The same login and password twice: refused, table unchanged.
    QVERIFY(!db.saveCashier(makeCashier(0, "anna", "1111"), result));
    QCOMPARE(RawDb().value("select count(*) from cashiers").toInt(), 2);

    // A null password stays null, and an update by id changes the row.
    Cashier nullPass = makeCashier(21, "anna2", QString());
    QVERIFY(db.saveCashier(nullPass, result));
    QVERIFY(RawDb().value("select pass from cashiers where id = 21").isNull());
    QCOMPARE(RawDb().value("select login from cashiers where id = 21").toString(),
             QStringLiteral("anna2"));
}

// Only the local cashier can be removed. The ids are taken from the save results, so the test does
// not depend on how they are numbered.
void TestConfigDb::removeCashier()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    CoreConfigDB db;
    QVariantMap result;
    QVERIFY(db.saveCashier(makeCashier(0, "local", "1"), result));
    const int local = result.value("id").toInt();
    QVERIFY(db.saveCashier(makeCashier(0, "server", "2"), result));
    const int server = result.value("id").toInt();
    RawDb().exec(QString("update cashiers set serverId = 3 where id = %1").arg(server));

    // Three refusals with different reasons: the super user, a cashier that belongs to a server,
    // and an id that has no row.
    QVERIFY(!db.removeCashier(20));
    QVERIFY(!db.removeCashier(server));
    QVERIFY(!db.removeCashier(12345));
    QVERIFY(db.removeCashier(local));
    RawDb raw;
    QCOMPARE(raw.rows("select id from cashiers order by id"),
             (QList<QVariantList>{{20}, {server}}));
}

// Puts a row into each kind of table first, so that the empty tables found afterwards are the work
// of resetDb() and not of a database that never had data.
void TestConfigDb::resetDb()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    {
        CoreConfigDB db;
        QVariantMap result;
        QVERIFY(db.saveCashier(makeCashier(0, "x", "1"), result));
        QVERIFY(db.saveCurrentOfd(OfdSettings::SUPPORTED_OFD.first(), true));
        RawDb().exec("update metadata set ofdSettingsVersion = 1");
        QVERIFY(db.resetDb());
    }
    RawDb raw;
    QCOMPARE(raw.rows("select id, login from cashiers"), (QList<QVariantList>{{20, "su"}}));
    // The operators are gone while ofdSettingsVersion reads 1 below. With that value initOfd()
    // does not fill the table again.
    QCOMPARE(raw.value("select count(*) from SUPPORTED_OFD").toInt(), 0);
    QCOMPARE(raw.value("select count(*) from CURRENT_OFD").toInt(), 0);
    QCOMPARE(raw.rows("select id, metadataVersion, ofdSettingsVersion from metadata"),
             (QList<QVariantList>{{0, 1, 1}}));
}

// Looks for the clear password in the places it could reach: the write-ahead log, the database
// file and the captured log messages.
void TestConfigDb::passwordsNeverInClear()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    const QString initial = CoreConfigStore().initialSuPassword();
    {
        CoreConfigDB db;
        QVariantMap result;
        QVERIFY(db.saveCashier(makeCashier(0, "kate", "Xq9-secret"), result));
        // A failing insert logs its statement: the password stays out of it.
        QVERIFY(!db.saveCashier(makeCashier(0, "kate", "Xq9-secret"), result));
        Cashier su = makeCashier(20, "su", "Xq9-secret");
        QVERIFY(db.saveCashier(su, result));
        // Keep the file's write-ahead log as it is for the look below.
        QVERIFY(QFile::exists(configDbPath() + "-wal"));
        // Read while db is still open, because SQLite normally deletes this log when the last
        // connection closes. The check for existence above matters, as readAll() of a missing file
        // gives an empty array and would pass here.
        QVERIFY(!readAll(configDbPath() + "-wal").contains("Xq9-secret"));
    }
    // The connection is closed by now and the log's pages are in the main file, so this search
    // covers the saved rows.
    QVERIFY(!readAll(configDbPath()).contains("Xq9-secret"));
    const QString log = capturedLog.join('\n');
    // Proves that the failing insert was logged at all. Without this the checks for absent text
    // below could pass on a log that says nothing.
    QVERIFY(log.contains("UNIQUE"));
    QVERIFY(!log.contains("Xq9-secret"));
    QVERIFY(!log.contains(expectedHash("Xq9-secret")));
    QVERIFY(!log.contains("initialSuPassword"));
    QVERIFY(!log.contains(expectedHash(initial)));

    // Without a usable key nothing is written.
    writeFile(AppDirectories().cfgPath() + "/cashiers.key", "short");
    // This step comes last because expectedHash() reads the key from disk and would no longer
    // match the stored rows. The new file has 5 bytes, where firstStart() found 32.
    CoreConfigDB db;
    QVariantMap result;
    QVERIFY(!db.saveCashier(makeCashier(0, "lena", "pw"), result));
    QCOMPARE(RawDb().value("select count(*) from cashiers where login = 'lena'").toInt(), 0);
}

// A time-out of 1000 or less is replaced when stored: 500 becomes 3000 for the test time-out and
// 1000 becomes 30000 for the keys time-out.
void TestConfigDb::ofdTimeouts()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    OfdSettings settings = OfdSettings::SUPPORTED_OFD.first();
    settings.setTestTimeout(500);
    settings.setKeysTimeout(1000);
    {
        CoreConfigDB db;
        QVERIFY(db.saveCurrentOfd(settings, true));
    }
    QCOMPARE(RawDb().rows("select testTout, keysTout from CURRENT_OFD"),
             (QList<QVariantList>{{3000, 30000}}));
    // The first value above the limit: 1001 is stored as given.
    settings.setTestTimeout(1001);
    {
        CoreConfigDB db;
        QVERIFY(db.saveCurrentOfd(settings, true));
    }
    QCOMPARE(RawDb().value("select testTout from CURRENT_OFD").toInt(), 1001);

    // The known operators are stored by the same rule.
    RawDb raw;
    for (const QVariantList &row : raw.rows("select testTout, keysTout from SUPPORTED_OFD")) {
        QVERIFY(row.at(0).toInt() > 1000);
        QVERIFY(row.at(1).toInt() > 1000);
    }
}

// Shows where the settings come from: the known operators while no current one is stored, and the
// stored current row afterwards.
void TestConfigDb::loadCurrentOfd()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    // first() and last() have to be different operators, or the checks below could not tell them
    // apart.
    QVERIFY(OfdSettings::SUPPORTED_OFD.size() >= 2);
    const OfdSettings a = OfdSettings::SUPPORTED_OFD.first();
    const OfdSettings b = OfdSettings::SUPPORTED_OFD.last();

    CoreConfigDB db(false);
    OfdSettings settings;
    // CURRENT_OFD is still empty, so the operator is looked up by its inn, with the blanks around
    // it ignored.
    QVERIFY(db.loadCurrentOfd(" " + b.inn() + " ", settings));
    QCOMPARE(settings.inn(), b.inn());
    QCOMPARE(settings.address(), b.address());
    QCOMPARE(settings.port(), b.port());
    QCOMPARE(settings.name(), b.name());

    // A failed lookup resets settings to the default, so the operator loaded just before does not
    // remain in it.
    QVERIFY(!db.loadCurrentOfd("0000000000", settings));
    QVERIFY(settings == OfdSettings());

    QList<OfdSettings> all;
    QVERIFY(db.loadSupportedOfd(all));
    QCOMPARE(all.size(), OfdSettings::SUPPORTED_OFD.size());
    QVariantList maps;
    QVERIFY(db.loadSupportedOfd(maps));
    QCOMPARE(maps.size(), all.size());

    {
        // A second object is needed for writing, because db was opened read-only.
        CoreConfigDB writer;
        QVERIFY(writer.saveCurrentOfd(a, true));
    }
    // The stored row wins over the argument: b is asked for and a comes back. The row supplies no
    // name or short name, so both are empty and not left over from the earlier load.
    QVERIFY(db.loadCurrentOfd(b.inn(), settings));
    QCOMPARE(settings.inn(), a.inn());
    QCOMPARE(settings.address(), a.address());
    QCOMPARE(settings.name(), QString());
    QCOMPARE(settings.shortName(), QString());
}

// The second argument decides whether a stored row for the same operator may be overwritten. The
// table keeps a single row with id 1 throughout.
void TestConfigDb::saveCurrentOfd()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    const OfdSettings a = OfdSettings::SUPPORTED_OFD.first();
    const OfdSettings b = OfdSettings::SUPPORTED_OFD.last();
    CoreConfigDB db;
    QVERIFY(db.saveCurrentOfd(a, true));

    OfdSettings changed = a;
    changed.setAddress("changed.example");
    // Same inn and false: the call succeeds, but the old address stays.
    QVERIFY(db.saveCurrentOfd(changed, false));
    QCOMPARE(RawDb().rows("select id, inn, address from CURRENT_OFD"),
             (QList<QVariantList>{{1, a.inn(), a.address()}}));
    QVERIFY(db.saveCurrentOfd(changed, true));
    QCOMPARE(RawDb().rows("select id, address from CURRENT_OFD"),
             (QList<QVariantList>{{1, "changed.example"}}));
    // Another inn is stored even with false, since the row then belongs to a different operator.
    QVERIFY(db.saveCurrentOfd(b, false));
    QCOMPARE(RawDb().rows("select id, inn from CURRENT_OFD"), (QList<QVariantList>{{1, b.inn()}}));

    // Writing through a read-only object fails and leaves the row of b in place.
    CoreConfigDB readOnly(false);
    QVERIFY(!readOnly.saveCurrentOfd(a, true));
    QCOMPARE(RawDb().value("select inn from CURRENT_OFD").toString(), b.inn());
}

// ofdSettingsVersion, and not the content of the table, decides whether initOfd() fills in the
// operators: an emptied table stays empty at version 1 and is filled at version 0.
void TestConfigDb::initOfdOnlyOnce()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    RawDb raw;
    QVERIFY(raw.exec("delete from SUPPORTED_OFD").isEmpty());
    // QSqlDatabase copies refer to the same connection, so the initializer works on the one that
    // raw opened. Declared after raw, this copy is destroyed before raw closes.
    QSqlDatabase db = raw.db();
    QVERIFY(CoreConfigDBDbInitializer::initOfd(&db));
    QCOMPARE(raw.value("select count(*) from SUPPORTED_OFD").toInt(), 0);
    // The super user row already exists, so the second call adds no other.
    QVERIFY(CoreConfigDBDbInitializer::initCashiers(&db));
    QCOMPARE(raw.value("select count(*) from cashiers").toInt(), 1);

    QVERIFY(raw.exec("update metadata set ofdSettingsVersion = 0").isEmpty());
    QVERIFY(CoreConfigDBDbInitializer::initOfd(&db));
    QCOMPARE(raw.value("select count(*) from SUPPORTED_OFD").toInt(),
             OfdSettings::SUPPORTED_OFD.size());
    QCOMPARE(raw.value("select ofdSettingsVersion from metadata").toInt(), 1);
}

// The text is an SQL statement to run on a good database, except for "garbage", "zero" and
// "index", which damagedFiles() handles by writing the file itself.
void TestConfigDb::damagedFiles_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("version 2") << "update metadata set metadataVersion = 2";
    QTest::newRow("version 0") << "update metadata set metadataVersion = 0";
    QTest::newRow("no metadata row") << "delete from metadata";
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("zero bytes") << "zero";
    // Readable, with the right version, but its integrity check reports the damage.
    QTest::newRow("index page overwritten") << "index";
}

// Whatever the damage, the start has to succeed with a new database and keep the old file, byte
// for byte, under a "broken" name.
void TestConfigDb::damagedFiles()
{
    QFETCH(QString, damage);
    const QString path = configDbPath();
    if (damage == "garbage") {
        writeFile(path, QByteArray(4096, 'x'));
    } else if (damage == "zero") {
        writeFile(path, QByteArray());
    } else if (damage == "index") {
        QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
        qint64 page = 0;
        qint64 pageSize = 0;
        {
            RawDb raw;
            // Finds an index to destroy. Indexes that SQLite makes by itself for unique and
            // primary key constraints have no SQL text and are passed over.
            page = raw.value("select rootpage from sqlite_master where type = 'index' and sql "
                             "is not null order by rootpage desc limit 1")
                       .toLongLong();
            pageSize = raw.value("pragma page_size").toLongLong();
        }
        // Page 1 holds the file header and the schema. Overwriting it would make the file
        // unreadable, which is not the case wanted here.
        QVERIFY(page > 1 && pageSize > 0);
        QByteArray bytes = readAll(path);
        QVERIFY(bytes.size() >= page * pageSize);
        // Pages are numbered from 1: page 5 with a page size of 4096 covers bytes 16384 to 20479.
        // As many bytes go in as come out, so the other pages keep their places.
        bytes.replace((page - 1) * pageSize, pageSize, QByteArray(pageSize, char(0x5A)));
        writeFile(path, bytes);
    } else {
        QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
        // The temporary connection is closed at the end of this statement, so the change is in the
        // main file when its bytes are read below.
        QVERIFY(RawDb().exec(damage).isEmpty());
    }
    // A neighbouring file that is not one of SQLite's companions. It must be neither renamed nor
    // changed.
    writeFile(path + ".bak", "a copy of someone's");
    const QByteArray before = readAll(path);

    capturedLog.clear();
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    // The whole line is compared, ending in "created": a line ending in "opened" would mean that
    // the damaged file was accepted.
    QVERIFY(capturedLog.contains("configuration database " + QDir::cleanPath(path) + ": created"));

    const QStringList broken = brokenFiles();
    QVERIFY2(broken.size() == 1, qPrintable(broken.join(", ")));
    QVERIFY(broken.at(0).startsWith("config.db.broken-"));
    QCOMPARE(readAll(AppDirectories().cfgPath() + "/" + broken.at(0)), before);
    QCOMPARE(readAll(path + ".bak"), QByteArray("a copy of someone's"));

    RawDb raw;
    QCOMPARE(raw.value("select metadataVersion from metadata").toInt(), 1);
    QCOMPARE(raw.value("select count(*) from cashiers").toInt(), 1);
}

// Companions without a database file: they must be moved aside before a new config.db is made, or
// SQLite would find a foreign log beside it.
void TestConfigDb::onlyCompanions()
{
    const QString path = configDbPath();
    writeFile(path + "-wal", "stale wal");
    writeFile(path + "-shm", "stale shm");
    // Two runs in the same second: the second set of names gets a counter.
    writeFile(path + "-wal.broken-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss"),
              "older");
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    const QStringList broken = brokenFiles();
    // The older file, plus the -wal and the -shm set aside by this start.
    QVERIFY2(broken.size() == 3, qPrintable(broken.join(", ")));
    bool counted = false;
    for (const QString &name : broken) {
        // The names contain the time, so the moved log is recognised by its content. Its own name
        // was already taken by the "older" file, hence the ending "-1".
        if (readAll(AppDirectories().cfgPath() + "/" + name) == "stale wal")
            counted = name.endsWith("-1");
    }
    QVERIFY(counted);
    QCOMPARE(RawDb().value("select metadataVersion from metadata").toInt(), 1);
}

// Version 2 makes the file one to be set aside, but a connector in this process still has it open.
// Renaming it would leave that connector writing to the renamed file, so the start has to fail and
// change nothing.
void TestConfigDb::fileInUseIsKept()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    QVERIFY(RawDb().exec("update metadata set metadataVersion = 2").isEmpty());
    {
        CoreConfigDB holder(false);
        QVERIFY(holder.db()->isOpen());
        QCOMPARE(BaseSqliteDbConnector::openConnectionCount(configDbPath()), 1);
        capturedLog.clear();
        QVERIFY(!CoreConfigDBDbInitializer::initializeDatabase());
        QVERIFY(brokenFiles().isEmpty());
        QCOMPARE(RawDb().value("select metadataVersion from metadata").toInt(), 2);
    }
    QCOMPARE(BaseSqliteDbConnector::openConnectionCount(configDbPath()), 0);
    // The same file is set aside once the holder is gone, so the open connection was what
    // prevented it before.
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    QCOMPARE(brokenFiles().size(), 1);
}

void TestConfigDb::lockedFileIsKept()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    const QString where = "configuration database " + QDir::cleanPath(configDbPath());
    {
        // Another process's lock, held past the connection's busy time-out: the check cannot
        // read the file, which says nothing about the file.
        RawDb holder;
        // In WAL mode an exclusive transaction alone still lets other connections read. The
        // exclusive locking mode is what keeps readers out as well.
        holder.value("pragma locking_mode = exclusive");
        QCOMPARE(holder.exec("begin exclusive"), QString());
        // Writes the value that is already there: a real write takes the lock, and the content
        // stays the same.
        QCOMPARE(holder.exec("update metadata set metadataVersion = 1"), QString());
        capturedLog.clear();
        QVERIFY(!CoreConfigDBDbInitializer::initializeDatabase());
        QVERIFY2(capturedLog.contains(where + ": not opened, kept as it is"),
                 qPrintable(capturedLog.join('\n')));
        QVERIFY(brokenFiles().isEmpty());
        // In exclusive locking mode the lock outlasts the transaction. It is released when holder
        // closes at the end of the block.
        QCOMPARE(holder.exec("rollback"), QString());
    }
    capturedLog.clear();
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    QVERIFY(capturedLog.contains(where + ": opened"));
    QVERIFY(brokenFiles().isEmpty());
    QCOMPARE(RawDb().value("select count(*) from cashiers").toInt(), 1);
}

// Checks the states and texts of both forms of checkVersion(): the one with a third argument of
// true, which may update the database, and the one that only looks.
void TestConfigDb::versions()
{
    const QString folder = AppDirectories().tmpPath();
    qint32 version = 0;
    QString error;
    {
        // An empty path gives state 1 and a text of its own, and no connection is set up.
        TestDb db(QString(), 1);
        QCOMPARE(int(db.checkVersion(version, error, true)), 1);
        QCOMPARE(error, QStringLiteral("Database name is empty"));
        QVERIFY(!db.db()->isValid());
    }
    // A file of zero length gives state 4 in both forms. The preset "kept" and 42 show that
    // neither output is touched.
    writeFile(folder + "/zero.db", QByteArray());
    for (bool upgrade : {false, true}) {
        TestDb db(folder + "/zero.db", 1);
        error = "kept";
        version = 42;
        const int state =
            upgrade ? db.checkVersion(version, error, true) : db.checkVersion(version, error);
        QCOMPARE(state, 4);
        QCOMPARE(error, QStringLiteral("kept"));
        QCOMPARE(version, 42);
    }
    // Any content will do, as long as the file is not empty and does not take the path above: the
    // version comes from TestDb and not from the file.
    writeFile(folder + "/v.db", "not empty");
    // The expected state and error text for one stored version: three and threeText for the call
    // with three arguments, two and twoText for the call with two.
    struct Row
    {
        qint32 stored;
        int three;
        QString threeText;
        int two;
        QString twoText;
    };
    const QString checking = "Database checking error. Try restart the application";
    const QString newer = "The database requires a application update.";
    // Stored version 0 tells the forms apart. Without an update it is too old, state 2. With one,
    // updateDb() reports success but the version is still 0, which gives the checking error, state
    // 1.
    const QList<Row> rows = {{0, 1, checking, 2, "The database is too old."},
                             {1, 0, "", 0, ""},
                             {2, 3, newer, 3, newer},
                             {-1, 1, checking, 1, checking}};
    for (const Row &row : rows) {
        TestDb db(folder + "/v.db", row.stored);
        // Cleared before each call, so that an empty text afterwards means that this call set
        // none.
        error.clear();
        QCOMPARE(int(db.checkVersion(version, error, true)), row.three);
        QCOMPARE(error, row.threeText);
        error.clear();
        QCOMPARE(int(db.checkVersion(version, error)), row.two);
        QCOMPARE(error, row.twoText);
    }
}

// Two objects made with true use one connection, and it has to last until the second is deleted.
// They are on the heap so that the test can choose the moment of each deletion.
void TestConfigDb::sharedConnections()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    auto *first = new CoreConfigDB(true);
    auto *second = new CoreConfigDB(true);
    // Kept as a copy, because the name is looked up after both objects are gone.
    const QString name = first->connectionName();
    QCOMPARE(second->connectionName(), name);
    QVERIFY(name.endsWith("-RW"));
    QCOMPARE(first->useCount(), 2);
    QCOMPARE(BaseSqliteDbConnector::openConnectionCount(configDbPath()), 1);
    delete first;
    QVERIFY(QSqlDatabase::contains(name));
    QVERIFY(second->db()->isOpen());
    QCOMPARE(second->useCount(), 1);
    delete second;
    QVERIFY(!QSqlDatabase::contains(name));
    QCOMPARE(BaseSqliteDbConnector::openConnectionCount(configDbPath()), 0);

    // Objects with a connection of their own each count alone.
    CoreConfigDB a;
    CoreConfigDB b;
    QVERIFY(a.connectionName() != b.connectionName());
    QCOMPARE(a.useCount(), 1);
    QCOMPARE(BaseSqliteDbConnector::openConnectionCount(configDbPath()), 2);
}

void TestConfigDb::failedOpen()
{
    // A read-only open of a file that is not there fails.
    const QString path = AppDirectories().tmpPath() + "/missing.db";
    auto *db = new TestDb(path, 1, false);
    QVERIFY(!db->db()->isOpen());
    // The failed open still counts as a use and leaves its name registered, although no open
    // connection is counted. close() has to release both.
    QCOMPARE(db->useCount(), 1);
    const QString name = db->connectionName();
    QVERIFY(QSqlDatabase::contains(name));
    QCOMPARE(BaseSqliteDbConnector::openConnectionCount(path), 0);
    db->close();
    QCOMPARE(db->useCount(), 0);
    QVERIFY(!QSqlDatabase::contains(name));
    delete db;
}

// Read-only objects share a connection by name, as the ending "-RO" and the use count of 2 show.
void TestConfigDb::readOnlyReused()
{
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    CoreConfigDB first(false);
    QVERIFY(first.db()->isOpen());
    QVERIFY(first.db()->databaseName().startsWith("file:"));
    QVERIFY(first.db()->databaseName().endsWith("?mode=ro&cache=private"));
    // QSqlDatabase::addDatabase() with a name in use would replace the connection and cut off
    // first. The query further down fails if that happens.
    CoreConfigDB second(false);
    QCOMPARE(second.connectionName(), first.connectionName());
    QVERIFY(second.connectionName().endsWith("-RO"));
    QCOMPARE(first.useCount(), 2);
    // Not re-created: the first object's handle still works.
    QSqlQuery query(*first.db());
    QVERIFY(query.exec("select metadataVersion from metadata") && query.next());
    QCOMPARE(query.value(0).toInt(), 1);
}

// The folder name contains characters with a meaning in a URI, and read-only connections open the
// file by a "file:" URI. Unescaped, "#" or "?" would end the path early and "%20" would turn into
// a blank.
void TestConfigDb::oddDataRoot()
{
    const QString odd = dataHome_ + "/da#ta%20 x?y";
    QDir(odd).removeRecursively();
    QVERIFY(QDir().mkpath(odd));
    qputenv("XDG_DATA_HOME", QFile::encodeName(odd));
    // Makes sure that the new root is in use, or the rest would test the ordinary folder.
    QVERIFY(configDbPath().startsWith(odd));
    QVERIFY(CoreConfigDBDbInitializer::initializeDatabase());
    {
        // Opened read-only on purpose, since this is the way that goes through the URI.
        CoreConfigDB db(false);
        QVERIFY(db.db()->isOpen());
        qint32 version = 0;
        BaseSqliteDbConnector::EMetadataState state = BaseSqliteDbConnector::MetadataUnknown;
        QVERIFY(db.getMetaData(version, state));
        QCOMPARE(version, 1);
        OfdSettings settings;
        QVERIFY(db.loadCurrentOfd(OfdSettings::SUPPORTED_OFD.firstKey(), settings));
    }
    // Nothing was made beside the odd folder.
    QVERIFY(!QFileInfo::exists(dataHome_ + "/da"));
    // init() clears a different folder, so this one has to be removed here.
    QDir(odd).removeRecursively();
}

// Runs the tests with QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestConfigDb)
#include "tst_configdb.moc"
