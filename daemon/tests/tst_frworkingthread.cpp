/*
 * Runs the register worker's thread against an emulated register and checks what surrounds an
 * operation: finding the port, checking credentials, rights and state, logging a turn, restoring
 * unfinished records and printing. Tests that must change the emulator, the storage or the records
 * before the start-up call prepareOnly() and start the worker themselves; others call start().
 * Many send a first request and ignore its answer, which waits for the link, and then clear the
 * journal so that it shows just the request under test. The operation table, the issued uids and
 * the printing of document blocks are tested directly, without the thread.
 */
#include "print/documentblock.h"
#include "print/printbitmap.h"
#include "print/printformat.h"
#include "print/textprinterdocument.h"
#include "processing/basetaskprocessor.h"
#include "processing/inprocesstransactions.h"
#include "processing/operationtable.h"
#include "tests/harness/workerharness.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace CoreApiConst;
using testsupport::hex;

namespace {

// The password and the PIN are looked for as substrings of answers and log lines, so neither may
// be part of something that belongs there.
const QString LOGIN = QStringLiteral("anna");
const QString PASSWORD = QStringLiteral("Tz-4417x");
const int PIN = 73951846;
const QString SU_PASSWORD = QStringLiteral("Root-9931");

const Cashier::Permissions ALL = Cashier::Permissions::fromInt(Cashier::ALL_PERMISSIONS);

// Expected for a missing right, for an operation without a table row and for an exchange request
// whose uid was not issued in this process. A wrong login or password has other texts.
const QString NOT_ENOUGH_RIGHTS = QStringLiteral("Доступ запрещен. Не достаточно прав");

} // namespace

// The register worker on its thread against the emulator: start-up and the port search, the
// work loop's log, the checks before the dispatch, and printing.
class TestFrWorkingThread : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void operationRows();
    void inProcessUidTakenOnce();

    void startSearchesAmongSilentPorts();
    void secondStartAsksConfiguredPortFirst();
    void statusWithoutCredentialsAndTurnLog();
    void noRegister();
    void refusals_data();
    void refusals();
    void serialOfAnotherRegister();
    void fiscalisedUnderAnotherFormat();
    void offlineExportNeedsOfflineMode();
    void ofdExchangeOnlyInProcess();
    void cashierSecretsOnlyToTheirOwner();
    void printText();
    void printTextStopsAtFailingBlock();
    void silentRegisterSearchesAgain();
    void noLinkAnswerWithStorageKeepsLink();
    void printDocumentBlocks();
    void notPrintedWithNothingToRestore();
    void notPrintedFinishesRecord();
    void repeatedRequestGetsStoredAnswer();
    void unfinishedRecordRestoredBeforeRequest();
    void unfinishedRecordRestoredAtStart();
    void openShiftChecks_data();
    void openShiftChecks();

private:
    // A harness with the test cashier (given permissions) and the super user, started.
    bool start(Cashier::Permissions permissions, int silentPorts = 0);
    // Leaves the worker stopped, for tests that set up something its start-up has to meet.
    bool prepareOnly(Cashier::Permissions permissions, int silentPorts = 0);
    // Sends the test cashier's credentials unless told otherwise; two empty strings make a request
    // without credentials.
    CoreApiResult run(quint32 operation, const QVariantMap &params = QVariantMap(),
                      const QString &login = LOGIN, const QString &password = PASSWORD);

    // Made anew by prepareOnly() and dropped by cleanup(). The helpers use it without a check, so
    // a test has to prepare it first.
    std::unique_ptr<WorkerHarness> h_;
};

// Writes two cashiers: entry 1 with the permissions under test and the super user with every
// permission, so a test can narrow the first without touching the second. A failure is written as
// a warning and returned as false for the caller's QVERIFY.
bool TestFrWorkingThread::prepareOnly(Cashier::Permissions permissions, int silentPorts)
{
    h_ = std::make_unique<WorkerHarness>();
    if (!h_->prepare(silentPorts)) {
        qWarning("%s", qPrintable(h_->error()));
        return false;
    }
    h_->setCashiers({WorkerHarness::cashier(1, LOGIN, PASSWORD, PIN, permissions),
                     WorkerHarness::cashier(Cashier::SUPER_USER_ID, QStringLiteral("su"),
                                            SU_PASSWORD, 1, ALL)});
    return true;
}

bool TestFrWorkingThread::start(Cashier::Permissions permissions, int silentPorts)
{
    // The worker is started only after a successful preparation, as && stops at the first false.
    return prepareOnly(permissions, silentPorts) && h_->startWorker();
}

CoreApiResult TestFrWorkingThread::run(quint32 operation, const QVariantMap &params,
                                       const QString &login, const QString &password)
{
    // Builds a new transaction for each call, so a test that needs an external id or a given uid
    // makes its own and passes it to h_->run().
    return h_->run(WorkerHarness::request(operation, params, login, password));
}

void TestFrWorkingThread::cleanup()
{
    // Runs after each test and each data row, also when a check has failed, so the next one
    // prepares its own harness.
    h_.reset();
}

void TestFrWorkingThread::operationRows()
{
    // Every operation the thread serves (0x2001 to 0x2029 but 0x2005) has one row, and nothing
    // else has one.
    QList<quint32> served;
    // Collected in ascending order with one value left out: 0x2001 to 0x2029 are 41 numbers, so 40
    // remain. Comparing this list whole with the rows catches a missing row, a duplicate and a row
    // out of order.
    for (quint32 operation = OpGetCashierNames; operation <= OpCashOut; ++operation) {
        if (operation != OpGetReceiptData)
            served << operation;
    }
    QList<quint32> rows;
    for (const OperationRow &row : OperationTable::rows()) {
        rows << row.operation;
        // A document is made only on a storage identified in its turn.
        if (row.makesDocument)
            QVERIFY2(row.storage == OperationRow::Storage::Identified,
                     qPrintable(QString::number(row.operation, 16)));
    }
    QCOMPARE(rows, served);
    // The look-up by number is tested apart from the list, since a row could be listed and yet not
    // be the one returned.
    for (const quint32 operation : served)
        QCOMPARE(OperationTable::row(operation).operation, operation);

    // The document half: every row that makes a document names how its repeat is answered,
    // what tells a repeat from another request under the id, and the archived types it makes.
    using Repeat = OperationRow::Repeat;
    // Gathers the document operations in table order for the comparison with the fixed list after
    // the loop. A new operation of this kind has to be added to that list as well.
    QList<quint32> documents;
    for (const OperationRow &row : OperationTable::rows()) {
        const QByteArray name = QByteArray::number(row.operation, 16);
        if (row.makesDocument) {
            documents << row.operation;
            QVERIFY2(row.repeat == Repeat::Answered || row.repeat == Repeat::PrintedFirst,
                     name.constData());
            QVERIFY2(row.signsSame, name.constData());
            QVERIFY2(!row.archivedTypes.isEmpty(), name.constData());
            QVERIFY2(row.writesStorage, name.constData());
            // A document left open by a request cut short never blocks the next one, and a
            // signed document is never answered as a failure.
            QVERIFY2(row.leftOpen == OperationRow::LeftOpen::CancelledNotStarted, name.constData());
            QVERIFY2(row.failedCommit == OperationRow::FailedCommit::AsStorageShows,
                     name.constData());
            QVERIFY2(row.keepsDocument(), name.constData());
        } else {
            // Kept under the id without a document of the archive: the cash operations alone.
            QVERIFY2(row.repeat == Repeat::None || row.repeat == Repeat::CashTable,
                     name.constData());
            QVERIFY2(row.archivedTypes.isEmpty() && !row.signsSame, name.constData());
            QVERIFY2(row.leftOpen == OperationRow::LeftOpen::None, name.constData());
            QVERIFY2(row.failedCommit == OperationRow::FailedCommit::None, name.constData());
            // Such an operation never asks the print watcher for its id.
            QVERIFY2(!row.keepsDocument(), name.constData());
        }
        // An operation not served is said to be so.
        if (row.access == OperationRow::Access::Unsupported
            || row.stateRule == OperationRow::StateRule::Unsupported)
            QVERIFY2(!row.supported, name.constData());
    }
    QCOMPARE(documents, QList<quint32>({OpOpenCycle, OpCloseCycle, OpFiscalize, OpCalcReport,
                                        OpCloseFs, OpReceipt, OpCorrection}));
    // A list, because one operation can make documents of more than one archived type:
    // registration has two, closing the storage one.
    QCOMPARE(OperationTable::row(OpFiscalize).archivedTypes, QList<quint8>({1, 11}));
    QCOMPARE(OperationTable::row(OpCloseFs).archivedTypes, QList<quint8>({6}));
    QCOMPARE(OperationTable::row(OpReceipt).repeat, Repeat::PrintedFirst);
    QCOMPARE(OperationTable::row(OpFiscalize).repeat, Repeat::Answered);
    QCOMPARE(OperationTable::row(OpCashIn).repeat, Repeat::CashTable);
    QCOMPARE(OperationTable::row(OpCashOut).repeat, Repeat::CashTable);
    for (const quint32 operation : {OpEmptyCommand, OpSaveCashier, OpRemoveCashier, OpFullClean})
        QVERIFY(!OperationTable::row(operation).supported);
    // The X-report shows the storage's counters and drawer under the registration held.
    QCOMPARE(OperationTable::row(OpXReport).storage, OperationRow::Storage::Identified);
    // An operation not served refuses every cashier, the super user too.
    const OperationRow &unknown = OperationTable::row(OpGetReceiptData);
    // A look-up without a match still returns a row, recognisable by operation 0.
    QCOMPARE(unknown.operation, 0u);
    QCOMPARE(unknown.access, OperationRow::Access::Right);
    QCOMPARE(quint32(unknown.right), 0u);
}

void TestFrWorkingThread::inProcessUidTakenOnce()
{
    QVERIFY(!InProcessTransactions::take(QStringLiteral("never-issued")));
    // An empty uid must not count as issued, or a transaction without a uid could pass for one
    // made in this process.
    InProcessTransactions::issue(QString());
    QVERIFY(!InProcessTransactions::take(QString()));

    InProcessTransactions::issue(QStringLiteral("uid-1"));
    InProcessTransactions::issue(QStringLiteral("uid-2"));
    // Taken in the opposite order to the issue: each uid is held by itself, so taking uid-2 leaves
    // uid-1, and a second take of either fails.
    QVERIFY(InProcessTransactions::take(QStringLiteral("uid-2")));
    QVERIFY(!InProcessTransactions::take(QStringLiteral("uid-2")));
    QVERIFY(InProcessTransactions::take(QStringLiteral("uid-1")));
    QVERIFY(!InProcessTransactions::take(QStringLiteral("uid-1")));
}

void TestFrWorkingThread::startSearchesAmongSilentPorts()
{
    // The second argument adds one port that does not answer, so the search has something to pass
    // over before it reaches the emulator.
    QVERIFY(start(Cashier::Permissions(), 1));
    QVERIFY(h_->configuredPort().isEmpty());
    // The answer comes once the search is over, so the checks below need no wait of their own.
    run(OpGetStatus, {}, QString(), QString());
    QVERIFY(!h_->timedOut());

    QVERIFY(h_->log().contains(QStringLiteral("START")));
    QCOMPARE(h_->portListings(), 1);
    // The silent port was tried before the emulator's; the emulator's is kept.
    QVERIFY(h_->log().contains(QStringLiteral("Register port %1 true").arg(h_->silentPort(0))));
    // Bytes that arrived at the silent port prove that it was asked and not just listed.
    QVERIFY(!h_->drainSilent(0).isEmpty());
    QCOMPARE(h_->configuredPort(), h_->emulatorPort());
}

void TestFrWorkingThread::secondStartAsksConfiguredPortFirst()
{
    QVERIFY(start(Cashier::Permissions(), 1));
    run(OpGetStatus, {}, QString(), QString());
    QCOMPARE(h_->configuredPort(), h_->emulatorPort());
    h_->stopWorker();
    QVERIFY(h_->log().contains(QStringLiteral("STOP")));

    // Throws away what the first search sent to the silent port, so bytes found there at the end
    // could come only from the second start.
    h_->drainSilent(0);
    h_->clearJournal();
    h_->log().clear();
    QVERIFY(h_->startWorker());
    run(OpGetStatus, {}, QString(), QString());
    QVERIFY(!h_->timedOut());

    const QList<quint16> codes = h_->requestCodes();
    // first() must not be called on an empty list, so this check has to stay in front of it.
    QVERIFY(!codes.isEmpty());
    QCOMPARE(codes.first(), quint16(0x30));
    // The count runs on from the first start, so 1 means that the second start listed no ports:
    // the configured one answered.
    QCOMPARE(h_->portListings(), 1);
    QVERIFY(!h_->log().contains(QStringLiteral("Register port %1").arg(h_->silentPort(0))));
    QVERIFY(h_->drainSilent(0).isEmpty());
}

void TestFrWorkingThread::statusWithoutCredentialsAndTurnLog()
{
    QVERIFY(start(Cashier::Permissions()));
    const CoreApiResult result = run(OpGetStatus, {}, QString(), QString());
    QVERIFY(!h_->timedOut());
    QCOMPARE(int(result.result()), 0);
    QVERIFY(result.data().contains(QStringLiteral("fs")));

    // The turn's last lines follow the answer: a second request waits for the turn's end.
    run(OpGetModelData, {}, QString(), QString());
    const QStringList lines = h_->log().all();
    // Gives the index of the first matching line from a given one on, or -1. Each search starts at
    // the line found before, which proves the order, and each result is checked before it serves
    // as the next starting point.
    const auto indexOf = [&lines](const QString &pattern, int from) {
        return int(lines.indexOf(QRegularExpression(pattern), from));
    };
    const int asked = indexOf(QStringLiteral("^0x2003$"), 0);
    QVERIFY(asked >= 0);
    // The log writes the operation in decimal, followed by the result: 0x2003 is 8195, and /0 is
    // success.
    const int processed = indexOf(QStringLiteral("^PROCESSED \\d+ / 8195/0$"), asked);
    QVERIFY(processed > asked);
    const int stored = indexOf(QStringLiteral("^STORED \\d+$"), processed);
    QVERIFY(stored > processed);
    const int end = indexOf(QStringLiteral("^FS STATUS PROCESSED \\d+$"), stored);
    QVERIFY(end > stored);
    // 8223 is 0x201F, the second request. If its line were missing, indexOf() would give -1 and
    // the comparison would fail as well.
    QVERIFY(end < indexOf(QStringLiteral("^PROCESSED \\d+ / 8223/0$"), end));
}

void TestFrWorkingThread::noRegister()
{
    QVERIFY(prepareOnly(Cashier::Permissions()));
    RegisterEmulator::Fault silence;
    silence.persistent = true;
    // Added before the start, so the very first search already meets a silent register.
    h_->emu().addFault(silence);
    QVERIFY(h_->startWorker());

    // The link comes before the operation: even one that is not supported is answered with "no
    // link" while the register is silent.
    const CoreApiResult clear = run(OpFullClean);
    QCOMPARE(int(clear.result()), int(fs::REP_NO_LINK));
    // A search that found no register leaves the configured port empty.
    QVERIFY(h_->configuredPort().isEmpty());

    // Once the register answers, the next turn finds it and the full clear is refused as such.
    h_->emu().clearFaults();
    const CoreApiResult later = run(OpFullClean);
    QCOMPARE(int(later.result()), int(ErrUnsupportedCommand));
    QCOMPARE(later.descr(), QStringLiteral("Команда не поддерживается"));
    QCOMPARE(h_->configuredPort(), h_->emulatorPort());
}

// The codes are written as plain numbers and the texts in full, so renumbering an error or
// rewording its text fails here.
void TestFrWorkingThread::refusals_data()
{
    QTest::addColumn<uint>("permissions");
    QTest::addColumn<uint>("operation");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("descr");

    // Every right, so that the refusal in these rows cannot come from one the cashier lacks.
    const uint all = Cashier::ALL_PERMISSIONS;
    const QString wrongCashier =
        QStringLiteral("Доступ запрещен. Неверный номер кассира или пароль");
    QTest::newRow("full clear") << all << uint(OpFullClean) << QVariantMap() << LOGIN << PASSWORD
                                << 1 << QStringLiteral("Команда не поддерживается");
    QTest::newRow("operation 0") << all << 0u << QVariantMap() << LOGIN << PASSWORD << 5
                                 << QStringLiteral("Не задана операция");
    // One past the last operation is answered like operation 0, with code 5 and not as a missing
    // right.
    QTest::newRow("operation above the range")
        << all << uint(OpLast + 1) << QVariantMap() << LOGIN << PASSWORD << 5
        << QStringLiteral("Не задана операция");
    // A missing login or password gives code 4, which tells it apart from a wrong one with code
    // 14.
    QTest::newRow("no login") << all << uint(OpGetCounters) << QVariantMap() << QString()
                              << PASSWORD << 4
                              << QStringLiteral("Кассир с таким логином или паролем не существует");
    QTest::newRow("no password") << all << uint(OpGetCounters) << QVariantMap() << LOGIN
                                 << QString() << 4
                                 << QStringLiteral(
                                        "Кассир с таким логином или паролем не существует");
    // Differs from the real password in the case of the last letter alone, so the comparison has
    // to be case-sensitive.
    QTest::newRow("wrong password") << all << uint(OpGetCounters) << QVariantMap() << LOGIN
                                    << QStringLiteral("Tz-4417X") << 14 << wrongCashier;
    QTest::newRow("unknown login") << all << uint(OpGetCounters) << QVariantMap()
                                   << QStringLiteral("boris") << PASSWORD << 14 << wrongCashier;
    // This number lies within the range of operations but has no row, so it is refused for its
    // rights even though the cashier holds every one.
    QTest::newRow("no table entry") << all << uint(OpGetReceiptData) << QVariantMap() << LOGIN
                                    << PASSWORD << 14 << NOT_ENOUGH_RIGHTS;
    QTest::newRow("missing permission")
        << uint(Cashier::Receipts | Cashier::CycleClose) << uint(OpOpenCycle) << QVariantMap()
        << LOGIN << PASSWORD << 14 << NOT_ENOUGH_RIGHTS;
    QTest::newRow("cash needs shift closing")
        << uint(Cashier::Receipts | Cashier::CycleOpen) << uint(OpCashIn) << QVariantMap() << LOGIN
        << PASSWORD << 14 << NOT_ENOUGH_RIGHTS;
    // The copy by number needs the reports right; the look-up by external id a right of an
    // operation kept under an id (then the right of what it finds: past this check).
    QTest::newRow("copy by number needs reports")
        << uint(Cashier::Receipts | Cashier::CycleClose) << uint(OpCopyDocument)
        << QVariantMap{{"fd", 1}} << LOGIN << PASSWORD << 14 << NOT_ENOUGH_RIGHTS;
    QTest::newRow("look-up by id without a document right")
        << uint(Cashier::Settings | Cashier::OfflineNotifications) << uint(OpCopyDocument)
        << QVariantMap{{"externalId", "R1"}} << LOGIN << PASSWORD << 14 << NOT_ENOUGH_RIGHTS;
    QTest::newRow("look-up by id, receipt right, not fiscalised")
        << uint(Cashier::Receipts) << uint(OpCopyDocument) << QVariantMap{{"externalId", "R1"}}
        << LOGIN << PASSWORD << 23 << QStringLiteral("ККТ не фискализирована");
    QTest::newRow("receipt needs a receipt right")
        << uint(Cashier::Corrections) << uint(OpReceipt) << QVariantMap() << LOGIN << PASSWORD << 14
        << NOT_ENOUGH_RIGHTS;
    // The cashier has the right, so the request passes the access check and ends later, with code
    // 1 and a text of its own.
    QTest::newRow("write serial has no state rule")
        << uint(Cashier::WriteSerial) << uint(OpEmptyCommand) << QVariantMap() << LOGIN << PASSWORD
        << 1 << QStringLiteral("Обработчик команды не реализован");
    QTest::newRow("save cashier is not supported")
        << uint(Cashier::Settings) << uint(OpSaveCashier) << QVariantMap() << LOGIN << PASSWORD << 1
        << QStringLiteral("Команда не поддерживается");
    // The login operation has its own text for a wrong password under the same code 14.
    QTest::newRow("login, wrong password")
        << all << uint(OpCheckLogin) << QVariantMap() << LOGIN << QStringLiteral("nope") << 14
        << QStringLiteral("Неверный пароль");
    // Past the access check, the receipts controller refuses on a storage never registered.
    QTest::newRow("label check by corrections right")
        << uint(Cashier::ReturnCorrections) << uint(OpCheckLabel) << QVariantMap() << LOGIN
        << PASSWORD << 23 << QStringLiteral("ККТ не фискализирована");
    QTest::newRow("shift open, not fiscalised")
        << uint(Cashier::CycleOpen) << uint(OpOpenCycle) << QVariantMap() << LOGIN << PASSWORD << 23
        << QStringLiteral("ККТ не фискализирована");
    // The "bbcode" key has to be present, though its value may be empty, as printText() shows.
    QTest::newRow("print text without bbcode")
        << uint(Cashier::Receipts) << uint(OpPrintText) << QVariantMap{{"text", "x"}} << LOGIN
        << PASSWORD << 1 << QStringLiteral("Команда не поддерживается");
}

void TestFrWorkingThread::refusals()
{
    QFETCH(uint, permissions);
    QFETCH(uint, operation);
    QFETCH(QVariantMap, params);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, code);
    QFETCH(QString, descr);

    // start() does not register the storage, which is why the rows whose rights suffice for an
    // operation that needs registration end in code 23.
    QVERIFY(start(Cashier::Permissions::fromInt(permissions)));
    // The first request brings the link up; the journal then shows what the refused one sent.
    run(OpGetModelData, {}, QString(), QString());
    h_->clearJournal();

    const CoreApiResult result = run(operation, params, login, password);
    QVERIFY(!h_->timedOut());
    QCOMPARE(int(result.result()), code);
    QCOMPARE(result.descr(), descr);
    // A refusal carries a code and a text but no data.
    QVERIFY(result.data().isEmpty());
    // No refusal prints anything.
    QVERIFY(h_->requests(0x1C3).isEmpty());
    QVERIFY(h_->requests(0x1C5).isEmpty());
}

void TestFrWorkingThread::serialOfAnotherRegister()
{
    QVERIFY(prepareOnly(ALL));
    QVERIFY2(h_->registerStorage(), qPrintable(h_->error()));
    // Changed after the registration, so the storage keeps the serial it was registered with while
    // the register now reports another.
    h_->setModelSerial(QStringLiteral("00000000009876543210"));
    QVERIFY(h_->startWorker());

    const CoreApiResult result = run(OpOpenCycle);
    QCOMPARE(int(result.result()), int(ErrFsOfOtherCashbox));
    // The text quotes both serials, the storage's first and the register's second, so swapping
    // them would fail.
    QCOMPARE(result.descr(), QStringLiteral("Подключенный ФН зарегистрирован с ККТ "
                                            "0000000000123456. А ЗН этой ККТ - "
                                            "00000000009876543210"));
}

void TestFrWorkingThread::fiscalisedUnderAnotherFormat()
{
    QVERIFY(prepareOnly(ALL));
    QVERIFY2(h_->registerStorage(), qPrintable(h_->error()));
    EmuState state = h_->emu().state();
    // Written after the registration and before the start, so the worker finds the changed format
    // from its first read of the storage.
    state.storage.ffdCurrent = 2;
    h_->emu().setState(state);
    QVERIFY(h_->startWorker());

    const CoreApiResult open = run(OpOpenCycle);
    QCOMPARE(int(open.result()), int(ErrFfdNotSupported));
    QCOMPARE(open.descr(), QStringLiteral("Данная версия ККТ работает только ФФД 1.2. Необходимо "
                                          "выполнить перерегистрацию ККТ для поддержки ФФД 1.2"));
    // Closing a shift passes the format check and meets the shift check.
    const CoreApiResult close = run(OpCloseCycle);
    QCOMPARE(int(close.result()), int(ErrCycleClosed));
}

void TestFrWorkingThread::offlineExportNeedsOfflineMode()
{
    // The cashier holds the right for offline notifications, so the refusal expected below comes
    // from the work mode and not from the access check.
    QVERIFY(prepareOnly(Cashier::OfflineNotifications));
    QVERIFY2(h_->registerStorage(), qPrintable(h_->error()));
    QVERIFY(h_->startWorker());

    const CoreApiResult result = run(OpGetOfflineNotifications);
    QCOMPARE(int(result.result()), int(ErrOfflineOnly));
    QCOMPARE(result.descr(), QStringLiteral("Команда выполняется только в автономном режиме"));
}

void TestFrWorkingThread::ofdExchangeOnlyInProcess()
{
    QVERIFY(start(ALL));
    run(OpGetModelData, {}, QString(), QString());
    h_->clearJournal();
    // A command number the handler does not know. A request that is let through then ends with
    // ErrFsUnknownCommand and sends nothing to the register, which keeps the access check apart
    // from the exchange itself.
    const QVariantMap params{{"cmd", 9}};

    // Not issued in this process: refused with or without a login, even the super user's.
    const CoreApiResult anonymous = run(OpOfdExchange, params, QString(), QString());
    QCOMPARE(int(anonymous.result()), int(ErrAccessDenied));
    QCOMPARE(anonymous.descr(), NOT_ENOUGH_RIGHTS);
    const CoreApiResult su = run(OpOfdExchange, params, QStringLiteral("su"), SU_PASSWORD);
    QCOMPARE(int(su.result()), int(ErrAccessDenied));
    QCOMPARE(su.descr(), NOT_ENOUGH_RIGHTS);
    QVERIFY(h_->requestCodes().isEmpty());

    // Issued: it passes, once; the unknown command goes no further than the handler.
    CoreTransaction issued = WorkerHarness::request(OpOfdExchange, params);
    // Issued before the request is sent, because the access check takes the uid while handling it.
    InProcessTransactions::issue(issued.genUid());
    QCOMPARE(int(h_->run(issued).result()), int(ErrFsUnknownCommand));
    QVERIFY(h_->requestCodes().isEmpty());
    CoreTransaction again = WorkerHarness::request(OpOfdExchange, params);
    // The uid and the parameters are the same as before; what differs is that the uid has already
    // been taken.
    again.setUid(issued.uid());
    QCOMPARE(int(h_->run(again).result()), int(ErrAccessDenied));
}

void TestFrWorkingThread::cashierSecretsOnlyToTheirOwner()
{
    QVERIFY(start(Cashier::Receipts | Cashier::Settings));

    // The lists of every cashier carry neither secret, under any key.
    const CoreApiResult names = run(OpGetCashierNames, {}, QString(), QString());
    QCOMPARE(int(names.result()), 0);
    const CoreApiResult table = run(OpDownloadCashiers);
    QCOMPARE(int(table.result()), 0);
    for (const CoreApiResult &list : {names, table}) {
        const QString text = QString::fromUtf8(
            QJsonDocument(QJsonObject::fromVariantMap(list.data())).toJson(QJsonDocument::Compact));
        // An answer without cashiers would pass all the checks below, so the login has to be found
        // in it first.
        QVERIFY2(text.contains(LOGIN), qPrintable(text));
        QVERIFY2(!text.contains(PASSWORD), qPrintable(text));
        QVERIFY2(!text.contains(QString::number(PIN)), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("\"password\"")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("\"pin\"")), qPrintable(text));
    }

    const CoreApiResult right = run(OpCheckLogin);
    QCOMPARE(int(right.result()), 0);
    const QVariantMap own = right.data();
    QCOMPARE(own.value("login").toString(), LOGIN);
    QCOMPARE(own.value("id").toInt(), 1);
    // The cashier who logs in with the right password gets that password and the PIN back, under
    // the keys that the lists above must not have.
    QCOMPARE(own.value("password").toString(), PASSWORD);
    QCOMPARE(own.value("pin").toString(), QString::number(PIN));

    // The real password without its last letter, so a comparison by prefix would let it through.
    const CoreApiResult wrong = run(OpCheckLogin, {}, LOGIN, QStringLiteral("Tz-4417"));
    QCOMPARE(int(wrong.result()), int(ErrAccessDenied));
    QCOMPARE(wrong.descr(), QStringLiteral("Неверный пароль"));
    QVERIFY(wrong.data().isEmpty());

    // The login is logged, never the password or the PIN.
    QVERIFY(h_->log().contains(LOGIN));
    // Checked last, so that the lines of all four requests are covered, both logins included.
    for (const QString &line : h_->log().all()) {
        QVERIFY2(!line.contains(PASSWORD), qPrintable(line));
        QVERIFY2(!line.contains(QString::number(PIN)), qPrintable(line));
    }
}

void TestFrWorkingThread::printText()
{
    // The storage is not registered here: printing a text needs the cashier's right but no
    // fiscalised register.
    QVERIFY(start(Cashier::Receipts));
    run(OpGetModelData, {}, QString(), QString());
    h_->clearJournal();

    const CoreApiResult result =
        run(OpPrintText, {{"bbcode", QStringLiteral("[center]Hello\nWorld[/center]")}});
    QCOMPARE(int(result.result()), 0);
    // Four bytes of format come before the text, the second being 01 for centred. The line feed
    // inside the tag stays in the text as 0A, so both lines go out in one command.
    QCOMPARE(h_->requests(0x1C3),
             QList<QByteArray>{hex("00 01 00 00 48 65 6C 6C 6F 0A 57 6F 72 6C 64")});
    const QList<quint16> codes = h_->requestCodes();
    QCOMPARE(codes, (QList<quint16>{0x1C3, 0x1C5}));

    // An empty text only cuts the paper.
    h_->clearJournal();
    QCOMPARE(int(run(OpPrintText, {{"bbcode", QString()}}).result()), 0);
    QCOMPARE(h_->requestCodes(), QList<quint16>{0x1C5});
}

void TestFrWorkingThread::printTextStopsAtFailingBlock()
{
    QVERIFY(start(Cashier::Receipts));
    run(OpGetModelData, {}, QString(), QString());
    h_->clearJournal();
    // The last argument lets one 0x1C3 pass, so "One" is printed and the reply 0x128 meets "Two".
    h_->fixture().script(0x1C3, 0x128, QByteArray(), 1);

    const CoreApiResult result =
        run(OpPrintText, {{"bbcode", QStringLiteral("[center]One[/center]\n[right]Two[/right]")}});
    QCOMPARE(int(result.result()), int(ErrNotEnoughCash));
    // Blocks with different alignment are separate commands. Printing stops at the first one that
    // fails, so the paper is not cut after an incomplete text.
    QCOMPARE(h_->requests(0x1C3).size(), 2);
    QVERIFY(h_->requests(0x1C5).isEmpty());
}

void TestFrWorkingThread::silentRegisterSearchesAgain()
{
    QVERIFY(start(Cashier::Receipts));
    const QVariantMap text{{"bbcode", QStringLiteral("x")}};
    // A successful print comes first, so the link is known to be up and the count of listings
    // stands at 1 before the loss.
    QCOMPARE(int(run(OpPrintText, text).result()), 0);
    QCOMPARE(h_->portListings(), 1);

    RegisterEmulator::Fault silence;
    silence.persistent = true;
    h_->emu().addFault(silence);
    // The request that meets the silence is itself answered with "no link"; the one after it gets
    // a different code.
    QCOMPARE(int(run(OpPrintText, text).result()), int(fs::REP_NO_LINK));
    const int afterLoss = h_->portListings();

    // The link counts as lost: the next turn searches again and finds nothing. Idle turns
    // search too, so only the growth of the count is certain. The configured port still names
    // a device, so it stays: it opens, and the request meets a worker that has not started.
    QCOMPARE(int(run(OpPrintText, text).result()), int(ErrCoreServiceUnavailable));
    QVERIFY(h_->portListings() > afterLoss);

    // The register is back: a search brings the link up again.
    h_->emu().clearFaults();
    // The same worker serves again without being restarted.
    QCOMPARE(int(run(OpPrintText, text).result()), 0);
}

void TestFrWorkingThread::noLinkAnswerWithStorageKeepsLink()
{
    QVERIFY(start(Cashier::Receipts));
    const QVariantMap text{{"bbcode", QStringLiteral("x")}};
    QCOMPARE(int(run(OpPrintText, text).result()), 0);
    // The "no link" code is scripted as the reply to the print command, so the register still
    // answers the other commands. In silentRegisterSearchesAgain() it answers nothing, and there
    // the ports are listed again.
    h_->fixture().script(0x1C3, fs::REP_NO_LINK);
    QCOMPARE(int(run(OpPrintText, text).result()), int(fs::REP_NO_LINK));
    // The link is brought up again before the next request, on the configured port, where the
    // storage still answers: nothing is searched.
    QCOMPARE(int(run(OpPrintText, text).result()), 0);
    QCOMPARE(h_->portListings(), 1);
}

void TestFrWorkingThread::printDocumentBlocks()
{
    // The worker is not started, so the test can drive the fixture's register object from its own
    // thread without sharing it.
    QVERIFY(prepareOnly(Cashier::Receipts));
    PrintFormat centreBold;
    centreBold.setFlags(PrintFormat::AlignCenter | PrintFormat::Bold);
    PrintFormat right;
    right.setFlags(PrintFormat::AlignRight);
    PrintFormat centre;
    centre.setFlags(PrintFormat::AlignCenter);

    DocumentBlock image(centre);
    image.setType(DocumentBlock::Image);
    // At one bit a dot, 8 by 2 dots take one byte for each line, two in all.
    PrintBitmap bitmap(8, 2, 0);
    bitmap.setData(hex("FF 81"));
    image.setBitmap(bitmap);
    DocumentBlock barcode(right);
    // The length is given because a plain C string would end at the zero: five digits, the zero
    // and two letters make 8 bytes.
    barcode.setBarcodeData(QByteArray("12345\0zz", 8), 7);
    DocumentBlock qr{PrintFormat()};
    qr.setQrCodeData("t=1");
    TextPrinterDocument doc;
    doc.setBlocks({DocumentBlock(QStringList{"a", "b", "c"}, centreBold), image, barcode, qr});

    h_->clearJournal();
    BaseTaskProcessor printer(h_->fixture().fr.get(), nullptr);
    QCOMPARE(printer.printDocument(doc), 0);
    // Three lines in one command, joined by single line feeds; the barcode ends at its zero.
    QCOMPARE(h_->requestCodes(), (QList<quint16>{0x1C3, 0x1C6, 0x1C7, 0x1C8, 0x1C5}));
    // The second byte is the alignment, 01 for centred, and the fourth is 01 for bold; the text in
    // printText(), centred but not bold, has 00 there.
    QCOMPARE(h_->requests(0x1C3).value(0), hex("00 01 00 01 61 0A 62 0A 63"));
    // Width 8 and height 2 in two bytes each, low byte first, then 01 for centred, then the dots.
    QCOMPARE(h_->requests(0x1C6).value(0), hex("08 00 02 00 01 FF 81"));
    // The barcode type 7, then 02 for right-aligned, then the digits before the zero.
    QCOMPARE(h_->requests(0x1C7).value(0), hex("07 02 31 32 33 34 35"));
    // The default format gives 00 where the others have their alignment, and the characters t=1
    // follow.
    QCOMPARE(h_->requests(0x1C8).value(0), hex("00 74 3D 31"));

    // An empty document only cuts the paper.
    h_->clearJournal();
    QCOMPARE(printer.printDocument(TextPrinterDocument()), 0);
    QCOMPARE(h_->requestCodes(), QList<quint16>{0x1C5});
}

void TestFrWorkingThread::notPrintedWithNothingToRestore()
{
    // No record has been made, so there is nothing to finish, and the request reports that as an
    // error instead of a success without data.
    QVERIFY(start(Cashier::Receipts));
    const CoreApiResult result = run(OpPrintNotPrinted);
    QCOMPARE(int(result.result()), int(ErrNoRequestedData));
    QCOMPARE(result.descr(), QStringLiteral("Нет запрашиваемых данных"));
}

void TestFrWorkingThread::notPrintedFinishesRecord()
{
    QVERIFY(start(Cashier::Receipts));
    // Waits for the start-up to end, because the start-up restores unfinished records itself and
    // could finish this one before the request under test.
    run(OpGetModelData, {}, QString(), QString());
    QVERIFY(h_->recordDocument(QStringLiteral("ext-1"), OpOpenCycle, 7, {{"docNumber", 7}}, false));
    // The last argument, false, leaves the record unfinished in state 2; once restored it is in
    // state 4.
    QCOMPARE(h_->recordState(QStringLiteral("ext-1")), 2);
    h_->clearJournal();

    const CoreApiResult result = run(OpPrintNotPrinted);
    QCOMPARE(int(result.result()), 0);
    // The number comes from the data stored with the record: the register here is not fiscalised
    // and has no such document.
    QCOMPARE(result.data().value("docNumber").toInt(), 7);
    QCOMPARE(h_->recordState(QStringLiteral("ext-1")), 4);
    // The restored document is not printed again.
    QVERIFY(h_->requests(0x1C3).isEmpty());
    QVERIFY(h_->requests(0x1C5).isEmpty());
}

void TestFrWorkingThread::repeatedRequestGetsStoredAnswer()
{
    QVERIFY(start(Cashier::CycleOpen));
    run(OpGetModelData, {}, QString(), QString());
    // Recorded as finished, together with the answer that a repeat should get.
    QVERIFY(h_->recordDocument(QStringLiteral("ext-2"), OpOpenCycle, 9, {{"docNumber", 9}}, true));

    // The register is not fiscalised: only the stored answer can be a success.
    CoreTransaction repeat = WorkerHarness::request(OpOpenCycle, {}, LOGIN, PASSWORD);
    // The same operation under the recorded id is taken as a repeat, so the stored answer is
    // returned before the state of the register is checked.
    repeat.setExternalId(QStringLiteral("ext-2"));
    const CoreApiResult stored = h_->run(repeat);
    QCOMPARE(int(stored.result()), 0);
    QCOMPARE(stored.data(), (QVariantMap{{"docNumber", 9}}));

    // Credentials still come first.
    CoreTransaction stranger = WorkerHarness::request(OpOpenCycle, {}, LOGIN, QStringLiteral("x"));
    stranger.setExternalId(QStringLiteral("ext-2"));
    // Knowing the id is not enough: the password is checked before the stored answer is given out.
    QCOMPARE(int(h_->run(stranger).result()), int(ErrAccessDenied));

    // Another id is a new request and meets the state check.
    CoreTransaction fresh = WorkerHarness::request(OpOpenCycle, {}, LOGIN, PASSWORD);
    fresh.setExternalId(QStringLiteral("ext-3"));
    // The cashier and the operation are unchanged, so the new id alone sends this request on to
    // the check that the repeat did not reach.
    QCOMPARE(int(h_->run(fresh).result()), int(ErrNotFiscalized));
}

void TestFrWorkingThread::unfinishedRecordRestoredBeforeRequest()
{
    QVERIFY(start(Cashier::Receipts));
    run(OpGetModelData, {}, QString(), QString());
    // Made after the start-up, so the restoration tested here is the one that goes with a later
    // request.
    QVERIFY(h_->recordDocument(QStringLiteral("ext-4"), OpOpenCycle, 5, {{"docNumber", 5}}, false));

    // The request has nothing to do with the record and carries no credentials, yet the record is
    // restored along the way and the request still succeeds.
    QCOMPARE(int(run(OpGetModelData, {}, QString(), QString()).result()), 0);
    QCOMPARE(h_->recordState(QStringLiteral("ext-4")), 4);
}

void TestFrWorkingThread::unfinishedRecordRestoredAtStart()
{
    QVERIFY(prepareOnly(Cashier::Receipts));
    // Written before the worker starts, as a run that was cut short would leave it.
    QVERIFY(
        h_->recordDocument(QStringLiteral("ext-5"), OpCloseCycle, 6, {{"docNumber", 6}}, false));
    QVERIFY(h_->startWorker());
    // The print-not-printed request does not restore first; the start-up did.
    const CoreApiResult result = run(OpPrintNotPrinted);
    // Had the start-up not restored the record, this request would have finished it and answered 0
    // with docNumber 6, as in notPrintedFinishesRecord().
    QCOMPARE(int(result.result()), int(ErrNoRequestedData));
    QCOMPARE(h_->recordState(QStringLiteral("ext-5")), 4);
}

void TestFrWorkingThread::openShiftChecks_data()
{
    QTest::addColumn<uint>("operation");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("descr");
    // Three operations share this refusal, as each of them needs the shift closed first.
    const QString closeFirst = QStringLiteral("Перед перерегистрации ККТ необходимо закрыть смену");
    QTest::newRow("registration") << uint(OpFiscalize) << 24 << closeFirst;
    QTest::newRow("preliminary printout") << uint(OpPrintPreRegReport) << 24 << closeFirst;
    QTest::newRow("storage close") << uint(OpCloseFs) << 24 << closeFirst;
    // The same code 24 as above but with another text, so the code alone does not tell the two
    // cases apart.
    QTest::newRow("shift open") << uint(OpOpenCycle) << 24 << QStringLiteral("Смена уже открыта");
    // The storage is registered here, so the label check gets past the code 23 it meets in
    // refusals() and ends at the check for marking support.
    QTest::newRow("label check without marking")
        << uint(OpCheckLabel) << 52
        << QStringLiteral("Работа с кодами маркировки не поддерживается");
    QTest::newRow("offline export online")
        << uint(OpGetOfflineNotifications) << 58
        << QStringLiteral("Команда выполняется только в автономном режиме");
    // The one row that succeeds, with an empty text: an open shift does not stand in the way of
    // the report.
    QTest::newRow("reports pass") << uint(OpXReport) << 0 << QString();
}

void TestFrWorkingThread::openShiftChecks()
{
    QFETCH(uint, operation);
    QFETCH(int, code);
    QFETCH(QString, descr);

    // Every right is given, so each refusal comes from a check of the state.
    QVERIFY(prepareOnly(ALL));
    // The shift is opened before the worker starts, so the worker has to learn of it from the
    // storage.
    QVERIFY2(h_->registerAndOpenCycle(), qPrintable(h_->error()));
    QVERIFY(h_->startWorker());

    const CoreApiResult result = run(operation);
    QCOMPARE(int(result.result()), code);
    QCOMPARE(result.descr(), descr);
}

// Defines a main() of its own, so this file builds into a separate test program that needs no GUI.
QTEST_GUILESS_MAIN(TestFrWorkingThread)
#include "tst_frworkingthread.moc"
