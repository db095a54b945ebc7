/*
 * Checks the process-wide store of cashiers, printer status, storage summary and model data
 * through its static calls. The store outlives a single test function, so init() empties these
 * records before each one. The cashier tests fill it from a map or a list and look cashiers up by
 * login and password or by id, with an eye to duplicates and to what a failed look-up leaves in
 * the caller's object. The other tests cover resets, the independence of returned copies, and
 * reading from several threads while one writes.
 */
#include <QtTest>

#include "processing/internalobjectsorage.h"
#include "tests/testsupport.h"

#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Filled by captureHandler(). A message handler is a plain function without a context pointer, so
// the list has to live at file level.
QStringList captured;

void captureHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured << message;
}

Cashier cashier(int id, const QString &login, const QString &password)
{
    Cashier c;
    c.setId(id);
    c.setLogin(login);
    c.setPassword(password);
    c.setName(QStringLiteral("cashier %1").arg(id));
    return c;
}

// A summary whose every part differs from the other one's, so that a mixture shows.
FsFullStatus summary(int n)
{
    // The values follow from n: summary(1) has phase 3, supported FFD 4 and "version 1", while
    // summary(2) has phase 7, supported FFD 3 and "version 2".
    FsFullStatus status;
    FsStatus fsStatus;
    fsStatus.setPhase(n % 2 ? 3 : 7);
    // The number is padded with zeros to five digits, so n = 1 gives "9999078900000001", 16
    // characters like any other n below 100000.
    fsStatus.setSerial(QStringLiteral("99990789000%1").arg(n, 5, 10, QLatin1Char('0')));
    fsStatus.setLastFd(quint32(n));
    status.setStatus(fsStatus);
    FsLifeTime lifeTime;
    lifeTime.setExpiredDt(QDate(2030, 1, 1).addDays(n));
    lifeTime.setAvailableRegs(10 + n);
    lifeTime.setRegsCount(n);
    lifeTime.setExpiredDays(100 + n);
    status.setLifeTime(lifeTime);
    status.setVersion(QStringLiteral("version %1").arg(n));
    status.setRelease(QStringLiteral("release %1").arg(n));
    status.setSerial(QStringLiteral("serial %1").arg(n));
    status.setSupportedFfd(n % 2 ? 4 : 3);
    status.setCashboxSerial(QStringLiteral("box %1").arg(n));
    status.setCycleOpenDt(QDateTime(QDate(2026, 3, 1), QTime(8, 0)).addSecs(n));
    status.setError(fs::RepCode(n));
    return status;
}

} // namespace

class TestInternalObjectSorage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void login_data();
    void login();
    void loginBeforeAnyCashier();
    void listFormLaterPairWins();
    void cashierById();
    void emptyMapClearsTheIndex();
    void loginLogsNoPassword();
    void printerStatus();
    void resetFsFullStatus();
    void copiesAreIndependent();
    void readersSeeWholeObjects();
};

void TestInternalObjectSorage::initTestCase()
{
    testsupport::useCLocale();
}

// Runs before each test function, and before each data row of login(), so none of them sees the
// cashiers or records of the one before.
void TestInternalObjectSorage::init()
{
    InternalObjectSorage::clearCashiers();
    InternalObjectSorage::setFsFullStatus(FsFullStatus());
    InternalObjectSorage::resetPrinterStatus();
    InternalObjectSorage::resetModelData();
}

void TestInternalObjectSorage::cleanupTestCase()
{
    // A null handler puts Qt's default one back, so that captureHandler() cannot stay installed
    // after the tests.
    qInstallMessageHandler(nullptr);
}

// Each row is looked up among the four cashiers that login() sets. For rows with found = false the
// id column is not used: the test compares with a default cashier's id instead.
void TestInternalObjectSorage::login_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("id");
    QTest::newRow("exact") << "ivanov"
                           << "Secret1" << true << 3;
    QTest::newRow("password differs in case") << "ivanov"
                                              << "secret1" << false << 0;
    QTest::newRow("login differs in case") << "Ivanov"
                                           << "Secret1" << false << 0;
    QTest::newRow("blank around the password") << "ivanov"
                                               << "Secret1 " << false << 0;
    // Joined together, "ivanovS" and "ecret1" read the same as "ivanov" and "Secret1". An index
    // keyed by the bare concatenation would wrongly find cashier 3.
    QTest::newRow("boundary moved") << "ivanovS"
                                    << "ecret1" << false << 0;
    // The same trap with cashier 5, "abc" and "d": both pairs join to "abcd".
    QTest::newRow("boundary moved the other way") << "ab"
                                                  << "cd" << false << 0;
    // Cashiers 4 and 9 share this login and password. A QMap is walked in ascending order of its
    // keys, so 9 comes last and wins.
    QTest::newRow("equal pairs: the higher id") << "petrov"
                                                << "pw" << true << 9;
    QTest::newRow("unknown login") << "sidorov"
                                   << "pw" << false << 0;
}

void TestInternalObjectSorage::login()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, found);
    QFETCH(int, id);
    QMap<qint32, Cashier> map;
    map.insert(3, cashier(3, QStringLiteral("ivanov"), QStringLiteral("Secret1")));
    map.insert(9, cashier(9, QStringLiteral("petrov"), QStringLiteral("pw")));
    // Inserted after 9 but sorted before it: the order of insertion has no effect on which of the
    // two equal pairs wins.
    map.insert(4, cashier(4, QStringLiteral("petrov"), QStringLiteral("pw")));
    map.insert(5, cashier(5, QStringLiteral("abc"), QStringLiteral("d")));
    InternalObjectSorage::setCashiers(map);
    // A cashier from an earlier look-up, which a failed one must not leave behind.
    Cashier got = cashier(77, QStringLiteral("old"), QStringLiteral("old"));
    QCOMPARE(InternalObjectSorage::getCashier(login, password, got), found);
    // A failed look-up must reset the caller's object to a default cashier, so neither the 77 nor
    // the login "old" may remain.
    QCOMPARE(got.id(), found ? id : Cashier().id());
    if (!found)
        QCOMPARE(got.login(), Cashier().login());
}

void TestInternalObjectSorage::loginBeforeAnyCashier()
{
    QVERIFY(!InternalObjectSorage::hasCashiers());
    // Starts with the very login and password that are looked up, so an untouched object would
    // pass for a found cashier. The id check below rules that out.
    Cashier got = cashier(1, QStringLiteral("a"), QStringLiteral("b"));
    QVERIFY(!InternalObjectSorage::getCashier(QStringLiteral("a"), QStringLiteral("b"), got));
    QCOMPARE(got.id(), Cashier().id());
}

// In the list form the position decides and not the id: the later of two equal pairs wins, and a
// later cashier with the same id replaces the earlier one.
void TestInternalObjectSorage::listFormLaterPairWins()
{
    InternalObjectSorage::setCashiers(QList<Cashier>{
        cashier(9, QStringLiteral("petrov"), QStringLiteral("pw")),
        cashier(4, QStringLiteral("petrov"), QStringLiteral("pw")),
        cashier(6, QStringLiteral("first"), QStringLiteral("x")),
        cashier(6, QStringLiteral("second"), QStringLiteral("y")),
    });
    Cashier got;
    QVERIFY(InternalObjectSorage::getCashier(QStringLiteral("petrov"), QStringLiteral("pw"), got));
    // 9 stands before 4 in the list, so 4 wins; the map form in login() gives 9 for the same two
    // cashiers.
    QCOMPARE(got.id(), 4);
    QVERIFY(InternalObjectSorage::getCashier(QStringLiteral("second"), QStringLiteral("y"), got));
    // Four entries with the ids 9, 4, 6 and 6 leave three cashiers.
    QCOMPARE(InternalObjectSorage::getCashiers().size(), 3);
    // The replaced cashier's login and password open nobody.
    QVERIFY(!InternalObjectSorage::getCashier(QStringLiteral("first"), QStringLiteral("x"), got));
}

void TestInternalObjectSorage::cashierById()
{
    InternalObjectSorage::setCashiers(
        QMap<qint32, Cashier>{{3, cashier(3, QStringLiteral("ivanov"), QStringLiteral("pw"))}});
    Cashier got;
    QVERIFY(InternalObjectSorage::getCashier(3, got));
    QCOMPARE(got.login(), QStringLiteral("ivanov"));
    // The object still holds ivanov from the look-up before, so the checks that follow show that a
    // miss clears it.
    QVERIFY(!InternalObjectSorage::getCashier(4, got));
    QCOMPARE(got.id(), Cashier().id());
    QCOMPARE(got.login(), Cashier().login());
}

void TestInternalObjectSorage::emptyMapClearsTheIndex()
{
    InternalObjectSorage::setCashiers(
        QMap<qint32, Cashier>{{3, cashier(3, QStringLiteral("ivanov"), QStringLiteral("pw"))}});
    QVERIFY(InternalObjectSorage::hasCashiers());
    // The look-up by login and password must be emptied together with the map. If it kept its old
    // entries, ivanov could still log in after the cashiers were gone.
    InternalObjectSorage::setCashiers(QMap<qint32, Cashier>());
    QVERIFY(!InternalObjectSorage::hasCashiers());
    Cashier got;
    QVERIFY(!InternalObjectSorage::getCashier(QStringLiteral("ivanov"), QStringLiteral("pw"), got));
}

void TestInternalObjectSorage::loginLogsNoPassword()
{
    InternalObjectSorage::setCashiers(QMap<qint32, Cashier>{
        {3, cashier(3, QStringLiteral("ivanov"), QStringLiteral("Zq7Kp3secret"))}});
    captured.clear();
    // Installed only after the cashiers are set, so the log holds just what the two look-ups
    // write: one that succeeds and one with a wrong password.
    qInstallMessageHandler(captureHandler);
    Cashier got;
    InternalObjectSorage::getCashier(QStringLiteral("ivanov"), QStringLiteral("Zq7Kp3secret"), got);
    InternalObjectSorage::getCashier(QStringLiteral("ivanov"), QStringLiteral("Wrong9pass"), got);
    // Taken off before the checks, because a failed check returns from the function at once.
    qInstallMessageHandler(nullptr);
    const QString log = captured.join(QLatin1Char('\n'));
    // Shows that the look-ups were logged and captured at all; with an empty log the two checks
    // below would pass without proving anything.
    QVERIFY(log.contains(QLatin1String("ivanov")));
    QVERIFY(!log.contains(QLatin1String("Zq7Kp3secret")));
    QVERIFY(!log.contains(QLatin1String("Wrong9pass")));
}

void TestInternalObjectSorage::printerStatus()
{
    // "No status yet" is an empty optional, so it cannot be confused with a status whose value is
    // 0.
    QVERIFY(!InternalObjectSorage::getPrinterStatus().has_value());
    InternalObjectSorage::setPrinterStatus(5);
    QCOMPARE(InternalObjectSorage::getPrinterStatus(), std::optional<qint32>(5));
    InternalObjectSorage::resetPrinterStatus();
    QVERIFY(!InternalObjectSorage::getPrinterStatus().has_value());
}

void TestInternalObjectSorage::resetFsFullStatus()
{
    FsFullStatus full = summary(1);
    // Adds the parts that summary() does not set, so that the reset meets a record with all of
    // them.
    full.setMemResource(FsMemResourceInfo());
    full.setCycle(CycleStatus());
    full.setTransport(FsTransportState());
    full.setNotifications(FsNotificationsState());
    InternalObjectSorage::setFsFullStatus(full);
    QCOMPARE(InternalObjectSorage::getFsFullStatus(), full);
    InternalObjectSorage::resetFsFullStatus(4095);
    const FsFullStatus cleared = InternalObjectSorage::getFsFullStatus();
    QVERIFY(!cleared.hasStatus());
    QVERIFY(!cleared.hasLifeTime());
    QVERIFY(!cleared.hasMemResource());
    QVERIFY(!cleared.hasCycle());
    QVERIFY(!cleared.hasTransport());
    QVERIFY(!cleared.hasNotifications());
    QVERIFY(cleared.version().isEmpty());
    QVERIFY(cleared.release().isEmpty());
    QVERIFY(cleared.cashboxSerial().isEmpty());
    QVERIFY(!cleared.cycleOpenDt().isValid());
    QCOMPARE(cleared.supportedFfd(), quint8(0));
    // The cleared record equals a newly made one, although the reset was called with 4095.
    QCOMPARE(cleared, FsFullStatus());
}

void TestInternalObjectSorage::copiesAreIndependent()
{
    InternalObjectSorage::setFsFullStatus(summary(1));
    FsFullStatus copy = InternalObjectSorage::getFsFullStatus();
    // Changes the caller's copy only; the stored record must still say "version 1".
    copy.setVersion(QStringLiteral("changed"));
    QCOMPARE(InternalObjectSorage::getFsFullStatus().version(), QStringLiteral("version 1"));
}

void TestInternalObjectSorage::readersSeeWholeObjects()
{
    const FsFullStatus first = summary(1);
    const FsFullStatus second = summary(2);
    QVERIFY(first != second);
    ModelData model;
    InternalObjectSorage::setFsFullStatus(first);
    InternalObjectSorage::setModelData(model);

    const int rounds = 20000;
    // The flag and the counters are shared by several threads without a lock, so they have to be
    // atomic.
    std::atomic<bool> writing{true};
    std::atomic<int> mixed{0};
    std::atomic<int> reads{0};
    const auto reader = [&] {
        // Read on until the writer is done, and at least a few times after it started.
        int own = 0;
        while (writing.load() || own < 100) {
            const FsFullStatus got = InternalObjectSorage::getFsFullStatus();
            if (got != first && got != second)
                ++mixed;
            // Reads a second record in the same loop, so that calls for different records overlap
            // as well. The value itself is not needed.
            InternalObjectSorage::getOfdSettings();
            ++own;
        }
        reads += own;
    };
    // QThread::create() gives a thread that is not yet running and belongs to the caller. The
    // lambdas hold references to this function's locals, so every thread has to end before the
    // function returns.
    std::unique_ptr<QThread> ofdThread(QThread::create(reader));
    std::unique_ptr<QThread> oismThread(QThread::create(reader));
    std::unique_ptr<QThread> registerThread(QThread::create([&] {
        for (int i = 0; i < rounds; ++i) {
            // Fresh objects each time, so that no two writes share their data.
            InternalObjectSorage::setFsFullStatus(i % 2 ? summary(1) : summary(2));
            if (i % 100 == 0)
                InternalObjectSorage::resetFsFullStatus(0);
        }
        // Ends the readers' loops and the main thread's loop. It comes after the last write, so
        // reading goes on for as long as there are writes.
        writing = false;
    }));
    ofdThread->start();
    oismThread->start();
    registerThread->start();
    // The main thread reads the model record meanwhile.
    while (writing.load())
        InternalObjectSorage::getModelData();
    QVERIFY(registerThread->wait());
    QVERIFY(ofdThread->wait());
    QVERIFY(oismThread->wait());
    QCOMPARE(mixed.load(), 0);
    // Two readers with at least 100 reads each make at least 200, even if the writer finished
    // before they began.
    QVERIFY(reads.load() >= 200);
    // The last round is i = 19999. It is odd and so writes summary(1), and as 19999 % 100 is 99,
    // no reset follows it.
    const FsFullStatus last = InternalObjectSorage::getFsFullStatus();
    // The last write (an odd round) stays.
    QCOMPARE(last, first);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestInternalObjectSorage)
#include "tst_internalobjectsorage.moc"
