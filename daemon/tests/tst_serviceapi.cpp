// The service API in process: uids, the refusal of a uid in flight and of the storage
// exchange operation, the one warning per request, the loaded-data hooks, abandoned waits and
// shared status reads. A stand-in for the register thread answers the queue.
#include "httpcashboxserviceapi.h"
#include "tests/httptestsupport.h"

#include <QSet>
#include <QTest>
#include <QTimer>

#include <array>
#include <functional>

using namespace httptest;

namespace {

// Counts what reaches the hooks.
class RecordingApi : public CashboxServiceApi
{
public:
    void cashboxStatusLoaded(const CashboxStatus &status) override { statuses.append(status); }
    void receiptDataLoaded(const QVariantMap &data) override { receiptData.append(data); }

    QList<CashboxStatus> statuses;
    QList<QVariantMap> receiptData;
};

CoreTransaction statusRequest(const QString &uid)
{
    CoreTransaction t;
    t.setOperation(CoreApiConst::OpGetStatus);
    t.setUid(uid);
    return t;
}

CoreTransaction receiptRequest(const QString &uid)
{
    CoreTransaction t;
    t.setOperation(CoreApiConst::OpReceipt);
    t.setUid(uid);
    return t;
}

int takenWith(const QList<CoreTransaction> &taken, const QString &uid)
{
    int count = 0;
    for (const CoreTransaction &t : taken)
        count += t.uid() == uid ? 1 : 0;
    return count;
}

int execWarnings(const LogCapture &log)
{
    int count = 0;
    for (const LogCapture::Line &line : log.lines()) {
        if (line.type == QtWarningMsg && line.text.startsWith(QLatin1String("exec ")))
            ++count;
    }
    return count;
}

} // namespace

class TestServiceApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void uids_data();
    void uids();
    void duplicateUidInFlight();
    void exchangeOperationRefused();
    void oneWarningPerExec();
    void statusHookOnFailure();
    void modelDataOnFailure();
    void writeSerial();
    void abandonedBeforeItIsTaken();
    void abandonedWhileCarriedOut();
    void statusReadsShared();

private:
    CannedRegister register_;
};

void TestServiceApi::initTestCase()
{
    register_.start();
}

void TestServiceApi::cleanup()
{
    register_.failWith(CoreApiConst::RemoteCommand(0), CoreApiConst::Ok);
}

void TestServiceApi::cleanupTestCase()
{
    register_.stop();
}

void TestServiceApi::uids_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("generated");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("white space only") << QStringLiteral(" \t ") << true;
    QTest::newRow("own uid, blanks kept") << QStringLiteral(" u-1 ") << false;
}

void TestServiceApi::uids()
{
    QFETCH(QString, uid);
    QFETCH(bool, generated);

    HttpCashboxServiceApi api;
    CoreTransaction request = statusRequest(uid);
    request.setExternalId(QStringLiteral("ext"));
    const CoreApiResult result = api.exec(request);
    QCOMPARE(result.result(), CoreApiConst::Ok);
    const CoreTransaction taken = register_.taken().last();
    if (generated)
        QCOMPARE(taken.uid().size(), 28);
    else
        QCOMPARE(taken.uid(), uid);
    QCOMPARE(result.uid(), taken.uid());
    QCOMPARE(taken.externalId(), QStringLiteral("ext"));
    // The caller's request is left as it was.
    QCOMPARE(request.uid(), uid);
}

void TestServiceApi::duplicateUidInFlight()
{
    register_.hold(CoreApiConst::OpGetStatus);
    HttpCashboxServiceApi api;
    CoreApiResult second;
    // Runs inside the first request's wait.
    QTimer::singleShot(0, this, [&]() {
        QVERIFY(register_.waitTaken(register_.takenCount()));
        second = api.exec(statusRequest(QStringLiteral("same")));
        register_.release();
    });
    const int before = register_.takenCount();
    const CoreApiResult first = api.exec(statusRequest(QStringLiteral("same")));
    register_.hold(CoreApiConst::RemoteCommand(0));

    QCOMPARE(second.result(), CoreApiConst::ErrBadTransactionType);
    QCOMPARE(second.descr(), QStringLiteral("Дублирование ид транзакции"));
    QCOMPARE(first.result(), CoreApiConst::Ok);
    QCOMPARE(first.uid(), QStringLiteral("same"));
    QCOMPARE(register_.takenCount(), before + 1);
}

void TestServiceApi::exchangeOperationRefused()
{
    LogCapture log;
    const int before = register_.takenCount();
    HttpCashboxServiceApi api;
    CoreTransaction request;
    request.setOperation(CoreApiConst::OpOfdExchange);
    const CoreApiResult result = api.exec(request);
    QCOMPARE(result.result(), CoreApiConst::ErrAccessDenied);
    QCOMPARE(result.descr(), QStringLiteral("Доступ запрещен"));
    QCOMPARE(register_.takenCount(), before);
    QCOMPARE(execWarnings(log), 1);
    // Also through the base class.
    CashboxServiceApi &base = api;
    QCOMPARE(base.exec(request).result(), CoreApiConst::ErrAccessDenied);
    QCOMPARE(register_.takenCount(), before);
}

void TestServiceApi::oneWarningPerExec()
{
    LogCapture log;
    HttpCashboxServiceApi api;
    api.exec(statusRequest(QString()));
    QCOMPARE(execWarnings(log), 1);
    QVERIFY(log.lines().last().text.endsWith(QLatin1String(" 0 ")));
    register_.failWith(CoreApiConst::OpGetStatus, CoreApiConst::ErrNotFiscalized);
    api.exec(statusRequest(QString()));
    QCOMPARE(execWarnings(log), 2);
    QVERIFY2(log.lines().last().text.endsWith(QStringLiteral(" 17 ККТ не фискализирована")),
             qPrintable(log.lines().last().text));
}

void TestServiceApi::statusHookOnFailure()
{
    RecordingApi api;
    const CoreApiResult ok = api.loadCashboxStatus(true);
    QCOMPARE(ok.result(), CoreApiConst::Ok);
    QCOMPARE(api.statuses.size(), 1);
    QCOMPARE(api.statuses.first().modelData().serial(), CannedRegister::SERIAL);
    QVERIFY(register_.taken().last().toExt());
    QVERIFY(register_.taken().last().cashierLogin().isEmpty());

    register_.failWith(CoreApiConst::OpGetStatus, CoreApiConst::ErrCoreServiceUnavailable);
    const CoreApiResult failed = api.loadCashboxStatus(false);
    QCOMPARE(failed.result(), CoreApiConst::ErrCoreServiceUnavailable);
    QCOMPARE(api.statuses.size(), 2);
    QCOMPARE(api.statuses.last(), CashboxStatus(QVariantMap()));
    QVERIFY(!register_.taken().last().toExt());
}

void TestServiceApi::modelDataOnFailure()
{
    RecordingApi api;
    register_.failWith(CoreApiConst::OpGetModelData, CoreApiConst::ErrCoreServiceUnavailable);
    const ModelData model = api.loadModelData(true);
    QCOMPARE(model, ModelData(QVariantMap()));
    QVERIFY(!model.isValid());
    QCOMPARE(register_.taken().last().operation(), CoreApiConst::OpGetModelData);
}

void TestServiceApi::writeSerial()
{
    RecordingApi api;
    LogCapture log;
    register_.failWith(CoreApiConst::OpGetStatus, CoreApiConst::ErrSerialWriteFailed);
    QCOMPARE(api.writeSerial(statusRequest(QString())).result(),
             CoreApiConst::ErrSerialWriteFailed);
    QVERIFY(api.statuses.isEmpty());
    QVERIFY(log.containing(QStringLiteral("writeSerial")).isEmpty());

    cleanup();
    QCOMPARE(api.writeSerial(statusRequest(QString())).result(), CoreApiConst::Ok);
    QCOMPARE(api.statuses.size(), 1);
    QCOMPARE(log.containing(QStringLiteral("writeSerial")).size(), 1);
}

void TestServiceApi::abandonedBeforeItIsTaken()
{
    // A receipt waits behind a request the register holds; its caller goes: it is answered
    // at once with 15, never reaches the register, and its uid is free again.
    register_.hold(CoreApiConst::OpGetCounters);
    HttpCashboxServiceApi holder;
    HttpCashboxServiceApi gone;
    const int before = register_.takenCount();
    CoreApiResult goneResult;
    int takenWhenAnswered = -1;
    QTimer::singleShot(0, this, [&]() {
        QVERIFY(register_.waitTaken(before + 1));
        QTimer::singleShot(0, this, [&]() { gone.abandon(); });
        goneResult = gone.exec(receiptRequest(QStringLiteral("gone-receipt")));
        takenWhenAnswered = register_.takenCount();
        register_.release();
    });
    CoreTransaction counters;
    counters.setOperation(CoreApiConst::OpGetCounters);
    const CoreApiResult held = holder.exec(counters);
    register_.hold(CoreApiConst::RemoteCommand(0));

    QCOMPARE(goneResult.result(), CoreApiConst::ErrCoreServiceUnavailable);
    QCOMPARE(goneResult.uid(), QStringLiteral("gone-receipt"));
    QCOMPARE(takenWhenAnswered, before + 1);
    QCOMPARE(held.result(), CoreApiConst::Ok);
    // A request queued after it is carried out: the receipt was not left in the queue.
    QCOMPARE(holder.exec(statusRequest(QString())).result(), CoreApiConst::Ok);
    QCOMPARE(takenWith(register_.taken(), QStringLiteral("gone-receipt")), 0);
    QCOMPARE(gone.exec(receiptRequest(QStringLiteral("x"))).result(),
             CoreApiConst::ErrCoreServiceUnavailable);

    HttpCashboxServiceApi again;
    QCOMPARE(again.exec(receiptRequest(QStringLiteral("gone-receipt"))).result(),
             CoreApiConst::ErrUnsupportedCommand);
    QCOMPARE(takenWith(register_.taken(), QStringLiteral("gone-receipt")), 1);
}

void TestServiceApi::abandonedWhileCarriedOut()
{
    // The register has begun the receipt when its caller goes: it runs to its end, the wait
    // ends at once, and the late result does not stay in the queue.
    register_.hold(CoreApiConst::OpReceipt);
    HttpCashboxServiceApi gone;
    const int before = register_.takenCount();
    QTimer::singleShot(0, this, [&]() {
        QVERIFY(register_.waitTaken(before + 1));
        gone.abandon();
    });
    const CoreApiResult result = gone.exec(receiptRequest(QStringLiteral("late-receipt")));
    QCOMPARE(result.result(), CoreApiConst::ErrCoreServiceUnavailable);
    QCOMPARE(takenWith(register_.taken(), QStringLiteral("late-receipt")), 1);
    ProcessingQueue queue;
    QVERIFY(!queue.hasResult(QStringLiteral("late-receipt")));

    register_.release();
    register_.hold(CoreApiConst::RemoteCommand(0));
    // The register stores the late result before it takes the next request: by the time
    // that is answered the result has been dropped, and its uid is free.
    HttpCashboxServiceApi next;
    QCOMPARE(next.exec(statusRequest(QString())).result(), CoreApiConst::Ok);
    QVERIFY(queue.append(receiptRequest(QStringLiteral("late-receipt")), {}));
    QVERIFY(queue.withdraw(QStringLiteral("late-receipt")));
    QVERIFY(!queue.hasResult(QStringLiteral("late-receipt")));
}

void TestServiceApi::statusReadsShared()
{
    // Six status requests, each queued while the first one's read is held: one read, and
    // each request gets its result under its own uid.
    register_.hold(CoreApiConst::OpGetStatus);
    const int before = register_.takenCount();
    std::array<HttpCashboxServiceApi, 6> apis;
    std::array<CoreApiResult, 6> results;
    std::function<void(size_t)> nest = [&](size_t i) {
        QTimer::singleShot(0, this, [&, i]() {
            if (i + 1 < apis.size())
                nest(i + 1);
            else
                QTimer::singleShot(0, this, [&]() {
                    // Reads of their own, should there be any, are not held.
                    register_.hold(CoreApiConst::RemoteCommand(0));
                    register_.release();
                });
            results[i] = apis[i].exec(statusRequest(QString()));
        });
    };
    nest(1);
    results[0] = apis[0].exec(statusRequest(QString()));

    QCOMPARE(register_.takenCount(), before + 1);
    QSet<QString> uids;
    for (const CoreApiResult &result : results) {
        QCOMPARE(result.result(), CoreApiConst::Ok);
        QCOMPARE(result.data(), results[0].data());
        uids.insert(result.uid());
    }
    QCOMPARE(uids.size(), 6);
    QCOMPARE(results[0].uid(), register_.taken().last().uid());
    QCOMPARE(results[0].data(), CannedRegister::answerFor(register_.taken().last()).data());
}

QTEST_GUILESS_MAIN(TestServiceApi)
#include "tst_serviceapi.moc"
