// The service API in process: uids, the refusal of a uid in flight and of the storage
// exchange operation, the one warning per request and the loaded-data hooks. A stand-in for
// the register thread answers the queue.
#include "httpcashboxserviceapi.h"
#include "tests/httptestsupport.h"

#include <QTest>
#include <QTimer>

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

QTEST_GUILESS_MAIN(TestServiceApi)
#include "tst_serviceapi.moc"
