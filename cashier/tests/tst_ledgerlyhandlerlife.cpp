// A handler deleted while its request runs, and the shared records written from several
// threads at once. Run under ThreadSanitizer too.

#include "client/tests/support/clienttestsupport.h"
#include "handlers/basecorehandler.h"
#include "support/ledgerlydaemon.h"
#include "support/ledgerlytestsupport.h"
#include "tests/harness/daemonfixture.h"
#include "tests/testsupport.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// One registered daemon with an emulated register serves both cases. The first deletes a request
// handler while the register withholds its reply, and checks that none of its signals arrives
// afterwards and that a new handler still works. The second lets two threads write the shared
// status and cashier while the main thread reads them and runs its event loop. The cashier set at
// the start is needed by the requests, so the second case puts it back after overwriting it.
constexpr int WAIT_MS = 60000;

// Counts the frames with code 0x36 from the given index on, so requests journalled before the case
// do not count.
int countersRequests(const QStringList &journal, int from)
{
    int count = 0;
    for (int i = from; i < journal.size(); ++i) {
        if (journal.at(i).contains(QLatin1String("in frame code=0x0036")))
            ++count;
    }
    return count;
}

} // namespace

class TestLedgerlyHandlerLife : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deletedWhileHeld();
    void concurrentWrites();
    void cleanupTestCase();

private:
    std::unique_ptr<DaemonFixture> fx_;
};

void TestLedgerlyHandlerLife::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    QVERIFY2(ledgerlytest::startRegisteredDaemon(fx_), qPrintable(fx_->error()));
    SessionWrapper::setCashier(fx_->suCashier());
}

void TestLedgerlyHandlerLife::cleanupTestCase()
{
    SessionWrapper::setCashier(Cashier());
    fx_.reset();
}

void TestLedgerlyHandlerLife::deletedWhileHeld()
{
    // The register holds its reply to the counters request (0x36) for 3 s.
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("first-byte-delay=3000@0x36")));
    const int before = int(fx_->journal().size());
    int arrived = 0;
    auto *handler = new ledgerlytest::PlainHandler(nullptr);
    // Just the end of the busy state is counted, since its start rightly comes before the
    // deletion.
    connect(handler, &BaseCoreHandler::showBusy, this, [&arrived](bool busy) {
        if (!busy)
            ++arrived;
    });
    connect(handler, &BaseCoreHandler::error, this, [&arrived]() { ++arrived; });
    connect(handler, &BaseCoreHandler::cycleCountersLoaded, this, [&arrived]() { ++arrived; });
    handler->getCycleCounters();
    // The frame in the journal proves that the request has reached the register. Deleting earlier
    // might catch a request that had not begun.
    QVERIFY(fx_->waitJournal(
        [before](const QStringList &journal) { return countersRequests(journal, before) > 0; },
        WAIT_MS));

    // The destructor waits for the request on this thread and drops its result.
    delete handler;
    // Runs the event loop, so a signal still queued for this thread would be delivered and
    // counted.
    QTest::qWait(300);
    QCOMPARE(arrived, 0);

    // The process and the link live on: the next handler gets its counters.
    ledgerlytest::PlainHandler next(nullptr);
    QVariantMap counters;
    connect(&next, &BaseCoreHandler::cycleCountersLoaded, this,
            [&counters](const QVariantMap &map) { counters = map; });
    next.getCycleCounters();
    QTRY_VERIFY_WITH_TIMEOUT(!counters.isEmpty(), WAIT_MS);
    QCOMPARE(counters.value(QStringLiteral("cycle")).toInt(), 1);
}

void TestLedgerlyHandlerLife::concurrentWrites()
{
    CashboxStatusWrapper status(nullptr);
    SessionWrapper session(nullptr);
    int statusSignals = 0;
    connect(&status, &CashboxStatusWrapper::statusChanged, this,
            [&statusSignals]() { ++statusSignals; });
    constexpr int ROUNDS = 50;
    const auto writer = [](int id) {
        return [id]() {
            for (int i = 0; i < ROUNDS; ++i) {
                CashboxStatus s;
                ModelData model;
                // Thread 1 writes 1000 to 1049 and thread 2 writes 2000 to 2049, so no two writes
                // carry the same serial.
                model.setSerial(QString::number(id * 1000 + i));
                s.setModelData(model);
                CashboxStatusWrapper::setStatus(s);
                Cashier cashier;
                cashier.setLogin(QString::number(id));
                SessionWrapper::setCashier(cashier);
            }
        };
    };
    std::unique_ptr<QThread> a(QThread::create(writer(1)));
    std::unique_ptr<QThread> b(QThread::create(writer(2)));
    a->start();
    b->start();
    qsizetype read = 0;
    while (!a->isFinished() || !b->isFinished()) {
        // Readers on this thread meanwhile.
        read += status.serial().size() + session.cashierName().size() + status.statusInfo().size();
        // Lets signals queued by the writers be delivered while they still run.
        QCoreApplication::processEvents();
    }
    QVERIFY(read >= 0);
    a->wait();
    b->wait();
    // 100 signals, one per write and none merged. Some may still be queued when the threads end,
    // hence the wait.
    QTRY_COMPARE(statusSignals, 2 * ROUNDS);
    // Either thread may have written last; anything else would be a mixed or lost record.
    const QString last = SessionWrapper::cashier().login();
    QVERIFY(last == QLatin1String("1") || last == QLatin1String("2"));
    SessionWrapper::setCashier(fx_->suCashier());
}

QTEST_GUILESS_MAIN(TestLedgerlyHandlerLife)
#include "tst_ledgerlyhandlerlife.moc"
