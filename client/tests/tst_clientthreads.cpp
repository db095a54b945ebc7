// One service API object used from eight pool threads at once against the real daemon: each
// call has its own connection and event loop. Run under ThreadSanitizer too.

#include "client/tests/support/clienttestsupport.h"
#include "tests/harness/daemonfixture.h"
#include "tests/testsupport.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QSet>
#include <QTest>
#include <QThreadPool>

class TestClientThreads : public QObject
{
    Q_OBJECT

private slots:
    void eightThreads();
};

void TestClientThreads::eightThreads()
{
    testsupport::useCLocale();
    // The library settings are process-wide, so they are in place before the first job runs.
    QCoreApplication::setOrganizationName(QStringLiteral("kelvo"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_clientthreads"));
    DaemonFixture fx;
    QVERIFY2(fx.prepare(), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fx.port());

    constexpr int THREADS = 8;
    clienttest::RecordingApi api;
    // Guards results and sentUids alone. The lock is taken after exec() returns, so the calls
    // themselves still overlap; locking earlier would run them one by one.
    QMutex mutex;
    QList<CoreApiResult> results;
    QSet<QString> sentUids;
    // Declared after everything the jobs capture by reference, so it is destroyed first. Its
    // destructor waits for running jobs, which keeps those locals alive for them even when a
    // failed check returns early.
    QThreadPool pool;
    pool.setMaxThreadCount(THREADS);
    for (int i = 0; i < THREADS; ++i) {
        pool.start(QRunnable::create([&api, &mutex, &results, &sentUids]() {
            CoreTransaction t;
            t.setOperation(CoreApiConst::OpGetStatus);
            const QString uid = t.genUid();
            const CoreApiResult r = api.exec(t);
            QMutexLocker locker(&mutex);
            results.append(r);
            sentUids.insert(uid);
        }));
    }
    QVERIFY(pool.waitForDone(120000));
    QCOMPARE(results.size(), THREADS);
    QSet<QString> uids;
    for (const CoreApiResult &r : results) {
        QVERIFY2(r.isOk(), qPrintable(r.descr()));
        uids.insert(r.uid());
    }
    // Eight different ids mean that no answer was handed to two calls; equality with sentUids then
    // shows that each id came from a request of this test.
    QCOMPARE(uids.size(), THREADS);
    QCOMPARE(uids, sentUids);
}

QTEST_GUILESS_MAIN(TestClientThreads)
#include "tst_clientthreads.moc"
